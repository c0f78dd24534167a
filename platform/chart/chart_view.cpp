#include "platform/chart/chart_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <qcustomplot.h>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>

namespace tarvo::chart {

namespace {

// A drag shorter than this (in pixels, both ways) is a click and zooms nothing.
constexpr int kMinimumDrag = 3;

QFont AxisTitleFont(const ChartStyle& style) {
  return gui::ToQFont(style.axis_title_font, style.axis_title_pixel_height);
}

// The label step of an axis whose increment is given: the increment is the
// smallest step, and where labels that far apart would overlap or nearly touch
// the step grows to 2, 5, 10, 20, 50, ... times the increment, so that there
// is at least one digit's width between neighbouring labels.
double LabelStep(QCPAxis* axis, QCPAxisTickerFixed& ticker, double increment, const QCPRange& range,
                 int length) {
  if (length <= 0 || !(range.size() > 0.0) || !std::isfinite(range.size())) return increment;
  const QFontMetrics metrics(axis->tickLabelFont());
  const bool horizontal = axis->orientation() == Qt::Horizontal;
  const int gap = horizontal ? metrics.horizontalAdvance(QLatin1Char('0')) : metrics.height() / 2;
  const double pixels_per_unit = length / range.size();
  const QChar format = axis->numberFormat().isEmpty() ? QLatin1Char('g') : axis->numberFormat().at(0);
  for (double magnitude = 1.0;; magnitude *= 10.0) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      const double step = increment * factor * magnitude;
      if (step >= range.size()) return step;  // one label at most
      ticker.setTickStep(step);
      QVector<double> ticks;
      QVector<QString> labels;
      ticker.generate(range, axis->parentPlot()->locale(), format, axis->numberPrecision(), ticks, nullptr,
                      &labels);
      int room = 0;  // what one label takes along the axis
      for (const QString& label : labels) {
        room = std::max(room, horizontal ? metrics.horizontalAdvance(label) : metrics.height());
      }
      if (step * pixels_per_unit >= room + gap) return step;
    }
  }
}

// Puts the model axis's range and title on the plot's axis, and a fixed
// ticker when the model gives a label step. `length` is the axis's length in
// pixels.
void ApplyAxis(const Axis& axis, QCPAxis* target) {
  auto [low, high] = axis.VisibleRange();
  if (high < low) std::swap(low, high);
  if (high == low) high = low + 1.0;  // the plot cannot show a range of no width
  target->setRange(low, high);
  target->setLabel(QString::fromStdString(axis.Title()));
  if (axis.Increment() > 0.0) {
    if (!target->ticker().dynamicCast<QCPAxisTickerFixed>()) {
      auto fixed = QSharedPointer<QCPAxisTickerFixed>::create();
      fixed->setScaleStrategy(QCPAxisTickerFixed::ssNone);  // LabelStep chooses the step
      target->setTicker(fixed);
    }
  } else if (target->ticker().dynamicCast<QCPAxisTickerFixed>()) {
    target->setTicker(QSharedPointer<QCPAxisTicker>::create());
  }
}

// The step of a fixed ticker, once the plot has been laid out.
void ApplyLabelStep(const Axis& axis, QCPAxis* target) {
  auto fixed = target->ticker().dynamicCast<QCPAxisTickerFixed>();
  if (!fixed || axis.Increment() <= 0.0) return;
  const int length =
      target->orientation() == Qt::Horizontal ? target->axisRect()->width() : target->axisRect()->height();
  fixed->setTickStep(LabelStep(target, *fixed, axis.Increment(), target->range(), length));
}

// The plot widget. It never draws into an empty area (the toolkit warns for
// every layer of such a drawing), and it tells its view when it is shown, so
// that a change made while it was hidden is drawn then.
class PlotWidget : public QCustomPlot {
 public:
  using QCustomPlot::QCustomPlot;

  std::function<void()> on_shown;

  // Visible within its window (which may itself be hidden) and not empty.
  bool Drawable() const { return isVisibleTo(window()) && width() > 0 && height() > 0; }
  // The layout of the coming replot, now (the label steps depend on it), in
  // the widget's present size, which a widget that was never shown has not
  // yet been told of.
  void LayOut() {
    if (viewport() != rect()) setViewport(rect());
    updateLayout();
  }

 protected:
  bool event(QEvent* event) override {
    const bool handled = QCustomPlot::event(event);
    if ((event->type() == QEvent::Show || event->type() == QEvent::ShowToParent) && on_shown) on_shown();
    return handled;
  }

  void resizeEvent(QResizeEvent* event) override {
    if (event->size().isEmpty()) {
      // Nothing to draw into: no replot now, one when there is room again.
      QWidget::resizeEvent(event);
      return;
    }
    QCustomPlot::resizeEvent(event);
  }
};

PlotWidget& PlotOf(QCustomPlot* plot) { return *static_cast<PlotWidget*>(plot); }

}  // namespace

ChartView::ChartView(gui::Container& parent) : gui::Container(&parent, new PlotWidget(parent.Widget())) {
  plot_ = static_cast<PlotWidget*>(Widget());
  context_ = new QObject(plot_);
  // The model decides every range: none of the plot's own dragging and zooming.
  plot_->setInteractions(QCP::Interactions());
  plot_->setSelectionRectMode(QCP::srmNone);

  graph_ = plot_->addGraph();
  plot_->plotLayout()->insertRow(0);
  title_ = new QCPTextElement(plot_, QString());
  plot_->plotLayout()->addElement(0, 0, title_);
  rubber_band_ = new QRubberBand(QRubberBand::Rectangle, plot_);
  rubber_band_->hide();

  QObject::connect(plot_, &QCustomPlot::beforeReplot, context_, [this] { Sync(); });
  QObject::connect(plot_, &QCustomPlot::mousePress, context_, [this](QMouseEvent* e) { MousePress(e); });
  QObject::connect(plot_, &QCustomPlot::mouseMove, context_, [this](QMouseEvent* e) { MouseMove(e); });
  QObject::connect(plot_, &QCustomPlot::mouseRelease, context_, [this](QMouseEvent* e) { MouseRelease(e); });
  PlotOf(plot_).on_shown = [this] {
    if (repaint_pending_) ScheduleRepaint();
  };

  model_.on_point_added = [this](std::size_t index) {
    // Points come in ascending X, so the plot appends at its end.
    if (static_cast<std::size_t>(graph_->dataCount()) == index) {
      graph_->addData(model_.Series().XValue(index), model_.Series().YValue(index));
    }
  };
  model_.on_changed = [this] { ScheduleRepaint(); };
  SetStyle(style_);
}

ChartView::~ChartView() {
  model_.on_changed = nullptr;
  model_.on_point_added = nullptr;
  PlotOf(plot_).on_shown = nullptr;
  delete context_;  // no more calls into this object from the plot
}

void ChartView::SetStyle(const ChartStyle& style) {
  style_ = style;
  plot_->setBackground(QBrush(gui::ToQColor(style.background)));
  plot_->axisRect()->setBackground(Qt::NoBrush);
  // One pixel of solid colour: a smoothed thin line comes out paler.
  graph_->setPen(QPen(gui::ToQColor(style.series_color)));
  graph_->setAntialiased(false);
  graph_->setLineStyle(QCPGraph::lsLine);
  graph_->setScatterStyle(QCPScatterStyle::ssNone);
  const QFont title_font = AxisTitleFont(style);
  const QColor title_color = gui::ToQColor(style.axis_title_color);
  const QColor tick_color = gui::ToQColor(style.tick_color);
  for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
    axis->setLabelFont(title_font);
    axis->setLabelColor(title_color);
    axis->setBasePen(Qt::NoPen);
    axis->setTickPen(QPen(tick_color));
    axis->setSubTickPen(QPen(tick_color));
    axis->setTickLabelColor(tick_color);
  }
  plot_->legend->setVisible(style.legend);
  ScheduleRepaint();
}

bool ChartView::Drawable() const { return PlotOf(plot_).Drawable(); }

void ChartView::Repaint() {
  repaint_pending_ = true;
  if (!Drawable()) return;  // drawn when it is shown again
  plot_->replot(QCustomPlot::rpImmediateRefresh);
}

void ChartView::ScheduleRepaint() {
  repaint_pending_ = true;
  if (repaint_queued_ || !Drawable()) return;
  // Several changes, one repaint, on the next pass of the event loop.
  repaint_queued_ = true;
  QMetaObject::invokeMethod(
      context_,
      [this] {
        repaint_queued_ = false;
        if (!repaint_pending_ || !Drawable()) return;
        plot_->replot(QCustomPlot::rpRefreshHint);
      },
      Qt::QueuedConnection);
}

void ChartView::Sync() {
  repaint_pending_ = false;
  const LineSeries& series = model_.Series();
  const std::size_t count = series.Count();
  if (static_cast<std::size_t>(graph_->dataCount()) != count) {
    // Cleared, or points that came while nobody listened: take them all again.
    QVector<double> keys;
    QVector<double> values;
    keys.reserve(static_cast<qsizetype>(count));
    values.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back(series.XValue(i));
      values.push_back(series.YValue(i));
    }
    graph_->setData(keys, values, true);
  }
  graph_->setName(QString::fromStdString(series.Title()));
  title_->setText(QString::fromStdString(model_.Title()));
  ApplyAxis(model_.BottomAxis(), plot_->xAxis);
  ApplyAxis(model_.LeftAxis(), plot_->yAxis);
  // The label steps need the axes' lengths, which follow from the layout with
  // the new ranges (the width of the left axis's labels moves the bottom axis).
  PlotOf(plot_).LayOut();
  ApplyLabelStep(model_.BottomAxis(), plot_->xAxis);
  ApplyLabelStep(model_.LeftAxis(), plot_->yAxis);

  // The plot draws the points whose X lies in the bottom axis's range (sorted
  // data: it finds the ends by bisection and never looks at the rest).
  const auto [first, last] = model_.PointsInView();
  points_drawn_ = first <= last ? static_cast<std::size_t>(last - first) + 1 : 0;
}

void ChartView::MousePress(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    drag_ = Drag::Zoom;
    rubber_band_->setGeometry(QRect(pos, QSize()));
    rubber_band_->show();
  } else if (event->button() == Qt::RightButton) {
    drag_ = Drag::Pan;
  } else {
    return;
  }
  drag_x0_ = pos.x();
  drag_y0_ = pos.y();
}

void ChartView::MouseMove(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (drag_ == Drag::Zoom) {
    rubber_band_->setGeometry(QRect(QPoint(drag_x0_, drag_y0_), pos).normalized());
  } else if (drag_ == Drag::Pan) {
    // The content follows the mouse, so the range moves the other way.
    const double dx = plot_->xAxis->pixelToCoord(drag_x0_) - plot_->xAxis->pixelToCoord(pos.x());
    const double dy = plot_->yAxis->pixelToCoord(drag_y0_) - plot_->yAxis->pixelToCoord(pos.y());
    drag_x0_ = pos.x();
    drag_y0_ = pos.y();
    gui::Guard([&] { model_.Pan(dx, dy); });
  }
}

void ChartView::MouseRelease(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (drag_ == Drag::Zoom && event->button() == Qt::LeftButton) {
    drag_ = Drag::None;
    rubber_band_->hide();
    if (std::abs(pos.x() - drag_x0_) < kMinimumDrag && std::abs(pos.y() - drag_y0_) < kMinimumDrag) return;
    const double x0 = plot_->xAxis->pixelToCoord(drag_x0_);
    const double y0 = plot_->yAxis->pixelToCoord(drag_y0_);
    const double x1 = plot_->xAxis->pixelToCoord(pos.x());
    const double y1 = plot_->yAxis->pixelToCoord(pos.y());
    gui::Guard([&] { model_.ZoomDrag(x0, y0, x1, y1); });
  } else if (drag_ == Drag::Pan && event->button() == Qt::RightButton) {
    drag_ = Drag::None;
  }
}

}  // namespace tarvo::chart
