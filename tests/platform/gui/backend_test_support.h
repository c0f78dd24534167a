// What the tests shared by the backends (timer_test.cpp, check_box_test.cpp)
// need from the backend under test. Each backend's tests define these:
// backend_test_support_qt.cpp and backend_test_support_win32.cpp.
#pragma once

#include <functional>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"

namespace tarvo::gui::testing {

// The application shared by tests that do not end its loop.
Application& SharedTestApplication();

// Runs the backend's event loop until `done` holds or a generous limit passes
// (the limit only keeps a broken build from hanging; nothing is timed).
// Returns whether `done` holds.
bool ProcessUntil(const std::function<bool()>& done, int limit_ms = 10000);

// A click on a button or check box as the user makes it on its native control.
void UserClickOn(const Control& control);

// Whether the native control of a check box shows it checked.
bool NativeChecked(const Control& control);

}  // namespace tarvo::gui::testing
