// The chart's behaviour as plain code: one line series, a left and a bottom
// axis, a page of MaxPointsPerPage points, scrolling, zooming and panning.
// Nothing here paints; the view (chart_view.h) draws what this holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

  // Adds offset to both ends and turns automatic scaling off. With
  // check_limits, a negative offset is applied only if the smallest X of the
  // points on the current page is below the minimum, a positive one only if
  // the largest such X is above the maximum; otherwise nothing happens.
  void Scroll(double offset, bool check_limits);

  // The range drawn: minimum and maximum, or the data's range when automatic.
  // An automatic bottom axis covers the points of the current page, X from the
  // first to the last of them; an automatic left axis covers the Y values of
  // the points that the bottom axis shows (Chart::PointsInView), from the
  // smallest to the largest. 0..1 without points, and a range of zero width is
  // opened by 1 on each side. Scroll and Pan start from this range.
  std::pair<double, double> VisibleRange() const;

 private:
  friend class Chart;
  Axis(Chart& chart, bool horizontal) : chart_(&chart), horizontal_(horizontal) {}

  Chart* chart_;
  bool horizontal_;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  double increment_ = 0.0;
  bool automatic_ = true;
  std::string title_;
};

class LineSeries {
 public:
  // A point whose X is the number of points already present. Returns its index.
  std::size_t Add(double y);
  void Clear();
  std::size_t Count() const { return y_.size(); }
  double XValue(std::size_t index) const { return static_cast<double>(index); }
  double YValue(std::size_t index) const { return y_.at(index); }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  // Smallest and largest Y among points first..last (inclusive), for drawing
  // automatic axes; O(log n) per call is not promised, O(n) in the span is.
  // Throws std::out_of_range for an empty span or one past the last point.
  std::pair<double, double> YRange(std::size_t first, std::size_t last) const;

 private:
  friend class Chart;
  explicit LineSeries(Chart& chart) : chart_(&chart) {}

  Chart* chart_;
  std::vector<double> y_;
  std::string title_;
};

class Chart {
 public:
  Chart();
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  LineSeries& Series() { return series_; }
  const LineSeries& Series() const { return series_; }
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
  // Indices of the points on the current page, or an empty range (first > last).
  std::pair<std::ptrdiff_t, std::ptrdiff_t> PagePoints() const;

  // Indices of the points whose X lies in the bottom axis's visible range, or
  // an empty range (first > last).
  std::pair<std::ptrdiff_t, std::ptrdiff_t> PointsInView() const;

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
  // them: "CPU Clock Speed: latest 2400 MHz at 15. In view: Sample number 0
  // to 60, MHz 0 to 2640." ("No points yet." before the first point).
  std::string Describe(const std::function<std::string(double)>& number) const;

  // Called after every change, so that a view can repaint. One listener.
  std::function<void()> on_changed;
  // Called after Add with the new point's index (a view appends it).
  std::function<void(std::size_t)> on_point_added;

 private:
  friend class Axis;
  friend class LineSeries;
  void Changed();

  LineSeries series_;
  Axis left_;
  Axis bottom_;
  std::string title_;
  int max_points_per_page_ = 0;
  int page_ = 1;
};

}  // namespace tarvo::chart
