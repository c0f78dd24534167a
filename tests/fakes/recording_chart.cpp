// The chart view's native on the recording backend (see recording_chart.h).
#include "tests/fakes/recording_chart.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tarvo::chart::recording {

namespace {

using gui::recording::Text;

// The cast gives null when the container's native is not a Recorded, and the base class takes a
// null parent as a window's.
gui::recording::Recorded* ParentOf(gui::Container& parent) {
  return dynamic_cast<gui::recording::Recorded*>(parent.Native());
}

}  // namespace

RecordedChart::RecordedChart(gui::Container& parent, ChartView& view)
    : Recorded("Chart", view, ParentOf(parent)), view_(view) {}

void RecordedChart::ModelChanged() { Record("ModelChanged"); }

void RecordedChart::PointAdded(std::size_t series, std::size_t index) {
  Record("PointAdded", {std::to_string(series), std::to_string(index)});
}

void RecordedChart::StyleChanged() { Record("StyleChanged"); }

// The call is recorded even when nothing can be drawn, so a "RepaintNow" with no "Draw" after it
// tells a test that the chart was not drawable.
void RecordedChart::RepaintNow() {
  Record("RepaintNow");
  if (Drawable()) Draw();
}

bool RecordedChart::Drawable() const {
  return Exists() && VisibleInWindow() && Geometry().width > 0 && Geometry().height > 0;
}

// Maps by the last drawing, not by the present geometry, so a resize changes nothing here until
// the next Draw. With a 200 by 100 drawing of X 0..10 and Y 0..50, pixel (50, 25) gives (2.5,
// 37.5). Before any drawing both ranges are 0..1 and the sizes count as 1, which avoids dividing
// by zero.
std::pair<double, double> RecordedChart::ToData(int x, int y) const {
  const Drawing drawn = drawing_.value_or(Drawing{});
  const double width = std::max(drawn.width, 1);
  const double height = std::max(drawn.height, 1);
  return {drawn.x_low + x * (drawn.x_high - drawn.x_low) / width,
          drawn.y_low + (height - y) * (drawn.y_high - drawn.y_low) / height};
}

void RecordedChart::ShowZoomRectangle(int x0, int y0, int x1, int y1) {
  Record("ShowZoomRectangle", {Text(x0), Text(y0), Text(x1), Text(y1)});
  zoom_ = std::array<int, 4>{x0, y0, x1, y1};
}

void RecordedChart::HideZoomRectangle() {
  Record("HideZoomRectangle");
  zoom_.reset();
}

// Does not check Drawable itself; RepaintNow does that before calling.
void RecordedChart::Draw() {
  Record("Draw");
  Drawing drawn;
  drawn.width = Geometry().width;
  drawn.height = Geometry().height;
  // The plan of the drawing, as a backend takes it: the ranges as drawn and
  // the points to draw.
  const DrawingPlan& plan = view_.PlanDrawing();
  std::tie(drawn.x_low, drawn.x_high) = plan.x;
  std::tie(drawn.y_low, drawn.y_high) = plan.y;
  // With no spans, points stays {0, -1}: a last before its first means no points.
  if (!plan.spans.empty()) drawn.points = {plan.spans.front().first, plan.spans.front().last};
  // Stored last, so ToData still answers by the previous drawing while the view plans this one.
  drawing_ = drawn;
}

RecordedChart& Of(const ChartView& view) {
  auto* chart = dynamic_cast<RecordedChart*>(view.Native());
  if (chart == nullptr) throw std::logic_error("the chart view has no recording native");
  return *chart;
}

// The inverse of ToData, rounded to whole pixels: in its example (2.5, 37.5) gives back (50, 25).
// Points outside the drawn ranges give pixels outside the view, and before any drawing the zero
// size makes every finite point (0, 0).
Pixel PixelOf(const ChartView& view, double x, double y) {
  const Drawing drawn = Of(view).LastDrawing().value_or(Drawing{});
  const double px = (x - drawn.x_low) / (drawn.x_high - drawn.x_low) * drawn.width;
  const double py = drawn.height - (y - drawn.y_low) / (drawn.y_high - drawn.y_low) * drawn.height;
  return {static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
}

// Goes straight to the view's handler and records nothing itself; a missing window throws before
// the view hears of it.
void UserPress(ChartView& view, MouseButton button, Pixel at) {
  Of(view).RequireWindow("press");
  view.MousePressed(button, at.x, at.y);
}

void UserMove(ChartView& view, Pixel to) {
  Of(view).RequireWindow("move");
  view.MouseMoved(to.x, to.y);
}

void UserRelease(ChartView& view, MouseButton button, Pixel at) {
  Of(view).RequireWindow("release");
  view.MouseReleased(button, at.x, at.y);
}

// Each step checks the window again, so a drag throws midway if a handler makes the window go. The
// halfway pixel is in whole numbers: from x 10 to 31 it is 20.
void UserDrag(ChartView& view, MouseButton button, Pixel from, Pixel to) {
  UserPress(view, button, from);
  UserMove(view, Pixel{(from.x + to.x) / 2, (from.y + to.y) / 2});
  UserMove(view, to);
  UserRelease(view, button, to);
}

void UserKey(ChartView& view, ViewKey key) {
  Of(view).RequireWindow("key");
  view.KeyPressed(key);
}

}  // namespace tarvo::chart::recording

namespace tarvo::chart {

std::unique_ptr<NativeChart> MakeNativeChart(gui::Container& parent, ChartView& owner) {
  return std::make_unique<recording::RecordedChart>(parent, owner);
}

}  // namespace tarvo::chart
