/*
 * Connects a chart model to the native control that draws it. The backend reports mouse and
 * keyboard input here; this becomes calls on the model, whose change callback asks the native
 * control for a repaint. When a drawing starts, the backend calls back for the plan, then for each
 * series' look and, where it shows a band, its pixel columns. The drag state carries a gesture
 * from press through moves to release.
 */
#include "platform/chart/chart_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/chart/chart_native.h"
#include "platform/gui/native.h"
#include "platform/text/format.h"

namespace tarvo::chart {

namespace {

// A drag shorter than this (in pixels, both ways) is a click and zooms nothing.
constexpr int kMinimumDrag = 3;

// Numbers in the chart's description: at most two decimals, in the user's
// format.
std::string DescriptionNumber(double value) {
  // Rounded as a number before formatting: 3.14159 becomes 314 hundredths, then 3.14.
  return text::FloatToStr(static_cast<long double>(std::round(value * 100.0) / 100.0));
}

}  // namespace

LegendGrid LegendBelow(int entries, int entry_width, int width) {
  LegendGrid grid;
  if (entries <= 0) return grid;
  // Whole entries only: 10 entries of 90 pixels in 400 give 4 columns and, rounded up, 3 rows.
  // Without a usable entry width all share one row.
  grid.columns = std::clamp(entry_width > 0 ? width / entry_width : entries, 1, entries);
  grid.rows = (entries + grid.columns - 1) / grid.columns;
  return grid;
}

// MakeNativeChart runs before this view's own members are constructed, so a backend's constructor
// may keep the reference but must not use the view yet.
ChartView::ChartView(gui::Container& parent) : gui::Container(&parent, MakeNativeChart(parent, *this)) {
  // A dynamic_cast because NativeControl is a virtual base, from which static_cast cannot go down.
  native_ = dynamic_cast<NativeChart*>(gui::Control::Native());
  model_.on_point_added = [this](std::size_t series, std::size_t index) {
    NativeView().PointAdded(series, index);
  };
  model_.on_changed = [this] { NativeView().ModelChanged(); };
  SetStyle(style_);
}

ChartView::~ChartView() {
  // Members, the model among them, are destroyed before the base class, so the links are cut in
  // both directions here while both ends still exist.
  model_.on_changed = nullptr;
  model_.on_point_added = nullptr;
  if (gui::NativeControl* native = gui::Control::Native()) native->Release();  // no more calls into this view
}

NativeChart& ChartView::NativeView() const { return *native_; }

void ChartView::SetStyle(const ChartStyle& style) {
  // Stored first, since the backend reads Style() while it handles StyleChanged.
  style_ = style;
  NativeView().StyleChanged();
}

void ChartView::Repaint() { NativeView().RepaintNow(); }

bool ChartView::Drawable() const { return NativeView().Drawable(); }

const DrawingPlan& ChartView::PlanDrawing() {
  // Callers get a reference to this member, so the next drawing overwrites what they hold.
  plan_ = model_.Plan();
  SetAccessibleDescription(model_.Describe(DescriptionNumber));
  return plan_;
}

SeriesLook ChartView::LookOf(std::size_t series, const std::function<gui::Color(gui::Color)>& plain) const {
  const LineSeries& line = model_.SeriesAt(series);
  const SeriesStyle& style = line.Style();
  SeriesLook look;
  look.line = plain(style.color.value_or(style_.series_color));
  // Blend works on channels, so the background must be made plain first; look.line already is.
  look.band =
      style.band_color ? plain(*style.band_color) : Blend(look.line, plain(style_.background), kBandShare);
  look.line_style = style.line;
  look.width = std::max(style.width, 1);
  look.band_shown = line.HasBand() && style.band_shown;
  return look;
}

void BandColumns(const LineSeries& series, PointSpan span, PixelMap x, PixelMap y, int first, int last,
                 std::vector<BandColumn>& columns) {
  columns.clear();
  if (!series.HasBand() || span.Size() < 2 || static_cast<std::size_t>(span.last) >= series.Count()) return;
  // The points in pixels: across, and the band's top and bottom.
  const std::size_t count = span.Size();
  // Kept between calls, so that repeated drawings reuse the memory.
  thread_local std::vector<double> xs, tops, bottoms;
  xs.resize(count);
  tops.resize(count);
  bottoms.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(span.first) + i;
    xs[i] = x(series.XValue(at));
    const double high = y(series.HighValue(at));
    const double low = y(series.LowValue(at));
    // Pixel rows usually grow downwards, which gives the high value the smaller coordinate;
    // sorting keeps top <= bottom for either direction of the map.
    tops[i] = std::min(high, low);
    bottoms[i] = std::max(high, low);
  }
  // The columns from the first point to the last (a pixel's middle is its
  // whole coordinate, as a point's pixel is its rounded one).
  const double leftmost = std::max(std::ceil(xs.front()), static_cast<double>(first));
  const double rightmost = std::min(std::floor(xs.back()), static_cast<double>(last));
  // Written as a negation so that NaN also ends here.
  if (!(leftmost <= rightmost)) return;
  const auto from = static_cast<int>(leftmost);
  const auto to = static_cast<int>(rightmost);
  columns.reserve(static_cast<std::size_t>(to - from) + 1);
  // The points `segment` and `segment + 1` enclose the column's middle; `next`
  // is the first point not left of the column.
  std::size_t segment = 0;
  std::size_t next = 0;
  for (int column = from; column <= to; ++column) {
    const double middle = column;
    while (segment + 2 < count && xs[segment + 1] < middle) ++segment;
    const double width = xs[segment + 1] - xs[segment];
    // Points with the same X would divide by zero. Between points at 10 and 14 with tops 50 and
    // 70, column 11 has share 0.25 and top 55.
    const double share = width > 0.0 ? std::clamp((middle - xs[segment]) / width, 0.0, 1.0) : 0.0;
    BandColumn band{column, tops[segment] + share * (tops[segment + 1] - tops[segment]),
                    bottoms[segment] + share * (bottoms[segment + 1] - bottoms[segment])};
    while (next < count && xs[next] < middle - 0.5) ++next;
    // The window is half open, so a point at 12.5 widens column 13 and not 12 as well.
    for (std::size_t i = next; i < count && xs[i] < middle + 0.5; ++i) {
      band.top = std::min(band.top, tops[i]);
      band.bottom = std::max(band.bottom, bottoms[i]);
    }
    columns.push_back(band);
  }
}

gui::Color Blend(gui::Color a, gui::Color b, double share) {
  gui::Color blended = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double from_a = static_cast<double>((a >> shift) & 0xFF);
    const double from_b = static_cast<double>((b >> shift) & 0xFF);
    // Values of 0 in a and 200 in b with share 0.3 give 140.
    const auto channel = static_cast<gui::Color>(std::lround(from_a * share + from_b * (1.0 - share)));
    blended |= std::min<gui::Color>(channel, 0xFF) << shift;
  }
  return blended;
}

void ChartView::KeyPressed(ViewKey key) {
  gui::Guard([&] { model_.Apply(key); });
}

void ChartView::MousePressed(MouseButton button, int x, int y) {
  if (button == MouseButton::Left) {
    drag_ = Drag::Zoom;
    NativeView().ShowZoomRectangle(x, y, x, y);
  } else if (button == MouseButton::Right) {
    drag_ = Drag::Pan;
  } else {
    // Other buttons leave a running drag and its start untouched.
    return;
  }
  drag_x0_ = x;
  drag_y0_ = y;
}

void ChartView::MouseMoved(int x, int y) {
  if (drag_ == Drag::Zoom) {
    NativeView().ShowZoomRectangle(drag_x0_, drag_y0_, x, y);
  } else if (drag_ == Drag::Pan) {
    // The content follows the mouse, so the range moves the other way.
    // Pairs rather than structured bindings, which clang 14 cannot capture.
    const std::pair<double, double> from = NativeView().ToData(drag_x0_, drag_y0_);
    const std::pair<double, double> to = NativeView().ToData(x, y);
    // The start moves along, so each call pans by the latest step only. Dragging from data X 10 to
    // 12 pans by -2.
    drag_x0_ = x;
    drag_y0_ = y;
    gui::Guard([&] { model_.Pan(from.first - to.first, from.second - to.second); });
  }
}

void ChartView::MouseReleased(MouseButton button, int x, int y) {
  if (drag_ == Drag::Zoom && button == MouseButton::Left) {
    drag_ = Drag::None;
    NativeView().HideZoomRectangle();
    // Both distances must be short: 2 by 40 pixels still counts as a drag.
    if (std::abs(x - drag_x0_) < kMinimumDrag && std::abs(y - drag_y0_) < kMinimumDrag) return;
    const std::pair<double, double> from = NativeView().ToData(drag_x0_, drag_y0_);
    const std::pair<double, double> to = NativeView().ToData(x, y);
    // The corners stay unsorted, because ZoomDrag reads a leftward drag as unzoom.
    gui::Guard([&] { model_.ZoomDrag(from.first, from.second, to.first, to.second); });
  } else if (drag_ == Drag::Pan && button == MouseButton::Right) {
    // Nothing is left to apply, as every move has already panned the model.
    drag_ = Drag::None;
  }
}

}  // namespace tarvo::chart
