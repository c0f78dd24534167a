// The chart view's native on the recording backend (recording_backend.h), for
// the tests of the view's own rules (chart_view.h): it records every call,
// draws on request as a backend does (it takes the points for the drawing and
// keeps the axes' ranges as drawn), maps pixels to data by that drawing, and
// lets tests play the mouse and the keyboard as a backend reports them.
//
//   ChartView view(form);
//   view.Repaint();  // drawn: the pixels now map to the axes' ranges
//   UserDrag(view, MouseButton::Left, PixelOf(view, 10, 800), PixelOf(view, 30, 200));
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "platform/chart/chart_native.h"
#include "platform/chart/chart_view.h"
#include "tests/fakes/recording_backend.h"

namespace tarvo::chart::recording {

// What a drawing showed: the plotting area is the whole view, (0, 0) its top
// left corner, X growing to the right and Y upwards.
struct Drawing {
  int width = 0;
  int height = 0;
  double x_low = 0.0, x_high = 1.0;
  double y_low = 0.0, y_high = 1.0;
  // The first series' points to draw (DrawingPlan::spans): those in view and
  // a neighbour on each side.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> points{0, -1};
};

class RecordedChart : public gui::recording::Recorded, public NativeChart {
 public:
  RecordedChart(gui::Container& parent, ChartView& view);

  // Records "ModelChanged", "PointAdded" (series, index), "StyleChanged",
  // "RepaintNow", "ShowZoomRectangle" (corners), "HideZoomRectangle";
  // RepaintNow draws at once when the chart is drawable, and so does Draw.
  void ModelChanged() override;
  void PointAdded(std::size_t series, std::size_t index) override;
  void StyleChanged() override;
  void RepaintNow() override;
  // Shown within its window and not empty.
  bool Drawable() const override;
  std::pair<double, double> ToData(int x, int y) const override;
  void ShowZoomRectangle(int x0, int y0, int x1, int y1) override;
  void HideZoomRectangle() override;

  // A drawing now, as the backend's painting makes one (recorded as "Draw").
  void Draw();
  const std::optional<Drawing>& LastDrawing() const { return drawing_; }
  // The zoom rectangle shown, if any: its corners as given (x0, y0, x1, y1).
  const std::optional<std::array<int, 4>>& ZoomRectangle() const { return zoom_; }
  ChartView& View() const { return view_; }

 private:
  ChartView& view_;
  std::optional<Drawing> drawing_;
  std::optional<std::array<int, 4>> zoom_;
};

RecordedChart& Of(const ChartView& view);

struct Pixel {
  int x = 0;
  int y = 0;
};

// The pixel nearest to the data point (x, y) by the last drawing.
Pixel PixelOf(const ChartView& view, double x, double y);

// The mouse and the keyboard, as a backend reports them.
void UserPress(ChartView& view, MouseButton button, Pixel at);
void UserMove(ChartView& view, Pixel to);
void UserRelease(ChartView& view, MouseButton button, Pixel at);
// A press at `from`, a move halfway, a move to `to` and a release there.
void UserDrag(ChartView& view, MouseButton button, Pixel from, Pixel to);
void UserKey(ChartView& view, ViewKey key);

}  // namespace tarvo::chart::recording
