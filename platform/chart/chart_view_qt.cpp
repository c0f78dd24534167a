// The chart view with Qt: a QCustomPlot widget draws the model.
#include "platform/chart/chart_view_qt.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <optional>

#include <qcustomplot.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "platform/chart/axis_ticks.h"
#include "platform/chart/chart_native.h"
#include "platform/chart/chart_view.h"
#include "platform/gui/controls_qt.h"

namespace tarvo::chart {

namespace {

QFont AxisTitleFont(const ChartStyle& style) {
  return gui::ToQFont(style.axis_title_font, style.axis_title_pixel_height);
}

// The label step of an axis whose increment is given (LabelStep), measured
// with the plot's own labels: at least one digit's width between neighbours
// along the bottom axis, half a line's height along the left one.
double LabelStepOf(QCPAxis* axis, QCPAxisTickerFixed& ticker, double increment, const QCPRange& range,
                   int length) {
  const QFontMetrics metrics(axis->tickLabelFont());
  const bool horizontal = axis->orientation() == Qt::Horizontal;
  const int gap = horizontal ? metrics.horizontalAdvance(QLatin1Char('0')) : metrics.height() / 2;
  const QChar format = axis->numberFormat().isEmpty() ? QLatin1Char('g') : axis->numberFormat().at(0);
  const auto room = [&](double step) {
    ticker.setTickStep(step);
    QVector<double> ticks;
    QVector<QString> labels;
    ticker.generate(range, axis->parentPlot()->locale(), format, axis->numberPrecision(), ticks, nullptr,
                    &labels);
    int widest = 0;  // what one label takes along the axis
    for (const QString& label : labels) {
      widest = std::max(widest, horizontal ? metrics.horizontalAdvance(label) : metrics.height());
    }
    return static_cast<double>(widest);
  };
  return LabelStep(range.lower, range.upper, increment, length, gap, room);
}

// Puts the model axis's range and title on the plot's axis, and a fixed
// ticker when the model gives a label step.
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
  fixed->setTickStep(LabelStepOf(target, *fixed, axis.Increment(), target->range(), length));
}

// The plot widget. It never draws into an empty area (the toolkit warns for
// every layer of such a drawing), and it tells its view when it is shown, so
// that a change made while it was hidden is drawn then.
class PlotWidget : public QCustomPlot {
 public:
  using QCustomPlot::QCustomPlot;

  std::function<void()> on_shown;
  // A key pressed while the plot has the focus; true when it was used.
  std::function<bool(int)> on_key;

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

  void keyPressEvent(QKeyEvent* event) override {
    if (on_key && on_key(event->key())) {
      event->accept();
      return;
    }
    QCustomPlot::keyPressEvent(event);  // on to the window (Enter, say)
  }

  void focusInEvent(QFocusEvent* event) override {
    QCustomPlot::focusInEvent(event);
    update();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QCustomPlot::focusOutEvent(event);
    update();
  }

  // The plot's drawing, and over it the style's focus frame while the plot
  // has the focus.
  void paintEvent(QPaintEvent* event) override {
    QCustomPlot::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Also after a click: the frame says that the keys now work on the chart.
    option.state |= QStyle::State_KeyboardFocusChange;
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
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

// To assistive technology a plot is a chart (and not a plain widget); its name
// and description are the widget's own.
QAccessibleInterface* PlotAccessible(const QString& /*class_name*/, QObject* object) {
  if (auto* plot = dynamic_cast<PlotWidget*>(object)) return new QAccessibleWidget(plot, QAccessible::Chart);
  return nullptr;
}

// The keys of the chart's keyboard, as Qt names them.
std::optional<ViewKey> ViewKeyFor(int key) {
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return ViewKey::ZoomIn;
    case Qt::Key_Minus:
      return ViewKey::ZoomOut;
    case Qt::Key_0:
    case Qt::Key_Home:
      return ViewKey::Unzoom;
    case Qt::Key_Left:
      return ViewKey::PanLeft;
    case Qt::Key_Right:
      return ViewKey::PanRight;
    case Qt::Key_Up:
      return ViewKey::PanUp;
    case Qt::Key_Down:
      return ViewKey::PanDown;
    default:
      return std::nullopt;
  }
}

MouseButton ButtonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    default:
      return MouseButton::Other;
  }
}

// The model decides every range: none of the plot's own dragging and zooming.
class QtChart : public gui::QtControl, public NativeChart {
 public:
  QtChart(gui::Container& parent, ChartView& view)
      : gui::QtControl(new PlotWidget(gui::WidgetOf(parent))), view_(view) {
    static const bool accessible_plots = [] {
      QAccessible::installFactory(PlotAccessible);
      return true;
    }();
    (void)accessible_plots;
    plot_ = static_cast<PlotWidget*>(Widget());
    plot_->setFocusPolicy(Qt::StrongFocus);
    context_ = new QObject(plot_);
    plot_->setInteractions(QCP::Interactions());
    plot_->setSelectionRectMode(QCP::srmNone);

    graph_ = plot_->addGraph();
    plot_->plotLayout()->insertRow(0);
    title_ = new QCPTextElement(plot_, QString());
    plot_->plotLayout()->addElement(0, 0, title_);
    rubber_band_ = new QRubberBand(QRubberBand::Rectangle, plot_);
    rubber_band_->hide();

    QObject::connect(plot_, &QCustomPlot::beforeReplot, context_, [this] { Sync(); });
    QObject::connect(plot_, &QCustomPlot::mousePress, context_, [this](QMouseEvent* e) {
      const QPoint pos = e->position().toPoint();
      view_.MousePressed(ButtonOf(e), pos.x(), pos.y());
    });
    QObject::connect(plot_, &QCustomPlot::mouseMove, context_, [this](QMouseEvent* e) {
      const QPoint pos = e->position().toPoint();
      view_.MouseMoved(pos.x(), pos.y());
    });
    QObject::connect(plot_, &QCustomPlot::mouseRelease, context_, [this](QMouseEvent* e) {
      const QPoint pos = e->position().toPoint();
      view_.MouseReleased(ButtonOf(e), pos.x(), pos.y());
    });
    plot_->on_shown = [this] {
      if (repaint_pending_) ModelChanged();
    };
    plot_->on_key = [this](int key) {
      const std::optional<ViewKey> view_key = ViewKeyFor(key);
      if (view_key) view_.KeyPressed(*view_key);
      return view_key.has_value();
    };
  }

  void Release() override {
    if (plot_.isNull()) return;
    plot_->on_shown = nullptr;
    plot_->on_key = nullptr;
    delete context_;  // no more calls into the view from the plot
    context_ = nullptr;
  }

  QCustomPlot* Plot() const { return plot_; }

  void PointAdded(std::size_t index) override {
    // Points come in ascending X, so the plot appends at its end.
    if (plot_.isNull()) return;
    const LineSeries& series = view_.Model().Series();
    if (static_cast<std::size_t>(graph_->dataCount()) == index) {
      graph_->addData(series.XValue(index), series.YValue(index));
    }
  }

  void ModelChanged() override {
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

  void StyleChanged() override {
    if (plot_.isNull()) return;
    const ChartStyle& style = view_.Style();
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
    ModelChanged();
  }

  void RepaintNow() override {
    repaint_pending_ = true;
    if (!Drawable()) return;  // drawn when it is shown again
    plot_->replot(QCustomPlot::rpImmediateRefresh);
  }

  bool Drawable() const override { return !plot_.isNull() && plot_->Drawable(); }

  std::pair<double, double> ToData(int x, int y) const override {
    if (plot_.isNull()) return {0.0, 0.0};
    return {plot_->xAxis->pixelToCoord(x), plot_->yAxis->pixelToCoord(y)};
  }

  void ShowZoomRectangle(int x0, int y0, int x1, int y1) override {
    if (plot_.isNull()) return;
    rubber_band_->setGeometry(QRect(QPoint(x0, y0), QPoint(x1, y1)).normalized());
    rubber_band_->show();
  }

  void HideZoomRectangle() override {
    if (!plot_.isNull()) rubber_band_->hide();
  }

 private:
  // Brings the plot in line with the model; runs before every replot.
  void Sync() {
    repaint_pending_ = false;
    const Chart& model = view_.Model();
    const LineSeries& series = model.Series();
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
    title_->setText(QString::fromStdString(model.Title()));
    ApplyAxis(model.BottomAxis(), plot_->xAxis);
    ApplyAxis(model.LeftAxis(), plot_->yAxis);
    // The label steps need the axes' lengths, which follow from the layout with
    // the new ranges (the width of the left axis's labels moves the bottom axis).
    plot_->LayOut();
    ApplyLabelStep(model.BottomAxis(), plot_->xAxis);
    ApplyLabelStep(model.LeftAxis(), plot_->yAxis);
    // The plot draws the points whose X lies in the bottom axis's range (sorted
    // data: it finds the ends by bisection and never looks at the rest).
    view_.PointsForDrawing();
  }

  ChartView& view_;
  QPointer<PlotWidget> plot_;
  QCPGraph* graph_ = nullptr;
  QCPTextElement* title_ = nullptr;
  QRubberBand* rubber_band_ = nullptr;
  QObject* context_ = nullptr;    // receiver of our connections; goes first
  bool repaint_pending_ = false;  // the model changed since the last drawing
  bool repaint_queued_ = false;   // a repaint waits for the event loop
};

}  // namespace

std::unique_ptr<NativeChart> MakeNativeChart(gui::Container& parent, ChartView& owner) {
  return std::make_unique<QtChart>(parent, owner);
}

QCustomPlot* PlotOf(const ChartView& view) {
  const auto* chart = dynamic_cast<const QtChart*>(view.Native());
  return chart != nullptr ? chart->Plot() : nullptr;
}

}  // namespace tarvo::chart
