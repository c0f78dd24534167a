// What the window tests shared by the backends need from the backend under
// test: the user's keys, clicks and closing as the window system delivers
// them. Each backend's tests define these: window_test_support_qt.cpp and
// window_test_support_win32.cpp.
#pragma once

#include <string>
#include <vector>

#include "platform/chart/chart_model.h"
#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"

namespace tarvo::testing {

// Shows `form` and waits until it is the active window, as it is once the
// user has brought it up.
void ShowActive(gui::Form& form);

// The key combination (as gui::Shortcut::Parse reads it: "Ctrl+K", "Esc")
// pressed and released on `control`, which takes the focus first (it must be
// shown, as one a user can reach); its window is the active one.
void UserPressesKeys(const gui::Control& control, const std::string& keys);

// The key of the chart's keyboard for `key` (+, -, Home, the arrows) pressed
// on the chart's own control, as it takes keys while it has the focus.
void UserPressesChartKey(const chart::ChartView& chart, chart::ViewKey key);

// The left axis's labels as the chart's control draws them now, bottom to
// top, those within its range only.
std::vector<std::string> LeftAxisLabelsDrawn(const chart::ChartView& chart);

// A click on the button's own control.
void UserClicks(const gui::Button& button);

// The window closed by the user through the window system (its close box).
void UserCloses(const gui::Form& form);

}  // namespace tarvo::testing
