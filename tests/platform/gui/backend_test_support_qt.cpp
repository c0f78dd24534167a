// The shared tests' helpers on the Qt backend.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "platform/gui/controls_qt.h"
#include "tests/platform/gui/backend_test_support.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui::testing {

// Forwards the application and the event loop to the Qt helpers, and reaches a control's native
// side through its widget, which must be a QAbstractButton.
Application& SharedTestApplication() { return TestApplication(); }

bool ProcessUntil(const std::function<bool()>& done, int limit_ms) {
  return ProcessEventsUntil(done, limit_ms);
}

namespace {

// The cast gives null for another kind of widget. That is recorded as a failure without stopping
// the test, so both callers check the pointer before using it.
QAbstractButton* ButtonOf(const Control& control) {
  auto* button = qobject_cast<QAbstractButton*>(WidgetOf(control));
  EXPECT_NE(button, nullptr) << "the control is no button";
  return button;
}

}  // namespace

void UserClickOn(const Control& control) {
  if (QAbstractButton* button = ButtonOf(control)) button->click();
}

bool NativeChecked(const Control& control) {
  const QAbstractButton* button = ButtonOf(control);
  return button != nullptr && button->isChecked();
}

}  // namespace tarvo::gui::testing
