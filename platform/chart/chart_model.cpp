#include "platform/chart/chart_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace tarvo::chart {

namespace {

// A range of zero width cannot be drawn; open it by one unit on each side.
std::pair<double, double> Widened(double low, double high) {
  if (low == high) return {low - 1.0, high + 1.0};
  return {low, high};
}

}  // namespace

// --- Axis --------------------------------------------------------------------

void Axis::SetMinimum(double value) {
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
  automatic_ = false;
  chart_->Changed();
}

void Axis::SetIncrement(double value) {
  increment_ = value;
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

void Axis::Scroll(double offset, bool check_limits) {
  // An automatic axis scrolls from the range it shows at this moment.
  const auto [low, high] = VisibleRange();
  if (check_limits) {
    const auto [first, last] = chart_->PagePoints();
    if (first > last) return;  // no points on the page: nothing lies outside
    double smallest = 0.0;
    double largest = 0.0;
    const LineSeries& series = chart_->Series();
    if (horizontal_) {
      // X values ascend with the index.
      smallest = series.XValue(static_cast<std::size_t>(first));
      largest = series.XValue(static_cast<std::size_t>(last));
    } else {
      std::tie(smallest, largest) =
          series.YRange(static_cast<std::size_t>(first), static_cast<std::size_t>(last));
    }
    const bool apply = (offset < 0.0 && smallest < low) || (offset > 0.0 && largest > high);
    if (!apply) return;
  }
  minimum_ = low + offset;
  maximum_ = high + offset;
  automatic_ = false;
  chart_->Changed();
}

std::pair<double, double> Axis::VisibleRange() const {
  if (!automatic_) return {minimum_, maximum_};
  const LineSeries& series = chart_->Series();
  if (horizontal_) {
    const auto [first, last] = chart_->PagePoints();
    if (first > last) return {0.0, 1.0};
    return Widened(series.XValue(static_cast<std::size_t>(first)),
                   series.XValue(static_cast<std::size_t>(last)));
  }
  // The values of the points that the bottom axis shows, so that whatever lies
  // in view is drawn inside the plot.
  const auto [first, last] = chart_->PointsInView();
  if (first > last) return {0.0, 1.0};
  const auto [low, high] = series.YRange(static_cast<std::size_t>(first), static_cast<std::size_t>(last));
  return Widened(low, high);
}

// --- LineSeries ----------------------------------------------------------------

std::size_t LineSeries::Add(double y) {
  y_.push_back(y);
  const std::size_t index = y_.size() - 1;
  if (chart_->on_point_added) chart_->on_point_added(index);
  chart_->Changed();
  return index;
}

void LineSeries::Clear() {
  y_.clear();
  chart_->Changed();
}

std::pair<double, double> LineSeries::YRange(std::size_t first, std::size_t last) const {
  if (first > last || last >= y_.size()) throw std::out_of_range("LineSeries::YRange: no such points");
  const auto begin = y_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = y_.begin() + static_cast<std::ptrdiff_t>(last) + 1;
  const auto [low, high] = std::minmax_element(begin, end);
  return {*low, *high};
}

// --- Chart -------------------------------------------------------------------

Chart::Chart() : series_(*this), left_(*this, false), bottom_(*this, true) {}

void Chart::SetTitle(const std::string& title) {
  title_ = title;
  Changed();
}

void Chart::SetMaxPointsPerPage(int points) {
  max_points_per_page_ = std::max(points, 0);
  Changed();
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> Chart::PagePoints() const {
  const auto count = static_cast<std::ptrdiff_t>(series_.Count());
  if (max_points_per_page_ <= 0) return {0, count - 1};
  const std::ptrdiff_t per_page = max_points_per_page_;
  const std::ptrdiff_t first = (page_ - 1) * per_page;
  const std::ptrdiff_t last = std::min(count, first + per_page) - 1;
  return {first, last};
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> Chart::PointsInView() const {
  const auto count = static_cast<std::ptrdiff_t>(series_.Count());
  if (count == 0) return {0, -1};
  auto [low, high] = bottom_.VisibleRange();
  if (high < low) std::swap(low, high);
  // X is the point's index.
  const double first = std::max(std::ceil(low), 0.0);
  const double last = std::min(std::floor(high), static_cast<double>(count - 1));
  if (!(first <= last)) return {0, -1};
  return {static_cast<std::ptrdiff_t>(first), static_cast<std::ptrdiff_t>(last)};
}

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
  bottom_.automatic_ = true;
  left_.automatic_ = true;
  Changed();
}

void Chart::Pan(double dx, double dy) {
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
  if (!(factor > 0.0) || !std::isfinite(factor)) return;
  const auto zoom = [factor](Axis& axis) {
    const auto [low, high] = axis.VisibleRange();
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

std::string Chart::Describe(const std::function<std::string(double)>& number) const {
  const auto with_unit = [](const std::string& text, const std::string& unit) {
    return unit.empty() ? text : text + " " + unit;
  };
  std::string text;
  if (series_.Count() == 0) {
    text = "No points yet.";
  } else {
    const std::size_t last = series_.Count() - 1;
    if (!series_.Title().empty()) text = series_.Title() + ": ";
    text += (text.empty() ? "Latest " : "latest ") + with_unit(number(series_.YValue(last)), left_.Title()) +
            " at " + number(series_.XValue(last)) + ".";
  }
  const auto range = [&number](const Axis& axis) {
    const auto [low, high] = axis.VisibleRange();
    const std::string span = number(low) + " to " + number(high);
    return axis.Title().empty() ? span : axis.Title() + " " + span;
  };
  return text + " In view: " + range(bottom_) + ", " + range(left_) + ".";
}

void Chart::Changed() {
  if (on_changed) on_changed();
}

}  // namespace tarvo::chart
