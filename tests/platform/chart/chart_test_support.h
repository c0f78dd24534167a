// What the chart tests shared by the backends (chart_mouse_test.cpp) need
// from the backend under test. Each backend's tests define these:
// chart_test_support_qt.cpp and chart_test_support_win32.cpp. Below them,
// what both backends' view tests share: the view on a form, a model with bands
// and a dashed line, and the dashes counted along a row of pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// An axis's label as drawn: the value it stands at and its text.
struct AxisLabel {
  double value = 0.0;
  std::string text;
};
struct LabelsDrawn {
  std::vector<AxisLabel> bottom, left;
};
// Draws the view as DrawnWithMouse does and reads the labels of its axes.
LabelsDrawn DrawnLabels(gui::Form& form, ChartView& view);

// A chart view filling a form of 408 x 327, on the shared application.
class ChartOnFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedTestApplication();
    form = std::make_unique<gui::Form>();
    form->SetBounds(0, 0, 408, 327);
    view = std::make_unique<ChartView>(*form);
    view->SetAlign(gui::Align::Client);
  }
  void TearDown() override {
    view.reset();
    form.reset();
  }

  std::unique_ptr<gui::Form> form;
  std::unique_ptr<ChartView> view;
};

// Both axes from 0 to 100 and the view's own series hidden; a blue line at 50
// with its band from 30 to 70, a black dashed line at 85, a green line at 10
// with its band from 5 to 15 and a hidden red series whose band covers all.
inline void AddBandsAndADashedLine(ChartView& view) {
  view.BottomAxis().SetMinMax(0, 100);
  view.LeftAxis().SetMinMax(0, 100);
  SeriesStyle off;
  off.visible = false;
  view.Series().SetStyle(off);
  LineSeries& clock = view.Model().AddSeries(SeriesKind::Timed, true);
  SeriesStyle blue;
  blue.color = gui::clBlue;
  clock.SetStyle(blue);
  LineSeries& rate = view.Model().AddSeries(SeriesKind::Timed);
  SeriesStyle dashed;
  dashed.color = gui::clBlack;
  dashed.line = LineStyle::Dash;
  rate.SetStyle(dashed);
  // Ten points a unit, a few to a pixel, one of them far above the others;
  // and a hidden series whose band covers all.
  LineSeries& spiky = view.Model().AddSeries(SeriesKind::Timed, true);
  SeriesStyle green;
  green.color = 0x00FF00;
  spiky.SetStyle(green);
  LineSeries& hidden = view.Model().AddSeries(SeriesKind::Timed, true);
  SeriesStyle off_red = off;
  off_red.color = gui::clRed;
  hidden.SetStyle(off_red);
  for (int x = 0; x <= 100; ++x) {
    clock.AddXY(x, 50, 30, 70);
    rate.AddXY(x, 85);
    hidden.AddXY(x, 50, 0, 100);
  }
  for (int i = 0; i <= 1000; ++i) spiky.AddXY(i / 10.0, 10, 5, i == 502 ? 25 : 15);
}

// The black pixels along a row from `from` up to `to`, and how many runs
// (dashes) they make.
struct Dashes {
  int dark = 0;
  int runs = 0;
};

// black(x): whether the row's pixel at x is black.
template <typename IsBlack>
Dashes DashesAlong(int from, int to, IsBlack black) {
  Dashes dashes;
  bool in_dash = false;
  for (int x = from; x < to; ++x) {
    const bool dark = black(x);
    dashes.dark += dark;
    dashes.runs += dark && !in_dash;
    in_dash = dark;
  }
  return dashes;
}

}  // namespace tarvo::chart::testing
