// The program's window in outline, for the layout's tests on the recording
// backend (rules/layout_rules_test.cpp) and on the system's
// (layout_qt_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include "platform/gui/controls.h"

namespace tarvo::gui::testing {

// Read-out and options at the top, the chart in the client area, three panels
// and the status bar at the bottom.
struct Window : Form {
  Label readout{*this};
  Panel options{*this};
  Panel chart{*this};
  Panel status{*this};
  Panel get_speed{*this};
  Panel via{*this};
  Panel log{*this};

  Window() {
    SetBounds(0, 0, 392, 558);
    readout.SetBounds(0, 0, 384, 21);
    readout.SetAutoSize(false);
    readout.SetAlign(Align::Top);
    options.SetBounds(0, 21, 384, 47);
    options.SetAlign(Align::Top);
    chart.SetBounds(0, 68, 384, 145);
    chart.SetAlign(Align::Client);
    // Made before the panels it sits under: the design top orders them.
    status.SetBounds(0, 507, 384, 24);
    status.SetAlign(Align::Bottom);
    get_speed.SetBounds(0, 213, 384, 230);
    get_speed.SetAlign(Align::Bottom);
    get_speed.SetVisible(false);
    via.SetBounds(0, 443, 384, 24);
    via.SetAlign(Align::Bottom);
    log.SetBounds(0, 467, 384, 40);
    log.SetAlign(Align::Bottom);
  }

  // The window's "Graph" switch: resize first, then show or hide.
  void ShowGraph(bool show) {
    int h = chart.Height();
    if (h <= 0) h = 200;
    SetHeight(Height() + (show ? 1 : -1) * (h + options.Height()));
    chart.SetVisible(show);
    options.SetVisible(show);
  }
};

// The control sits at the left edge at this top with this height and width in
// the model; expect_native(), run under the same trace, checks that its native
// control follows.
template <typename ExpectNative>
void ExpectPlacedAnd(const Control& control, int top, int height, int width, ExpectNative expect_native) {
  SCOPED_TRACE(::testing::Message() << "expected top " << top << ", height " << height);
  EXPECT_EQ(control.Left(), 0);
  EXPECT_EQ(control.Top(), top);
  EXPECT_EQ(control.Height(), height);
  EXPECT_EQ(control.Width(), width);
  expect_native();
}

}  // namespace tarvo::gui::testing
