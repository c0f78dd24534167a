/*
 * Keeps the data and the view of a line chart and works out what is to be drawn, without drawing
 * it. A chart owns its series and two axes; these point back to it and report each change through
 * Changed, which runs the on_changed callback. An automatic bottom axis takes its range from the
 * points on the current page, and an automatic left axis from the values inside the bottom range,
 * so X is settled before Y. Plan gathers ranges and point spans for a drawing. Scrolling, panning
 * and zooming fix the range; Unzoom makes it automatic again.
 */
#include "platform/chart/chart_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace tarvo::chart {

namespace {

// A range of zero width cannot be drawn; open it by one unit on each side.
std::pair<double, double> Widened(double low, double high) {
  if (low == high) return {low - 1.0, high + 1.0};
  return {low, high};
}

// A range as it can be drawn: ascending, and of some width.
std::pair<double, double> AsDrawn(std::pair<double, double> range) {
  auto [low, high] = range;
  if (high < low) std::swap(low, high);
  // Written as a negation so that a NaN upper end is replaced too. A fixed range of 5..5 is drawn
  // as 5..6.
  if (!(high > low)) high = low + 1.0;
  return {low, high};
}

// A range with `share` of its width added on each side.
std::pair<double, double> WithMargin(std::pair<double, double> range, double share) {
  // A share of 0.05 turns 0..100 into -5..105.
  if (!(share > 0.0)) return range;
  const double extra = (range.second - range.first) * share;
  return {range.first - extra, range.second + extra};
}

// Grows [smallest, largest] (unset while `any` is false) to take in a range.
void Include(bool& any, double& smallest, double& largest, std::pair<double, double> range) {
  // The first range is copied, not merged: the callers start both ends at 0, and merging would
  // pull 0 into every result.
  if (!any) {
    std::tie(smallest, largest) = range;
    any = true;
    return;
  }
  smallest = std::min(smallest, range.first);
  largest = std::max(largest, range.second);
}

// Turns a half-open pair of indices into a span that includes both ends: first 2 and end 5 become
// 2..4.
PointSpan SpanOf(std::size_t first, std::size_t end) {
  if (end <= first) return {};
  return {static_cast<std::ptrdiff_t>(first), static_cast<std::ptrdiff_t>(end) - 1};
}

// The points of a series whose X lies in low..high (ascending).
PointSpan SpanIn(const LineSeries& series, double low, double high) {
  return SpanOf(series.FirstAtOrAfter(low), series.FirstAfter(high));
}

// The points to draw for a drawn range: those in it and one neighbour on each
// side; none when no part of the line lies in the range.
PointSpan DrawnSpan(const LineSeries& series, double low, double high) {
  const std::size_t count = series.Count();
  const std::size_t first = series.FirstAtOrAfter(low);
  const std::size_t end = series.FirstAfter(high);
  // For points at X = 0, 1, ... 9 and a range of 3.2..3.6, first and end are both 4. No point lies
  // inside, yet the span 3..4 is returned, so the line that crosses the plot is still drawn.
  if (first == count || end == 0) return {};  // every point on one side of the range
  return {static_cast<std::ptrdiff_t>(first > 0 ? first - 1 : 0),
          static_cast<std::ptrdiff_t>(end < count ? end : count - 1)};
}

// The values of a series' line, and of its band, where they cross `x` on the
// way from point `before` to the next.
std::pair<double, double> CrossingRange(const LineSeries& series, std::size_t before, double x) {
  const std::size_t after = before + 1;
  const double x0 = series.XValue(before);
  const double x1 = series.XValue(after);
  // Two points at the same X would divide by zero; the value of the earlier one is used then.
  const double share = x1 > x0 ? std::clamp((x - x0) / (x1 - x0), 0.0, 1.0) : 0.0;
  const auto at = [share](double from, double to) { return from + share * (to - from); };
  double low = at(series.YValue(before), series.YValue(after));
  double high = low;
  // The band's edges are interpolated like the line itself, and the result spans all three values,
  // whichever of them is the lowest.
  if (series.HasBand()) {
    for (const double edge : {at(series.LowValue(before), series.LowValue(after)),
                              at(series.HighValue(before), series.HighValue(after))}) {
      low = std::min(low, edge);
      high = std::max(high, edge);
    }
  }
  return {low, high};
}

// Both indices are included, hence the 1 added to the end. The range must not be empty, since the
// results of minmax_element are dereferenced; YRange checks this first.
std::pair<double, double> MinMax(const std::vector<double>& values, std::size_t first, std::size_t last) {
  const auto begin = values.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = values.begin() + static_cast<std::ptrdiff_t>(last) + 1;
  const auto [low, high] = std::minmax_element(begin, end);
  return {*low, *high};
}

}  // namespace

// The colour changes with each n and the line pattern only after all eight colours: n = 9 gets the
// second colour, dashed. After 32 styles the sequence repeats.
SeriesStyle DistinctStyle(std::size_t n) {
  // Okabe and Ito's colours (as 0x00BBGGRR), the strongest against white
  // first: blue, vermillion, bluish green, reddish purple, orange, sky blue,
  // black, yellow.
  static constexpr gui::Color kColors[] = {0xB27200, 0x005ED5, 0x739E00, 0xA779CC,
                                           0x009FE6, 0xE9B456, 0x000000, 0x42E4F0};
  static constexpr LineStyle kLines[] = {LineStyle::Solid, LineStyle::Dash, LineStyle::Dot,
                                         LineStyle::DashDot};
  constexpr std::size_t kColorCount = std::size(kColors);
  SeriesStyle style;
  style.color = kColors[n % kColorCount];
  style.line = kLines[(n / kColorCount) % std::size(kLines)];
  return style;
}

// --- Axis --------------------------------------------------------------------

void Axis::SetMinimum(double value) {
  // This leaves automatic_ alone, so an automatic axis stores the value but VisibleRange does not
  // use it.
  minimum_ = value;
  chart_->Changed();
}

void Axis::SetMaximum(double value) {
  maximum_ = value;
  chart_->Changed();
}

void Axis::SetMinMax(double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  // Unlike the setters of a single end, this also fixes the axis, and both ends are in place
  // before the one call of Changed.
  automatic_ = false;
  chart_->Changed();
}

void Axis::SetIncrement(double value) {
  increment_ = value;
  chart_->Changed();
}

void Axis::SetMargin(double share) {
  // Negative and NaN shares become 0, which means no margin.
  margin_ = share > 0.0 ? share : 0.0;
  chart_->Changed();
}

void Axis::SetAutomatic(bool automatic) {
  automatic_ = automatic;
  chart_->Changed();
}

void Axis::SetTitle(const std::string& title) {
  title_ = title;
  chart_->Changed();
}

// Moves both ends by the same offset, so the width stays, and leaves the axis fixed. With
// check_limits it moves only while points on the current page lie beyond the edge it heads for.
void Axis::Scroll(double offset, bool check_limits) {
  // An automatic axis scrolls from the range it shows at this moment.
  const auto [low, high] = VisibleRange();
  if (check_limits) {
    bool any = false;
    double smallest = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < chart_->SeriesCount(); ++i) {
      const LineSeries& series = chart_->SeriesAt(i);
      const auto [first, last] = chart_->PagePoints(i);
      // A series without points on the page has last below first, possibly -1, so it must be
      // skipped before the casts to an unsigned type.
      if (!series.Visible() || first > last) continue;
      const auto from = static_cast<std::size_t>(first);
      const auto to = static_cast<std::size_t>(last);
      // X values ascend with the index.
      Include(
          any, smallest, largest,
          horizontal_ ? std::make_pair(series.XValue(from), series.XValue(to)) : series.ValueRange(from, to));
    }
    if (!any) return;  // no points on the page: nothing lies outside
    // Only the state before the move counts: with 0..10 in view, points up to 12 and an offset of
    // 5, the view becomes 5..15, past the last point. The next such call does nothing.
    const bool apply = (offset < 0.0 && smallest < low) || (offset > 0.0 && largest > high);
    if (!apply) return;
  }
  minimum_ = low + offset;
  maximum_ = high + offset;
  automatic_ = false;
  chart_->Changed();
}

// The left range depends on the bottom one and never the reverse, so the two axes cannot call each
// other without end.
std::pair<double, double> Axis::VisibleRange() const {
  if (!automatic_) return {minimum_, maximum_};
  if (horizontal_) return chart_->AutomaticBottomRange();
  // The values of the points that the bottom axis shows, so that whatever lies
  // in view is drawn inside the plot.
  const std::pair<double, double> bottom = chart_->ViewedBottomRange();
  return chart_->AutomaticLeftRange(chart_->InView(bottom.first, bottom.second), bottom);
}

// --- LineSeries ----------------------------------------------------------------

void LineSeries::SetKind(SeriesKind kind, bool band) {
  // Changing the kind or the band under existing points would leave the X, low and high arrays
  // with a different length from the Y array.
  if (Count() != 0) throw std::logic_error("LineSeries::SetKind: the series holds points");
  kind_ = kind;
  band_ = band;
  // The generation rises when the kind is set or the points are replaced or cleared; appending a
  // point leaves it as it is.
  ++generation_;
  chart_->Changed();
}

// Common end of the appending methods, called once every array has its new element. The callback
// for the point runs before the general one, so both find the series complete.
std::size_t LineSeries::Added() {
  const std::size_t index = y_.size() - 1;
  if (chart_->on_point_added) chart_->on_point_added(index_, index);
  chart_->Changed();
  return index;
}

std::size_t LineSeries::Add(double y) {
  if (kind_ != SeriesKind::Indexed || band_) throw std::logic_error("LineSeries::Add: not an indexed series");
  y_.push_back(y);
  return Added();
}

std::size_t LineSeries::Add(double y, double low, double high) {
  if (kind_ != SeriesKind::Indexed || !band_) {
    throw std::logic_error("LineSeries::Add: not an indexed series with a band");
  }
  y_.push_back(y);
  low_.push_back(low);
  high_.push_back(high);
  return Added();
}

std::size_t LineSeries::AddXY(double x, double y) {
  if (kind_ != SeriesKind::Timed || band_) throw std::logic_error("LineSeries::AddXY: not a timed series");
  // Equal X values are allowed. The searches by X need ascending order, which a NaN would break.
  // Checking before the first push_back leaves the arrays of equal length when this throws.
  if (!std::isfinite(x) || (!x_.empty() && x < x_.back())) {
    throw std::invalid_argument("LineSeries::AddXY: X below the last point's");
  }
  x_.push_back(x);
  y_.push_back(y);
  return Added();
}

std::size_t LineSeries::AddXY(double x, double y, double low, double high) {
  if (kind_ != SeriesKind::Timed || !band_) {
    throw std::logic_error("LineSeries::AddXY: not a timed series with a band");
  }
  if (!std::isfinite(x) || (!x_.empty() && x < x_.back())) {
    throw std::invalid_argument("LineSeries::AddXY: X below the last point's");
  }
  x_.push_back(x);
  y_.push_back(y);
  low_.push_back(low);
  high_.push_back(high);
  return Added();
}

// Replaces all points at once. Every check comes before the first move, so a rejected set leaves
// the old points untouched. Changed runs once, and on_point_added not at all.
void LineSeries::Assign(SeriesPoints points) {
  const std::size_t count = points.y.size();
  if (kind_ == SeriesKind::Timed) {
    if (points.x.size() != count) throw std::invalid_argument("LineSeries::Assign: one X per point");
    const bool finite =
        std::all_of(points.x.begin(), points.x.end(), [](double x) { return std::isfinite(x); });
    // The finite test is needed beside the sort test, because comparisons with NaN are false and
    // is_sorted could miss one.
    if (!finite || !std::is_sorted(points.x.begin(), points.x.end())) {
      throw std::invalid_argument("LineSeries::Assign: X must be finite and ascend");
    }
  } else if (!points.x.empty()) {
    throw std::invalid_argument("LineSeries::Assign: an indexed series takes no X");
  }
  const std::size_t band_size = band_ ? count : 0;
  if (points.low.size() != band_size || points.high.size() != band_size) {
    throw std::invalid_argument("LineSeries::Assign: a low and a high per point of a band, none without");
  }
  x_ = std::move(points.x);
  y_ = std::move(points.y);
  low_ = std::move(points.low);
  high_ = std::move(points.high);
  ++generation_;
  chart_->Changed();
}

void LineSeries::Clear() {
  x_.clear();
  y_.clear();
  low_.clear();
  high_.clear();
  ++generation_;
  chart_->Changed();
}

// A timed series throws for an index out of range; an indexed one converts any index without a
// check.
double LineSeries::XValue(std::size_t index) const {
  if (kind_ == SeriesKind::Timed) return x_.at(index);
  return static_cast<double>(index);
}

double LineSeries::LowValue(std::size_t index) const {
  if (!band_) throw std::logic_error("LineSeries::LowValue: the series has no band");
  return low_.at(index);
}

double LineSeries::HighValue(std::size_t index) const {
  if (!band_) throw std::logic_error("LineSeries::HighValue: the series has no band");
  return high_.at(index);
}

void LineSeries::SetStyle(const SeriesStyle& style) {
  style_ = style;
  chart_->Changed();
}

std::pair<double, double> LineSeries::YRange(std::size_t first, std::size_t last) const {
  if (first > last || last >= y_.size()) throw std::out_of_range("LineSeries::YRange: no such points");
  return MinMax(y_, first, last);
}

// The line's own values stay in the result, so a value outside its band still widens the range.
// YRange comes first because its check of the indices covers the band arrays too.
std::pair<double, double> LineSeries::ValueRange(std::size_t first, std::size_t last) const {
  auto [low, high] = YRange(first, last);
  if (band_) {
    low = std::min(low, MinMax(low_, first, last).first);
    high = std::max(high, MinMax(high_, first, last).second);
  }
  return {low, high};
}

// Returns the point count when no point qualifies. NaN also gives the count, here and in
// FirstAfter, so a span made from the two is empty.
std::size_t LineSeries::FirstAtOrAfter(double x) const {
  const std::size_t count = Count();
  if (std::isnan(x)) return count;
  if (kind_ == SeriesKind::Timed)
    return static_cast<std::size_t>(std::lower_bound(x_.begin(), x_.end(), x) - x_.begin());
  // X is the point's index.
  if (x <= 0.0) return 0;
  // The comparison is made in double before the cast, as converting a value too large for size_t
  // is undefined. With 5 points, 2.3 gives 3 and 4.1 gives 5.
  if (x > static_cast<double>(count) - 1.0) return count;
  return static_cast<std::size_t>(std::ceil(x));
}

// Strictly after: in an indexed series of 5 points, X = 2 gives 3. Paired with FirstAtOrAfter it
// makes a half-open range that includes points lying exactly on either edge.
std::size_t LineSeries::FirstAfter(double x) const {
  const std::size_t count = Count();
  if (std::isnan(x)) return count;
  if (kind_ == SeriesKind::Timed)
    return static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin());
  if (x < 0.0) return 0;
  if (x >= static_cast<double>(count) - 1.0) return count;
  return static_cast<std::size_t>(std::floor(x)) + 1;
}

// --- Chart -------------------------------------------------------------------

Chart::Chart() : left_(*this, false), bottom_(*this, true) {
  // One series exists from the start, with index 0; AddSeries adds to it.
  series_.push_back(std::unique_ptr<LineSeries>(new LineSeries(*this, 0)));
}

Chart::~Chart() = default;

// The index handed to the series is its position in the list. The chart holds series by pointer,
// so the returned reference stays valid when the list grows. Kind and band are set directly, which
// needs no more than one call of Changed.
LineSeries& Chart::AddSeries(SeriesKind kind, bool band) {
  series_.push_back(std::unique_ptr<LineSeries>(new LineSeries(*this, series_.size())));
  LineSeries& series = *series_.back();
  series.kind_ = kind;
  series.band_ = band;
  Changed();
  return series;
}

void Chart::SetTitle(const std::string& title) {
  title_ = title;
  Changed();
}

void Chart::SetMaxPointsPerPage(int points) {
  // Zero means no paging; negative numbers are treated the same.
  max_points_per_page_ = std::max(points, 0);
  Changed();
}

// Pages count from 1. With 150 points and 100 a page, page 2 gives 100..149 and page 3 gives
// 200..149. A last below first means no points, which callers must test before using the indices.
std::pair<std::ptrdiff_t, std::ptrdiff_t> Chart::PagePoints(std::size_t series) const {
  const auto count = static_cast<std::ptrdiff_t>(SeriesAt(series).Count());
  if (max_points_per_page_ <= 0) return {0, count - 1};
  const std::ptrdiff_t per_page = max_points_per_page_;
  const std::ptrdiff_t first = (page_ - 1) * per_page;
  const std::ptrdiff_t last = std::min(count, first + per_page) - 1;
  return {first, last};
}

std::pair<double, double> Chart::ViewedBottomRange() const {
  auto [low, high] = bottom_.VisibleRange();
  // A fixed axis may hold its limits in descending order, but the searches for points need them
  // ascending.
  if (high < low) std::swap(low, high);
  return {low, high};
}

// Hidden series are counted here too, unlike in InView.
std::pair<std::ptrdiff_t, std::ptrdiff_t> Chart::PointsInView(std::size_t series) const {
  const LineSeries& line = SeriesAt(series);
  const auto [low, high] = ViewedBottomRange();
  const PointSpan span = SpanIn(line, low, high);
  return {span.first, span.last};
}

// The result has one entry per series, in the same order; a hidden series keeps an empty span, so
// indices still match.
std::vector<PointSpan> Chart::InView(double low, double high) const {
  std::vector<PointSpan> spans(series_.size());
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (series_[i]->Visible()) spans[i] = SpanIn(*series_[i], low, high);
  }
  return spans;
}

// The first and last points of a page suffice, as X ascends. A single point at 5 gives 4..6, and a
// margin of 0.1 makes that 3.8..6.2. Without visible points the range is 0..1.
std::pair<double, double> Chart::AutomaticBottomRange() const {
  bool any = false;
  double smallest = 0.0;
  double largest = 0.0;
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const LineSeries& series = *series_[i];
    const auto [first, last] = PagePoints(i);
    if (!series.Visible() || first > last) continue;
    Include(any, smallest, largest,
            {series.XValue(static_cast<std::size_t>(first)), series.XValue(static_cast<std::size_t>(last))});
  }
  if (!any) return {0.0, 1.0};
  return WithMargin(Widened(smallest, largest), bottom_.margin_);
}

// Takes spans already found for the given bottom range, so in_view must have an entry for every
// series and bottom must ascend.
std::pair<double, double> Chart::AutomaticLeftRange(const std::vector<PointSpan>& in_view,
                                                    std::pair<double, double> bottom) const {
  bool any = false;
  double smallest = 0.0;
  double largest = 0.0;
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const LineSeries& series = *series_[i];
    const PointSpan& span = in_view[i];
    if (!span.Empty()) {
      Include(any, smallest, largest,
              series.ValueRange(static_cast<std::size_t>(span.first), static_cast<std::size_t>(span.last)));
    }
    // Crossings count only when a margin is set; otherwise the range follows the points in view
    // alone.
    if (left_.margin_ <= 0.0 || !series.Visible()) continue;
    // Where the line and its band run on from an edge to a point beyond it.
    const std::size_t count = series.Count();
    // A first index between 0 and the count means that points lie on both sides of the left edge.
    // With (2, 0) and (3, 10) and an edge at 2.5, the value 5 is taken in.
    const std::size_t first = series.FirstAtOrAfter(bottom.first);
    if (first > 0 && first < count)
      Include(any, smallest, largest, CrossingRange(series, first - 1, bottom.first));
    const std::size_t end = series.FirstAfter(bottom.second);
    if (end > 0 && end < count)
      Include(any, smallest, largest, CrossingRange(series, end - 1, bottom.second));
  }
  if (!any) return {0.0, 1.0};
  return WithMargin(Widened(smallest, largest), left_.margin_);
}

// Finds the bottom range and the spans in view once and uses them for both the left range and the
// count. An automatic left range is therefore computed directly and not through VisibleRange,
// which would search again.
DrawingPlan Chart::Plan() const {
  DrawingPlan plan;
  const auto [low, high] = ViewedBottomRange();
  const std::vector<PointSpan> in_view = InView(low, high);
  plan.x = AsDrawn({low, high});
  plan.y = AsDrawn(left_.automatic_ ? AutomaticLeftRange(in_view, {low, high})
                                    : std::make_pair(left_.minimum_, left_.maximum_));
  plan.spans.resize(series_.size());
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (!series_[i]->Visible()) continue;
    // The drawn span may take in a neighbour beyond each edge, while points_in_view counts only
    // points inside the range.
    plan.spans[i] = DrawnSpan(*series_[i], plan.x.first, plan.x.second);
    plan.points_in_view += in_view[i].Size();
  }
  return plan;
}

// Takes the corners in axis values. A drag towards lower X resets the view, whatever its Y;
// otherwise the order of the Y values does not matter. The axis fields are set directly, so
// Changed runs once, after both axes are done.
void Chart::ZoomDrag(double x0, double y0, double x1, double y1) {
  if (x1 < x0) {
    Unzoom();
    return;
  }
  if (x1 == x0 || y1 == y0) return;  // a rectangle without area: nothing to zoom to
  bottom_.minimum_ = x0;
  bottom_.maximum_ = x1;
  bottom_.automatic_ = false;
  left_.minimum_ = std::min(y0, y1);
  left_.maximum_ = std::max(y0, y1);
  left_.automatic_ = false;
  Changed();
}

void Chart::Unzoom() {
  // The old limits stay stored but are not used while the axes are automatic.
  bottom_.automatic_ = true;
  left_.automatic_ = true;
  Changed();
}

void Chart::Pan(double dx, double dy) {
  // Both ranges are read before either axis changes. An automatic left range follows the bottom
  // one, so moving the bottom first would shift a different left range from the one shown.
  const auto [x_low, x_high] = bottom_.VisibleRange();
  const auto [y_low, y_high] = left_.VisibleRange();
  bottom_.minimum_ = x_low + dx;
  bottom_.maximum_ = x_high + dx;
  bottom_.automatic_ = false;
  left_.minimum_ = y_low + dy;
  left_.maximum_ = y_high + dy;
  left_.automatic_ = false;
  Changed();
}

void Chart::Zoom(double factor) {
  // Zero, negative, infinite and NaN factors are ignored, as the division below would give no
  // usable range.
  if (!(factor > 0.0) || !std::isfinite(factor)) return;
  const auto zoom = [factor](Axis& axis) {
    const auto [low, high] = axis.VisibleRange();
    // The middle stays where it is: a factor of 2 turns 0..100 into 25..75, and 0.5 turns it into
    // -50..150.
    const double middle = low + (high - low) / 2.0;
    const double half = (high - low) / 2.0 / factor;
    axis.minimum_ = middle - half;
    axis.maximum_ = middle + half;
    axis.automatic_ = false;
  };
  zoom(bottom_);
  zoom(left_);
  Changed();
}

void Chart::Apply(ViewKey key) {
  // One key press pans by this share of the range in view.
  constexpr double kPanStep = 0.1;
  // The step is taken from the current range, so it shrinks as the view is zoomed in: 5 units for
  // a view of 0..50. The range is worked out only for the keys that need it.
  const auto width = [this] {
    const auto [low, high] = bottom_.VisibleRange();
    return (high - low) * kPanStep;
  };
  const auto height = [this] {
    const auto [low, high] = left_.VisibleRange();
    return (high - low) * kPanStep;
  };
  switch (key) {
    case ViewKey::ZoomIn:
      Zoom(2.0);
      break;
    case ViewKey::ZoomOut:
      Zoom(0.5);
      break;
    case ViewKey::Unzoom:
      Unzoom();
      break;
    case ViewKey::PanLeft:
      Pan(-width(), 0.0);
      break;
    case ViewKey::PanRight:
      Pan(width(), 0.0);
      break;
    case ViewKey::PanUp:
      Pan(0.0, height());
      break;
    case ViewKey::PanDown:
      Pan(0.0, -height());
      break;
  }
}

// Puts the chart into words: the latest figure of each series shown, then both ranges in view. The
// caller's function writes the numbers, and the left axis title serves as the unit of the figures.
std::string Chart::Describe(const std::function<std::string(double)>& number) const {
  const auto with_unit = [](const std::string& text, const std::string& unit) {
    return unit.empty() ? text : text + " " + unit;
  };
  const auto latest = [&](const LineSeries& series) {
    // Needs at least one point, since the subtraction would wrap round at zero; both uses below
    // check the count first.
    const std::size_t last = series.Count() - 1;
    return with_unit(number(series.YValue(last)), left_.Title()) + " at " + number(series.XValue(last));
  };
  std::string text;
  // A lone series is described even when it is hidden; among several, hidden and empty ones are
  // left out.
  if (series_.size() == 1) {
    const LineSeries& series = Series();
    if (series.Count() == 0) {
      text = "No points yet.";
    } else {
      if (!series.Title().empty()) text = series.Title() + ": ";
      text += (text.empty() ? "Latest " : "latest ") + latest(series) + ".";
    }
  } else {
    std::string figures;
    for (const auto& series : series_) {
      if (!series->Visible() || series->Count() == 0) continue;
      // A series without a title is named by its index plus one, so index 0 reads "Series 1".
      const std::string name =
          series->Title().empty() ? "Series " + std::to_string(series->Index() + 1) : series->Title();
      figures += (figures.empty() ? "" : ", ") + name + " latest " + latest(*series);
    }
    if (figures.empty()) {
      text = "No points yet.";
    } else {
      text = (title_.empty() ? "" : title_ + ": ") + figures + ".";
    }
  }
  const auto range = [&number](const Axis& axis) {
    const auto [low, high] = axis.VisibleRange();
    const std::string span = number(low) + " to " + number(high);
    return axis.Title().empty() ? span : axis.Title() + " " + span;
  };
  return text + " In view: " + range(bottom_) + ", " + range(left_) + ".";
}

// Runs the callback directly, within the call that made the change, and does so even if a setter
// stored the value it already had.
void Chart::Changed() {
  if (on_changed) on_changed();
}

}  // namespace tarvo::chart
