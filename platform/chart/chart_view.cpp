#include "platform/chart/chart_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <qcustomplot.h>
#include <QMouseEvent>
#include <QRubberBand>

namespace tarvo::chart {

namespace {

// A drag shorter than this (in pixels, both ways) is a click and zooms nothing.
constexpr int kMinimumDrag = 3;

QFont AxisTitleFont(const ChartStyle& style) {
  return gui::ToQFont(style.axis_title_font, style.axis_title_pixel_height);
}

// Room that one label of a fixed step needs along an axis, in pixels.
constexpr int kPixelsPerLabel = 28;

// Puts the model axis's range, title and label step on the plot's axis.
void ApplyAxis(const Axis& axis, QCPAxis* target) {
  auto [low, high] = axis.VisibleRange();
  if (high < low) std::swap(low, high);
  if (high == low) high = low + 1.0;  // the plot cannot show a range of no width
  target->setRange(low, high);
  target->setLabel(QString::fromStdString(axis.Title()));

  const double step = axis.Increment();
  if (step > 0.0) {
    auto fixed = target->ticker().dynamicCast<QCPAxisTickerFixed>();
    if (!fixed) {
      fixed = QSharedPointer<QCPAxisTickerFixed>::create();
      // The increment is the smallest step: a wide range labels every n-th one,
      // so the number of labels stays small whatever the range.
      fixed->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
      target->setTicker(fixed);
    }
    fixed->setTickStep(step);
    // Every step is labelled while the labels fit; otherwise every n-th.
    const int length =
        target->orientation() == Qt::Horizontal ? target->axisRect()->width() : target->axisRect()->height();
    fixed->setTickCount(std::max(length / kPixelsPerLabel, 2));
  } else if (target->ticker().dynamicCast<QCPAxisTickerFixed>()) {
    target->setTicker(QSharedPointer<QCPAxisTicker>::create());
  }
}

}  // namespace

ChartView::ChartView(gui::Container& parent) : gui::Container(&parent, new QCustomPlot(parent.Widget())) {
  plot_ = static_cast<QCustomPlot*>(Widget());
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
  delete context_;  // no more calls into this object from the plot
}

void ChartView::SetStyle(const ChartStyle& style) {
  style_ = style;
  plot_->setBackground(QBrush(gui::ToQColor(style.background)));
  plot_->axisRect()->setBackground(Qt::NoBrush);
  graph_->setPen(QPen(gui::ToQColor(style.series_color)));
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

void ChartView::Repaint() { plot_->replot(QCustomPlot::rpImmediateRefresh); }

void ChartView::ScheduleRepaint() {
  repaint_pending_ = true;
  plot_->replot(QCustomPlot::rpQueuedReplot);  // several requests, one replot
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

  // The plot draws the points whose X lies in the bottom axis's range (sorted
  // data: it finds the ends by bisection and never looks at the rest).
  const auto [low, high] = model_.BottomAxis().VisibleRange();
  points_drawn_ = 0;
  if (count > 0) {
    const double first = std::max(std::ceil(std::min(low, high)), 0.0);
    const double last = std::min(std::floor(std::max(low, high)), static_cast<double>(count - 1));
    if (first <= last) points_drawn_ = static_cast<std::size_t>(last - first) + 1;
  }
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
