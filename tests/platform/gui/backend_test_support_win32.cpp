// The shared tests' helpers on the Win32 backend.
#include <gtest/gtest.h>

#include "tests/platform/gui/backend_test_support.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::gui::testing {

// Each helper hands straight over to its Win32 counterpart, so the shared tests can drive this
// backend through the same four functions as the Qt one.
Application& SharedTestApplication() { return Win32TestApplication(); }

bool ProcessUntil(const std::function<bool()>& done, int limit_ms) {
  return ProcessMessagesUntil(done, limit_ms);
}

void UserClickOn(const Control& control) { UserClick(control); }

bool NativeChecked(const Control& control) { return IsChecked(control); }

}  // namespace tarvo::gui::testing
