// Enter in the window: a focused push button takes it; with the focus on any
// other control the default button ("Start") does, while it is enabled.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/gui/controls_qt.h"
#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

constexpr const char* kCaveat =
    "Interrupt intensive background tasks can sometimes affect calculated CPU speed.";

struct EnterCase {
  const char* name;
  std::function<gui::Control&(TfrmCPUSpeed&)> focused;
  bool starts_counter;        // "Start" was pressed, once
  const char* message;        // the message box shown, if any
  std::size_t save_requests;  // save dialogs opened
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class EnterTest : public WindowTest, public ::testing::WithParamInterface<EnterCase> {
 protected:
  // Enter pressed and released on the control with the focus, delivered as
  // the toolkit delivers keys: to the focus widget, then up to its window.
  void PressEnter() {
    QWidget* target = gui::WidgetOf(*form)->focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }
};

TEST_P(EnterTest, GoesToTheFocusedButtonOrElseToTheDefaultButton) {
  TfrmCPUSpeed& w = Create();
  w.tmrSpeedUpdate.SetEnabled(false);
  w.cboxGetCpuSpeed.SetChecked(false);  // the "Get CPU Speed" panel
  w.ckbxAuto.SetChecked(false);         // "Start" is enabled while sampling is off
  ASSERT_TRUE(w.btnCounter.Enabled());
  w.Show();
  gui::WidgetOf(w)->activateWindow();
  QCoreApplication::processEvents();
  gui::WidgetOf(GetParam().focused(w))->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(gui::WidgetOf(GetParam().focused(w))->isAncestorOf(gui::WidgetOf(w)->focusWidget()) ||
              gui::WidgetOf(GetParam().focused(w)) == gui::WidgetOf(w)->focusWidget());

  PressEnter();
  const EnterCase& c = GetParam();
  if (c.starts_counter) {
    EXPECT_EQ(w.btnCounter.Caption(), "Stop");
    EXPECT_EQ(w.edTicks.Text(), "Counting... Press \"Stop\" for tick count.");
  } else {
    EXPECT_EQ(w.btnCounter.Caption(), "Start");
    EXPECT_EQ(w.edTicks.Text(), "Ticks");
  }
  EXPECT_EQ(dialogs->messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  EXPECT_EQ(dialogs->save_requests.size(), c.save_requests);
}

INSTANTIATE_TEST_SUITE_P(
    Focus, EnterTest,
    ::testing::Values(
        EnterCase{"Caveat", [](TfrmCPUSpeed& w) -> gui::Control& { return w.Button1; }, false, kCaveat, 0},
        EnterCase{"Save", [](TfrmCPUSpeed& w) -> gui::Control& { return w.btnSave; }, false, nullptr, 1},
        EnterCase{"StartItself", [](TfrmCPUSpeed& w) -> gui::Control& { return w.btnCounter; }, true, nullptr,
                  0},
        EnterCase{"TicksBox", [](TfrmCPUSpeed& w) -> gui::Control& { return w.edTicks; }, true, nullptr, 0},
        EnterCase{"PeriodBox", [](TfrmCPUSpeed& w) -> gui::Control& { return w.cboLogPeriod; }, true, nullptr,
                  0},
        EnterCase{"TrackBar", [](TfrmCPUSpeed& w) -> gui::Control& { return w.tbTime; }, true, nullptr, 0},
        EnterCase{"GraphCheckBox", [](TfrmCPUSpeed& w) -> gui::Control& { return w.cboxGraph; }, true,
                  nullptr, 0},
        EnterCase{"Chart", [](TfrmCPUSpeed& w) -> gui::Control& { return w.chartClockSpeed; }, true, nullptr,
                  0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(EnterTest, DoesNothingWhileStartIsDisabledAndNoButtonHasTheFocus) {
  TfrmCPUSpeed& w = Create();
  w.tmrSpeedUpdate.SetEnabled(false);
  w.cboxGetCpuSpeed.SetChecked(false);
  ASSERT_FALSE(w.btnCounter.Enabled());  // "Realtime CPU Clock" is ticked
  w.Show();
  gui::WidgetOf(w.edTicks)->setFocus(Qt::TabFocusReason);
  PressEnter();
  EXPECT_EQ(w.btnCounter.Caption(), "Start");
  EXPECT_EQ(w.edTicks.Text(), "Ticks");
  EXPECT_TRUE(dialogs->messages.empty());
}

}  // namespace
}  // namespace tarvo::testing
