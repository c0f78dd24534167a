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
  return text::FloatToStr(static_cast<long double>(std::round(value * 100.0) / 100.0));
}

}  // namespace

ChartView::ChartView(gui::Container& parent) : gui::Container(&parent, MakeNativeChart(parent, *this)) {
  native_ = dynamic_cast<NativeChart*>(gui::Control::Native());
  model_.on_point_added = [this](std::size_t series, std::size_t index) {
    NativeView().PointAdded(series, index);
  };
  model_.on_changed = [this] { NativeView().ModelChanged(); };
  SetStyle(style_);
}

ChartView::~ChartView() {
  model_.on_changed = nullptr;
  model_.on_point_added = nullptr;
  if (gui::NativeControl* native = gui::Control::Native()) native->Release();  // no more calls into this view
}

NativeChart& ChartView::NativeView() const { return *native_; }

void ChartView::SetStyle(const ChartStyle& style) {
  style_ = style;
  NativeView().StyleChanged();
}

void ChartView::Repaint() { NativeView().RepaintNow(); }

bool ChartView::Drawable() const { return NativeView().Drawable(); }

const DrawingPlan& ChartView::PlanDrawing() {
  plan_ = model_.Plan();
  SetAccessibleDescription(model_.Describe(DescriptionNumber));
  return plan_;
}

SeriesLook ChartView::LookOf(std::size_t series, const std::function<gui::Color(gui::Color)>& plain) const {
  const LineSeries& line = model_.SeriesAt(series);
  const SeriesStyle& style = line.Style();
  SeriesLook look;
  look.line = plain(style.color.value_or(style_.series_color));
  look.band =
      style.band_color ? plain(*style.band_color) : Blend(look.line, plain(style_.background), kBandShare);
  look.line_style = style.line;
  look.width = std::max(style.width, 1);
  look.band_shown = line.HasBand() && style.band_shown;
  return look;
}

gui::Color Blend(gui::Color a, gui::Color b, double share) {
  gui::Color blended = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double from_a = static_cast<double>((a >> shift) & 0xFF);
    const double from_b = static_cast<double>((b >> shift) & 0xFF);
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
    const auto [x0, y0] = NativeView().ToData(drag_x0_, drag_y0_);
    const auto [x1, y1] = NativeView().ToData(x, y);
    drag_x0_ = x;
    drag_y0_ = y;
    gui::Guard([&] { model_.Pan(x0 - x1, y0 - y1); });
  }
}

void ChartView::MouseReleased(MouseButton button, int x, int y) {
  if (drag_ == Drag::Zoom && button == MouseButton::Left) {
    drag_ = Drag::None;
    NativeView().HideZoomRectangle();
    if (std::abs(x - drag_x0_) < kMinimumDrag && std::abs(y - drag_y0_) < kMinimumDrag) return;
    const auto [x0, y0] = NativeView().ToData(drag_x0_, drag_y0_);
    const auto [x1, y1] = NativeView().ToData(x, y);
    gui::Guard([&] { model_.ZoomDrag(x0, y0, x1, y1); });
  } else if (drag_ == Drag::Pan && button == MouseButton::Right) {
    drag_ = Drag::None;
  }
}

}  // namespace tarvo::chart
