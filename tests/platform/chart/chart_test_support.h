// What the chart tests shared by the backends (chart_mouse_test.cpp) need
// from the backend under test. Each backend's tests define these:
// chart_test_support_qt.cpp and chart_test_support_win32.cpp.
#pragma once

#include <memory>
#include <utility>

#include "platform/chart/chart_view.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"

namespace tarvo::chart::testing {

// The application shared by tests that do not end its loop.
gui::Application& SharedTestApplication();

struct Pixel {
  int x = 0;
  int y = 0;
};

// The mouse on a chart view as the backend delivers it, in the pixels of the
// view's latest drawing.
class MouseOnChart {
 public:
  virtual ~MouseOnChart() = default;
  // The size of the plotting area in the latest drawing.
  virtual int PlotWidth() const = 0;
  virtual int PlotHeight() const = 0;
  // Where the data point (x, y) is drawn.
  virtual Pixel At(double x, double y) const = 0;
  // A press at `from`, a move halfway, a move to `to` and a release there;
  // then the view is drawn again.
  virtual void Drag(MouseButton button, Pixel from, Pixel to) = 0;
  // The bottom axis's range in the latest drawing.
  virtual std::pair<double, double> BottomRangeDrawn() const = 0;
};

// Draws the view, showing its form where the backend draws only what is seen.
std::unique_ptr<MouseOnChart> DrawnWithMouse(gui::Form& form, ChartView& view);

}  // namespace tarvo::chart::testing
