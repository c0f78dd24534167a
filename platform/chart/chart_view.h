// The control that draws a chart model: with QCustomPlot (chart_view_qt.cpp)
// or, on Windows, with GDI (chart_view_win32.cpp). Either draws what the
// model's plan of a drawing says (Chart::Plan): the axes' ranges as drawn and
// only the points in view of each series, so its cost does not grow with the
// points held.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/chart_model.h"
#include "platform/gui/color.h"
#include "platform/gui/controls.h"

namespace tarvo::chart {

struct ChartStyle {
  gui::Color background = gui::clWhite;
  gui::Color series_color = gui::clRed;  // of every series without a colour of its own
  gui::Color axis_title_color = gui::clBlue;
  const char* axis_title_font = "Arial";
  int axis_title_pixel_height = 11;
  gui::Color tick_color = gui::clBlack;
  bool legend = false;
  // The legend in rows under the plotting area, as many entries side by side
  // as fit (LegendBelow), instead of a column beside it: for many series.
  bool legend_below = false;
  // The axes' labels as the program writes figures for people (GroupedLabel
  // of axis_ticks.h, in the user's settings, text::CurrentFormatSettings):
  // "3,750" where plain labels read "3750".
  bool grouped_labels = false;
};

// A legend under the plotting area: `entries` entries of at most
// `entry_width` pixels in `width` pixels take as many columns as fit (at
// least one, at most the entries), filled row by row.
struct LegendGrid {
  int columns = 1;
  int rows = 0;
};
LegendGrid LegendBelow(int entries, int entry_width, int width);

// A series' style as drawn, in plain colours (0x00BBGGRR).
struct SeriesLook {
  gui::Color line = gui::clRed;
  gui::Color band = gui::clWhite;
  LineStyle line_style = LineStyle::Solid;
  int width = 1;
  bool band_shown = false;  // the series has a band and shows it

  bool operator==(const SeriesLook&) const = default;
};

// A band without a colour of its own: this share of the line's colour, the
// rest the background's.
inline constexpr double kBandShare = 0.3;

// `share` of colour `a` and the rest of `b`, channel by channel (plain colours).
gui::Color Blend(gui::Color a, gui::Color b, double share);

// A linear map of data to pixels: pixel = offset + scale * value.
struct PixelMap {
  double offset = 0.0;
  double scale = 1.0;
  double operator()(double value) const { return offset + scale * value; }
};

// One pixel column of a band: the band's top and bottom there, in pixels
// (top <= bottom).
struct BandColumn {
  int column = 0;
  double top = 0.0;
  double bottom = 0.0;
  bool operator==(const BandColumn&) const = default;
};

// A series' band over the points of `span`, as pixel columns from the first
// point to the last, within first..last: at each column (its middle is its
// whole coordinate, as a point's pixel is its rounded one) the band
// interpolated between the points on either side, widened to the lows and
// highs of every point within half a pixel, so that a band of many points
// per pixel keeps its spikes. Cost: the points in the span and the columns.
// `columns` is cleared first; nothing for a series without a band or a span
// of fewer than two points.
void BandColumns(const LineSeries& series, PointSpan span, PixelMap x, PixelMap y, int first, int last,
                 std::vector<BandColumn>& columns);

class NativeChart;

enum class MouseButton { Left, Right, Other };

// The model is the one source of truth: a left drag (a zoom rectangle) zooms
// or unzooms through the model, a right drag pans it, and nothing else moves
// the view. Changes of the model repaint on the next pass of the event loop,
// several changes in one repaint; a hidden chart does not repaint until it is
// shown. The bottom axis's increment is the smallest label step: where labels
// would collide, every 2nd, 5th, 10th, ... step is labelled (axis_ticks.h).
//
// The chart takes the focus by Tab or a click and shows it with a focus
// frame. With the focus, + (or =) zooms in, - zooms out, 0 or Home unzooms
// and the arrow keys pan (ViewKey); other keys go on to the window. To
// assistive technology it is a chart whose description (Chart::Describe) is
// brought up to date with every drawing.
class ChartView : public gui::Container {
 public:
  explicit ChartView(gui::Container& parent);
  ~ChartView() override;

  Chart& Model() { return model_; }
  const Chart& Model() const { return model_; }
  LineSeries& Series() { return model_.Series(); }
  Axis& LeftAxis() { return model_.LeftAxis(); }
  Axis& BottomAxis() { return model_.BottomAxis(); }

  void SetStyle(const ChartStyle& style);
  const ChartStyle& Style() const { return style_; }
  // Draw now (normally the view repaints on the next pass of the event loop).
  // A chart that cannot be seen (hidden, or without room) draws nothing; it
  // draws its latest state when it is shown again.
  void Repaint();
  // Whether the chart would be seen once its window is: visible and not empty.
  bool Drawable() const;
  // How many points lay in view at the last repaint, over the visible series
  // (for tests and the benchmark).
  std::size_t PointsDrawn() const { return plan_.points_in_view; }

  // --- For the backends ------------------------------------------------------
  // The mouse on the chart, in pixels of the chart's area.
  void MousePressed(MouseButton button, int x, int y);
  void MouseMoved(int x, int y);
  void MouseReleased(MouseButton button, int x, int y);
  // A key of the chart's keyboard, pressed while the chart has the focus.
  void KeyPressed(ViewKey key);
  // What a drawing shows (Chart::Plan), worked out once at its start and kept
  // until the next; PointsDrawn counts its points in view. The accessible
  // description follows the drawing.
  const DrawingPlan& PlanDrawing();
  const DrawingPlan& Plan() const { return plan_; }
  // How a series is drawn: its style with the view's colours filled in.
  // `plain` turns a colour of the class library (a system colour, say) into a
  // plain one, as the backend shows it.
  SeriesLook LookOf(std::size_t series, const std::function<gui::Color(gui::Color)>& plain) const;

 private:
  NativeChart& NativeView() const;

  NativeChart* native_ = nullptr;  // the native control's chart side
  Chart model_;
  ChartStyle style_;
  DrawingPlan plan_;
  enum class Drag { None, Zoom, Pan } drag_ = Drag::None;
  int drag_x0_ = 0, drag_y0_ = 0;  // where the drag started (zoom) or was last (pan)
};

}  // namespace tarvo::chart
