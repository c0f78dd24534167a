// The second window of the second-window tests on either backend
// (second_form_qt_test.cpp, second_form_win32_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/backend_test_support.h"

namespace tarvo::gui::testing {

// A small window of the kind the program opens beside its main form.
struct SecondForm : Form {
  Memo explanation{*this};
  Table table{*this};
  Button pause{*this};
  Button close{*this};

  SecondForm() {
    SetBounds(0, 0, 408, 327);
    SetCaption("Core clock");
    SetFont(Font{"MS Sans Serif", clWindowText, 11});
    explanation.SetBounds(4, 4, 400, 60);
    table.SetBounds(4, 70, 400, 150);
    table.SetColumns({{"CPU", 40}, {"Core clock", 90}, {"State", 120}});
    table.SetRows(
        {{"0", "2,394 MHz", "measured"}, {"1", "2,401 MHz", "measured"}, {"2", "", "no figure yet"}});
    pause.SetBounds(4, 230, 75, 25);
    pause.SetCaption("&Pause");
    close.SetBounds(84, 230, 75, 25);
    close.SetCaption("Close");
    close.SetDefault(true);
  }
};

// A second window, made anew for each test on the shared application, with
// the dialogs answered.
class SecondFormTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedTestApplication();
    window = std::make_unique<SecondForm>();
  }
  void TearDown() override { window.reset(); }

  std::unique_ptr<SecondForm> window;
  DialogHook dialogs;
};

}  // namespace tarvo::gui::testing
