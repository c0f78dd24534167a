// The chart view with Qt: a QCustomPlot widget draws the model.
#include "platform/chart/chart_view_qt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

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
#include "platform/text/format.h"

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

// A ticker whose labels are written as the program writes figures for people
// (GroupedLabel), at the step it chose for them.
class GroupedLabels {
 public:
  virtual ~GroupedLabels() = default;

 protected:
  double step_ = 0.0;  // of the labels being made
};

template <class Ticker>
class GroupedTicker : public Ticker, public GroupedLabels {
 protected:
  double getTickStep(const QCPRange& range) override {
    step_ = Ticker::getTickStep(range);
    return step_;
  }
  QString getTickLabel(double tick, const QLocale& /*locale*/, QChar /*format*/, int /*precision*/) override {
    return QString::fromStdString(GroupedLabel(tick, step_, text::CurrentFormatSettings()));
  }
};

// Puts the range as drawn (DrawingPlan) and the model axis's title on the
// plot's axis, and a ticker of the kind the axis needs: a fixed one when the
// model gives a label step, with grouped labels when the style asks for them.
void ApplyAxis(const Axis& axis, std::pair<double, double> drawn, bool grouped, QCPAxis* target) {
  target->setRange(drawn.first, drawn.second);
  target->setLabel(QString::fromStdString(axis.Title()));
  const bool fixed = axis.Increment() > 0.0;
  const QSharedPointer<QCPAxisTicker> ticker = target->ticker();
  if (static_cast<bool>(ticker.dynamicCast<QCPAxisTickerFixed>()) == fixed &&
      static_cast<bool>(ticker.dynamicCast<GroupedLabels>()) == grouped) {
    return;
  }
  if (fixed) {
    QSharedPointer<QCPAxisTickerFixed> made =
        grouped ? QSharedPointer<GroupedTicker<QCPAxisTickerFixed>>::create()
                : QSharedPointer<QCPAxisTickerFixed>::create();
    made->setScaleStrategy(QCPAxisTickerFixed::ssNone);  // LabelStep chooses the step
    target->setTicker(made);
  } else {
    target->setTicker(grouped ? QSharedPointer<GroupedTicker<QCPAxisTicker>>::create()
                              : QSharedPointer<QCPAxisTicker>::create());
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

// A series' line, drawn from the plot's copy of its points: exactly the
// points that the drawing's plan gives it (the points in view and a neighbour
// on each side), with the plot's own thinning where several fall on a pixel.
class PlannedLine : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

  void SetSpan(PointSpan span) { span_ = span; }

 protected:
  void draw(QCPPainter* painter) override {
    if (!mKeyAxis || !mValueAxis || span_.Empty() || span_.last >= mDataContainer->size()) return;
    const auto begin = mDataContainer->constBegin() + span_.first;
    const auto end = mDataContainer->constBegin() + span_.last + 1;
    QVector<QCPGraphData> points;
    getOptimizedLineData(&points, begin, end);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    drawLinePlot(painter, dataToLines(points));
  }

 private:
  PointSpan span_;
};

// An axis's map of data to pixels, less `origin`.
PixelMap MapOf(const QCPAxis* axis, double origin) {
  const QCPRange range = axis->range();
  const double low = axis->coordToPixel(range.lower);
  const double scale = (axis->coordToPixel(range.upper) - low) / range.size();
  return {low - scale * range.lower - origin, scale};
}

// The layer of the bands, under every line and over the grid.
constexpr const char* kBandLayer = "bands";

// Around a legend below the plot: from the widget's sides and bottom.
const QMargins kLegendRowMargins(6, 0, 6, 4);

// The bands of all series: the area from each point's low to its high, over
// the points that the plan gives the series, read from the model (the plot
// holds no copy of them). The toolkit fills a polygon of a few hundred
// corners in about 1.6 ms and a band as one-pixel columns in about 0.2 ms
// (bench_chart), too slow for a band per CPU; so the bands are written pixel
// by pixel into an image of the plotting area, a column at a time
// (BandColumns), later series over earlier ones, and the rows they touched
// are drawn in one go.
class BandLayer : public QCPLayerable {
 public:
  struct Band {
    const LineSeries* series = nullptr;
    PointSpan span;
    QRgb color = 0;  // opaque
  };

  explicit BandLayer(QCustomPlot* plot) : QCPLayerable(plot, kBandLayer) {}

  void SetBands(std::vector<Band> bands) { bands_ = std::move(bands); }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* /*painter*/) const override {}
  QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }

  void draw(QCPPainter* painter) override {
    const QRect area = mParentPlot->axisRect()->rect();
    if (bands_.empty() || area.isEmpty()) return;
    if (image_.size() != area.size()) {
      image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
      image_.fill(Qt::transparent);
      dirty_ = {};
    }
    // Only the rows that the last drawing wrote need clearing.
    uchar* const bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    for (int row = dirty_.first; row <= dirty_.second; ++row) {
      std::fill_n(reinterpret_cast<QRgb*>(bits + row * stride), area.width(), QRgb{0});
    }
    dirty_ = {area.height(), -1};
    for (const Band& band : bands_) Write(band, area, bits, stride);
    if (dirty_.first > dirty_.second) return;
    painter->drawImage(QPoint(area.left(), area.top() + dirty_.first), image_,
                       QRect(0, dirty_.first, area.width(), dirty_.second - dirty_.first + 1));
  }

 private:
  void Write(const Band& band, const QRect& area, uchar* bits, qsizetype stride) {
    // In the image's pixels: the plotting area's corner is its origin.
    BandColumns(*band.series, band.span, MapOf(mParentPlot->xAxis, area.left()),
                MapOf(mParentPlot->yAxis, area.top()), 0, area.width() - 1, columns_);
    for (const BandColumn& column : columns_) {
      // The rows whose middles lie within the band.
      const int from = std::max(0, static_cast<int>(std::ceil(column.top)));
      const int to = std::min(area.height() - 1, static_cast<int>(std::floor(column.bottom)));
      for (int row = from; row <= to; ++row)
        reinterpret_cast<QRgb*>(bits + row * stride)[column.column] = band.color;
      if (from <= to) dirty_ = {std::min(dirty_.first, from), std::max(dirty_.second, to)};
    }
  }

  std::vector<Band> bands_;
  QImage image_;
  std::pair<int, int> dirty_{0, -1};  // the rows written, first to last
  std::vector<BandColumn> columns_;   // kept between drawings
};

Qt::PenStyle PenStyleOf(LineStyle style) {
  switch (style) {
    case LineStyle::Dash:
      return Qt::DashLine;
    case LineStyle::Dot:
      return Qt::DotLine;
    case LineStyle::DashDot:
      return Qt::DashDotLine;
    case LineStyle::Solid:
      break;
  }
  return Qt::SolidLine;
}

// A colour of the class library as the plot shows it, in plain 0x00BBGGRR.
gui::Color PlainColor(gui::Color color) {
  const QColor shown = gui::ToQColor(color);
  return static_cast<gui::Color>(shown.red()) | static_cast<gui::Color>(shown.green()) << 8 |
         static_cast<gui::Color>(shown.blue()) << 16;
}

QColor FromPlain(gui::Color color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// The layer of the bands and the lines: a buffer of its own, so that a new
// point redraws this layer alone and the window takes only the strip of
// pixels that changed, while the title, the axes, their labels and the grid
// (most of a drawing's cost: text) stay as they were drawn.
class SeriesLayer : public QCPLayer {
 public:
  using QCPLayer::QCPLayer;

  // Draws the layer's layerables into its buffer again; false when it has none.
  bool Redraw() {
    const QSharedPointer<QCPAbstractPaintBuffer> buffer = mPaintBuffer.toStrongRef();
    if (!buffer) return false;
    buffer->clear(Qt::transparent);
    drawToPaintBuffer();
    buffer->setInvalidated(false);
    return true;
  }
};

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

  // A buffered layer of our own kind, just below `below`.
  SeriesLayer* AddSeriesLayer(const QString& name, QCPLayer* below) {
    auto* layer = new SeriesLayer(this, name);
    mLayers.insert(below->index(), layer);
    updateLayerIndices();
    layer->setMode(QCPLayer::lmBuffered);  // sets the buffers up again
    return layer;
  }

  // Redraws `layer` alone and repaints `dirty` of the widget with it; false
  // (and nothing done) when the buffers must be drawn again as a whole.
  bool RedrawLayerOnly(SeriesLayer* layer, const QRect& dirty) {
    if (hasInvalidatedPaintBuffers() || mPaintBuffers.isEmpty()) return false;
    if (!layer->Redraw()) return false;
    update(dirty);
    return true;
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

    // The bands lie under every line, over the grid, and both on a layer of
    // their own. The overlay layer holds nothing here: drawn with the axes,
    // it needs no buffer.
    series_layer_ = plot_->AddSeriesLayer(kBandLayer, plot_->layer("main"));
    plot_->layer("overlay")->setMode(QCPLayer::lmLogical);
    bands_ = new BandLayer(plot_);
    AddPlotSeries();  // the first series, there from the start: the plot's first graph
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
    bands_->SetBands({});  // the model goes with the view
    delete context_;       // no more calls into the view from the plot
    context_ = nullptr;
  }

  QCustomPlot* Plot() const { return plot_; }

  void PointAdded(std::size_t series, std::size_t index) override {
    // Points come in ascending X, so the plot appends at its end. A copy that
    // is not up to date takes all points again before the next drawing.
    if (plot_.isNull() || series >= series_.size()) return;
    PlotSeries& plotted = series_[series];
    const LineSeries& line = view_.Model().SeriesAt(series);
    if (plotted.generation == line.Generation() &&
        static_cast<std::size_t>(plotted.line->dataCount()) == index) {
      plotted.line->addData(line.XValue(index), line.YValue(index));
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
          if (!RepaintSeriesOnly()) plot_->replot(QCustomPlot::rpRefreshHint);
        },
        Qt::QueuedConnection);
  }

  void StyleChanged() override {
    if (plot_.isNull()) return;
    drawn_.valid = false;
    const ChartStyle& style = view_.Style();
    plot_->setBackground(QBrush(gui::ToQColor(style.background)));
    plot_->axisRect()->setBackground(Qt::NoBrush);
    SyncSeries();  // their colours may follow the chart's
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
    PlaceLegend(style.legend_below);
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
  // What the plot has of one series of the model.
  struct PlotSeries {
    PlannedLine* line = nullptr;
    std::uint64_t generation = 0;    // of the points the line's copy holds
    std::optional<SeriesLook> look;  // as last applied
    bool in_legend = true;
  };

  void AddPlotSeries() {
    PlotSeries series;
    series.line = new PlannedLine(plot_->xAxis, plot_->yAxis);
    series.line->setLayer(series_layer_);
    // One pixel of solid colour: a smoothed thin line comes out paler.
    series.line->setAntialiased(false);
    series.line->setLineStyle(QCPGraph::lsLine);
    series.line->setScatterStyle(QCPScatterStyle::ssNone);
    series.in_legend = plot_->legend->hasItemWithPlottable(series.line);
    series_.push_back(series);
  }

  // The legend in the plot's corner (QCustomPlot's place for it), or in a row
  // of the layout under the plotting area. The legend draws its frame on the
  // edge of the cell it is given, so below the plot it sits in a cell of its
  // own set in from the widget's edges: in the layout's cell itself, its
  // right and bottom lines would fall just outside the widget.
  void PlaceLegend(bool below) {
    QCPLegend* legend = plot_->legend;
    QCPLayoutInset* inset = plot_->axisRect()->insetLayout();
    QCPLayoutGrid* layout = plot_->plotLayout();
    QCPLayoutGrid* row = LegendRow();
    if (below == (row != nullptr)) return;
    if (below) {
      inset->take(legend);
      row = new QCPLayoutGrid;
      layout->addElement(2, 0, row);
      layout->setRowStretchFactor(2, 0.001);
      row->setAutoMargins(QCP::msNone);
      row->setMargins(kLegendRowMargins);
      row->addElement(0, 0, legend);
      legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
      legend->setMargins(QMargins(4, 2, 4, 2));
    } else {
      row->take(legend);
      layout->remove(row);  // deletes it
      layout->simplify();
      inset->addElement(legend, Qt::AlignTop | Qt::AlignRight);
    }
  }

  // The legend's own cell when it is below the plot; none in the plot's corner.
  QCPLayoutGrid* LegendRow() const {
    QCPLayout* holder = plot_->legend->layout();
    return holder == plot_->axisRect()->insetLayout() ? nullptr : qobject_cast<QCPLayoutGrid*>(holder);
  }

  // The columns of a legend under the plotting area: as many as fit the width.
  void WrapLegend() {
    QCPLegend* legend = plot_->legend;
    if (LegendRow() == nullptr || legend->itemCount() == 0) return;
    int widest = 0;  // an entry with its margins, as the plot lays it out
    int entries = 0;
    for (int i = 0; i < legend->elementCount(); ++i) {
      // A wrapped grid has empty cells after the last entry.
      if (QCPLayoutElement* entry = legend->elementAt(i)) {
        widest = std::max(widest, entry->minimumOuterSizeHint().width());
        ++entries;
      }
    }
    const QMargins margins = legend->margins();
    const int room = plot_->width() - kLegendRowMargins.left() - kLegendRowMargins.right() - margins.left() -
                     margins.right() - 8;
    const LegendGrid grid = LegendBelow(entries, widest + legend->columnSpacing(), room);
    if (legend->wrap() != grid.columns || legend->columnCount() > grid.columns) {
      legend->setWrap(grid.columns);
      legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);  // the entries laid out again
    }
  }

  // Brings the plot's series in line with the model's: their graphs, the
  // copies of their points and their styles.
  void SyncSeries() {
    const Chart& model = view_.Model();
    while (series_.size() < model.SeriesCount()) AddPlotSeries();
    for (std::size_t i = 0; i < model.SeriesCount(); ++i) {
      const LineSeries& line = model.SeriesAt(i);
      PlotSeries& plotted = series_[i];
      SyncPoints(line, plotted);
      plotted.line->setName(QString::fromStdString(line.Title()));
      const SeriesLook look = view_.LookOf(i, PlainColor);
      if (plotted.look != look) {
        plotted.line->setPen(QPen(QBrush(FromPlain(look.line)), look.width, PenStyleOf(look.line_style)));
        plotted.look = look;
      }
      plotted.line->setVisible(line.Visible());
      const bool in_legend = line.Visible() && line.Style().in_legend;
      if (plotted.in_legend != in_legend) {
        if (in_legend) {
          plotted.line->addToLegend();
        } else {
          plotted.line->removeFromLegend();
        }
        plotted.in_legend = in_legend;
      }
    }
  }

  // The line's copy of the points: new points appended, all of them taken
  // again after the series was cleared or replaced (one copy).
  static void SyncPoints(const LineSeries& line, PlotSeries& plotted) {
    const std::size_t count = line.Count();
    const auto held = static_cast<std::size_t>(plotted.line->dataCount());
    if (plotted.generation == line.Generation() && held <= count) {
      if (held == count) return;
      QVector<QCPGraphData> added;
      added.reserve(static_cast<qsizetype>(count - held));
      for (std::size_t i = held; i < count; ++i)
        added.push_back(QCPGraphData(line.XValue(i), line.YValue(i)));
      plotted.line->data()->add(added, true);
      return;
    }
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) points.push_back(QCPGraphData(line.XValue(i), line.YValue(i)));
    plotted.line->data()->set(points, true);
    plotted.generation = line.Generation();
  }

  // What the last whole drawing drew, besides the points: a later drawing
  // that would draw the same may redraw the series alone.
  struct Drawn {
    bool valid = false;
    QSize size;
    std::string title, bottom_title, left_title;
    double bottom_increment = 0, left_increment = 0;
    std::pair<double, double> x, y;
    struct Series {
      std::uint64_t generation = 0;
      std::size_t count = 0;
      SeriesStyle style;
      std::string title;
    };
    std::vector<Series> series;
  };

  Drawn DrawnNow(const DrawingPlan& plan) const {
    const Chart& model = view_.Model();
    Drawn drawn;
    drawn.valid = true;
    drawn.size = plot_->size();
    drawn.title = model.Title();
    drawn.bottom_title = model.BottomAxis().Title();
    drawn.left_title = model.LeftAxis().Title();
    drawn.bottom_increment = model.BottomAxis().Increment();
    drawn.left_increment = model.LeftAxis().Increment();
    drawn.x = plan.x;
    drawn.y = plan.y;
    for (std::size_t i = 0; i < model.SeriesCount(); ++i) {
      const LineSeries& line = model.SeriesAt(i);
      drawn.series.push_back({line.Generation(), line.Count(), line.Style(), line.Title()});
    }
    return drawn;
  }

  // When nothing changed since the last whole drawing but points added at the
  // ends of the series, and the axes' ranges stay: the series' layer alone
  // is drawn again, and the window repaints the strip between the last point
  // drawn and the newest. False when the whole plot must be drawn.
  bool RepaintSeriesOnly() {
    if (!drawn_.valid) return false;
    const Chart& model = view_.Model();
    if (model.SeriesCount() != drawn_.series.size()) return false;
    const DrawingPlan plan = view_.PlanDrawing();
    Drawn now = DrawnNow(plan);
    double first_new = std::numeric_limits<double>::infinity();
    double last_new = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < now.series.size(); ++i) {
      const Drawn::Series& before = drawn_.series[i];
      const Drawn::Series& after = now.series[i];
      if (after.generation != before.generation || after.count < before.count ||
          !(after.style == before.style) || after.title != before.title) {
        return false;
      }
      const LineSeries& line = model.SeriesAt(i);
      if (after.count > before.count) {
        // From the last point drawn (the line's new segment starts there) to the newest.
        first_new = std::min(first_new, line.XValue(before.count > 0 ? before.count - 1 : 0));
        last_new = std::max(last_new, line.XValue(after.count - 1));
      }
    }
    now.series.swap(drawn_.series);
    const bool same = now.size == drawn_.size && now.title == drawn_.title &&
                      now.bottom_title == drawn_.bottom_title && now.left_title == drawn_.left_title &&
                      now.bottom_increment == drawn_.bottom_increment &&
                      now.left_increment == drawn_.left_increment && now.x == drawn_.x && now.y == drawn_.y;
    now.series.swap(drawn_.series);
    if (!same) return false;

    repaint_pending_ = false;
    SyncSeries();
    PlanSeries(plan);
    const QRect area = plot_->axisRect()->rect();
    QRect dirty;
    if (first_new <= last_new) {
      // A line of any width and the band's columns: a few pixels either side.
      const int left = static_cast<int>(std::floor(plot_->xAxis->coordToPixel(first_new))) - 4;
      const int right = static_cast<int>(std::ceil(plot_->xAxis->coordToPixel(last_new))) + 4;
      dirty = QRect(QPoint(left, area.top()), QPoint(right, area.bottom())).intersected(area);
    }
    if (!plot_->RedrawLayerOnly(series_layer_, dirty)) {
      drawn_.valid = false;
      return false;
    }
    for (std::size_t i = 0; i < drawn_.series.size(); ++i) drawn_.series[i].count = model.SeriesAt(i).Count();
    return true;
  }

  // The spans of the plan for the lines, and the bands.
  void PlanSeries(const DrawingPlan& plan) {
    const Chart& model = view_.Model();
    std::vector<BandLayer::Band> bands;
    for (std::size_t i = 0; i < series_.size(); ++i) {
      const PointSpan span = i < plan.spans.size() ? plan.spans[i] : PointSpan{};
      series_[i].line->SetSpan(span);
      const SeriesLook& look = *series_[i].look;
      if (look.band_shown && !span.Empty()) {
        bands.push_back({&model.SeriesAt(i), span, FromPlain(look.band).rgba()});
      }
    }
    bands_->SetBands(std::move(bands));
  }

  // Brings the plot in line with the model; runs before every replot.
  void Sync() {
    repaint_pending_ = false;
    const Chart& model = view_.Model();
    SyncSeries();
    title_->setText(QString::fromStdString(model.Title()));
    WrapLegend();
    // The plan of this drawing: the ranges as drawn and the points to draw.
    const DrawingPlan& plan = view_.PlanDrawing();
    drawn_ = DrawnNow(plan);
    const bool grouped = view_.Style().grouped_labels;
    ApplyAxis(model.BottomAxis(), plan.x, grouped, plot_->xAxis);
    ApplyAxis(model.LeftAxis(), plan.y, grouped, plot_->yAxis);
    // The label steps need the axes' lengths, which follow from the layout with
    // the new ranges (the width of the left axis's labels moves the bottom axis).
    plot_->LayOut();
    ApplyLabelStep(model.BottomAxis(), plot_->xAxis);
    ApplyLabelStep(model.LeftAxis(), plot_->yAxis);
    PlanSeries(plan);
  }

  ChartView& view_;
  QPointer<PlotWidget> plot_;
  std::vector<PlotSeries> series_;  // by the model's index
  SeriesLayer* series_layer_ = nullptr;
  BandLayer* bands_ = nullptr;
  Drawn drawn_;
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
