// The chart's behaviour as plain code: line series, a left and a bottom
// axis, a page of MaxPointsPerPage points, scrolling, zooming and panning,
// and the plan of what a drawing shows. Nothing here paints; the view
// (chart_view.h) draws what this holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/color.h"

namespace tarvo::chart {

class Chart;

// What the keyboard does to the view of a chart that has the focus.
enum class ViewKey {
  ZoomIn,    // both axes to half their range, about its middle
  ZoomOut,   // both axes to twice their range, about its middle
  Unzoom,    // both axes automatic again, as after a leftward drag
  PanLeft,   // the range a tenth of its width to the left (earlier points)
  PanRight,  // ... to the right (later points)
  PanUp,     // the range a tenth of its height up (higher values)
  PanDown,   // ... down (lower values)
};

class Axis {
 public:
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  void SetMinimum(double value);
  void SetMaximum(double value);
  // Both ends at once; turns automatic scaling off.
  void SetMinMax(double minimum, double maximum);
  double Increment() const { return increment_; }
  void SetIncrement(double value);
  bool Automatic() const { return automatic_; }
  void SetAutomatic(bool automatic);
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  // The share of its width by which an automatic range reaches beyond what it
  // covers on each side (0, the default: not at all; negative counts as 0),
  // so that a line at the data's edge, a reference level, say, lies inside
  // the plot instead of on its frame. With a margin, an automatic left axis
  // also covers the lines and bands where they run from the bottom range's
  // edges to a point beyond them, so that nothing drawn in view reaches the
  // frame.
  double Margin() const { return margin_; }
  void SetMargin(double share);

  // Adds offset to both ends and turns automatic scaling off. With
  // check_limits, a negative offset is applied only if the smallest X (for
  // the left axis: value) of the points on the current page of the visible
  // series is below the minimum, a positive one only if the largest such X is
  // above the maximum; otherwise nothing happens.
  void Scroll(double offset, bool check_limits);

  // The range in view: minimum and maximum, or the data's range when
  // automatic. An automatic bottom axis covers the points of the current page
  // of every visible series, X from the smallest to the largest of them (all
  // points on a chart without a page); an automatic left axis covers the
  // values of the points that the bottom axis shows (Chart::PointsInView) in
  // the visible series, bands included, from the smallest to the largest.
  // 0..1 without points, and a range of zero width is opened by 1 on each
  // side; then the margin (SetMargin) is added on each side. Scroll and Pan
  // start from this range.
  std::pair<double, double> VisibleRange() const;

 private:
  friend class Chart;
  Axis(Chart& chart, bool horizontal) : chart_(&chart), horizontal_(horizontal) {}

  Chart* chart_;
  bool horizontal_;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  double increment_ = 0.0;
  double margin_ = 0.0;
  bool automatic_ = true;
  std::string title_;
};

// How the X of a series' points is given.
enum class SeriesKind {
  Indexed,  // X is the number of points before it (0, 1, 2, ...); no X is stored
  Timed,    // each point has its own X (seconds, say), never below the one before
};

enum class LineStyle { Solid, Dash, Dot, DashDot };

// How a series is drawn. Colours are the view's to resolve (ChartView::LookOf).
struct SeriesStyle {
  std::optional<gui::Color> color;  // none: the view's series colour (ChartStyle::series_color)
  LineStyle line = LineStyle::Solid;
  int width = 1;  // pixels
  bool band_shown = true;
  std::optional<gui::Color> band_color;  // none: the line's colour blended towards the background
  bool in_legend = true;
  // A hidden series is neither drawn, nor described, nor counted in automatic
  // axes and the limit check of Scroll.
  bool visible = true;

  bool operator==(const SeriesStyle&) const = default;
};

// Styles that stay apart also for colour-blind readers: the eight colours of
// the Okabe-Ito palette (n modulo 8), then, for n >= 8, the same colours
// dashed, dotted and dash-dotted in turn.
SeriesStyle DistinctStyle(std::size_t n);

// All the points of a series at once (LineSeries::Assign): x for a timed
// series only (ascending), low and high for a series with a band only; each
// as long as y.
struct SeriesPoints {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> low;
  std::vector<double> high;
};

class LineSeries {
 public:
  SeriesKind Kind() const { return kind_; }
  bool HasBand() const { return band_; }
  // Only while the series holds no points (std::logic_error otherwise).
  void SetKind(SeriesKind kind, bool band = false);

  // A point of an indexed series, X the number of points already present.
  // Returns its index. The series' kind and band must match the call (the
  // point with a band takes its low and high), std::logic_error otherwise.
  std::size_t Add(double y);
  std::size_t Add(double y, double low, double high);
  // A point of a timed series. X must be finite and not below the last
  // point's X (std::invalid_argument otherwise).
  std::size_t AddXY(double x, double y);
  std::size_t AddXY(double x, double y, double low, double high);
  // Replaces all points at once (a history that thins its older points, say):
  // one change for the listeners, and the view takes the new points in one
  // copy. The points must fit the series' kind and band and a timed series'
  // X must ascend (std::invalid_argument otherwise, and nothing changes).
  void Assign(SeriesPoints points);
  void Clear();

  std::size_t Count() const { return y_.size(); }
  double XValue(std::size_t index) const;
  double YValue(std::size_t index) const { return y_.at(index); }
  // The band of a point (std::logic_error for a series without one).
  double LowValue(std::size_t index) const;
  double HighValue(std::size_t index) const;
  // Changes with every Clear, Assign and SetKind (not with Add): a view that
  // keeps a copy of the points takes them again when it differs.
  std::uint64_t Generation() const { return generation_; }

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  const SeriesStyle& Style() const { return style_; }
  void SetStyle(const SeriesStyle& style);
  bool Visible() const { return style_.visible; }
  // Its place in the chart (0 for the first series).
  std::size_t Index() const { return index_; }

  // Smallest and largest Y among points first..last (inclusive), for drawing
  // automatic axes; O(log n) per call is not promised, O(n) in the span is.
  // Throws std::out_of_range for an empty span or one past the last point.
  std::pair<double, double> YRange(std::size_t first, std::size_t last) const;
  // The same with the band's low and high included.
  std::pair<double, double> ValueRange(std::size_t first, std::size_t last) const;

  // By bisection on X (arithmetic for an indexed series): the index of the
  // first point whose X is at least `x`, and of the first whose X is above
  // `x`; Count() when there is none.
  std::size_t FirstAtOrAfter(double x) const;
  std::size_t FirstAfter(double x) const;

 private:
  friend class Chart;
  LineSeries(Chart& chart, std::size_t index) : chart_(&chart), index_(index) {}
  std::size_t Added();

  Chart* chart_;
  std::size_t index_;
  SeriesKind kind_ = SeriesKind::Indexed;
  bool band_ = false;
  std::vector<double> x_;  // timed series only
  std::vector<double> y_;
  std::vector<double> low_;  // series with a band only
  std::vector<double> high_;
  std::uint64_t generation_ = 0;
  std::string title_;
  SeriesStyle style_;
};

// Indices of points, first..last inclusive; empty when first > last.
struct PointSpan {
  std::ptrdiff_t first = 0;
  std::ptrdiff_t last = -1;

  bool Empty() const { return first > last; }
  std::size_t Size() const { return Empty() ? 0 : static_cast<std::size_t>(last - first) + 1; }
  bool operator==(const PointSpan&) const = default;
};

// What one drawing shows, worked out once for all backends.
struct DrawingPlan {
  // The axes' ranges as drawn: VisibleRange, ascending, and at least of some
  // width (a range without width gets a maximum one above its minimum).
  std::pair<double, double> x{0.0, 1.0};
  std::pair<double, double> y{0.0, 1.0};
  // Per series (by index): the points to draw, those whose X lies in the
  // drawn bottom range and one neighbour on each side, so that the line runs
  // to the edges; empty for a hidden series and where no line crosses the
  // range. Found by bisection: the cost follows the points in view.
  std::vector<PointSpan> spans;
  // The points whose X lies in the bottom axis's visible range, over the
  // visible series (without the neighbours).
  std::size_t points_in_view = 0;
};

class Chart {
 public:
  Chart();
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;
  ~Chart();

  // The first series, there from the start (indexed, without band).
  LineSeries& Series() { return *series_.front(); }
  const LineSeries& Series() const { return *series_.front(); }
  // A further series, drawn over the earlier ones. References stay valid for
  // the chart's life.
  LineSeries& AddSeries(SeriesKind kind = SeriesKind::Indexed, bool band = false);
  std::size_t SeriesCount() const { return series_.size(); }
  LineSeries& SeriesAt(std::size_t index) { return *series_.at(index); }
  const LineSeries& SeriesAt(std::size_t index) const { return *series_.at(index); }

  Axis& LeftAxis() { return left_; }
  Axis& BottomAxis() { return bottom_; }
  const Axis& LeftAxis() const { return left_; }
  const Axis& BottomAxis() const { return bottom_; }

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  int MaxPointsPerPage() const { return max_points_per_page_; }
  void SetMaxPointsPerPage(int points);
  // Pages are numbered from 1; this program never leaves page 1.
  int Page() const { return page_; }
  // Indices of the points of a series (the first by default) on the current
  // page, or an empty range (first > last).
  std::pair<std::ptrdiff_t, std::ptrdiff_t> PagePoints(std::size_t series = 0) const;

  // Indices of the points of a series (the first by default) whose X lies in
  // the bottom axis's visible range, or an empty range (first > last).
  std::pair<std::ptrdiff_t, std::ptrdiff_t> PointsInView(std::size_t series = 0) const;

  // What a drawing shows now (DrawingPlan).
  DrawingPlan Plan() const;

  // Mouse zoom in data coordinates: a rectangle dragged from (x0, y0) to
  // (x1, y1). Dragged rightwards (x1 > x0) it zooms both axes to the rectangle
  // (manual); dragged leftwards it unzooms: both axes return to automatic.
  // A rectangle without width or height changes nothing.
  void ZoomDrag(double x0, double y0, double x1, double y1);
  void Unzoom();
  // Panning by a data offset on both axes (axes become manual).
  void Pan(double dx, double dy);
  // Both axes to their visible range divided by `factor` about its middle
  // (axes become manual): 2 zooms in, 0.5 zooms out. A factor that is not
  // positive and finite changes nothing.
  void Zoom(double factor);
  // The keyboard's zooming and panning (ViewKey).
  void Apply(ViewKey key);

  // The chart in words, for a screen reader: the latest point and the ranges
  // in view, with the axes' titles as their units, numbers as `number` writes
  // them. With one series: "CPU Clock Speed: latest 2400 MHz at 15. In view:
  // Sample number 0 to 60, MHz 0 to 2640." ("No points yet." before the first
  // point). With several, the chart's title and the latest point of each
  // visible series that has one: "Core clock by CPU: CPU 0 latest 3421 MHz at
  // 120.5, CPU 1 latest 3390 MHz at 121. In view: ...".
  std::string Describe(const std::function<std::string(double)>& number) const;

  // Called after every change, so that a view can repaint. One listener.
  std::function<void()> on_changed;
  // Called after Add and AddXY with the series' index and the new point's
  // index (a view appends it).
  std::function<void(std::size_t series, std::size_t index)> on_point_added;

 private:
  friend class Axis;
  friend class LineSeries;
  void Changed();
  // The ranges behind VisibleRange and Plan.
  std::pair<double, double> AutomaticBottomRange() const;
  // `in_view` are the points in the bottom range `bottom` (InView).
  std::pair<double, double> AutomaticLeftRange(const std::vector<PointSpan>& in_view,
                                               std::pair<double, double> bottom) const;
  // Per series, the points whose X lies in low..high (empty for hidden ones).
  std::vector<PointSpan> InView(double low, double high) const;
  // The ascending bottom range that PointsInView looks at.
  std::pair<double, double> ViewedBottomRange() const;

  std::vector<std::unique_ptr<LineSeries>> series_;
  Axis left_;
  Axis bottom_;
  std::string title_;
  int max_points_per_page_ = 0;
  int page_ = 1;
};

}  // namespace tarvo::chart
