// The check box on each backend: OnClick on every change of its state, made
// from code or by the user on the native control, and on nothing else.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/backend_test_support.h"

namespace tarvo::gui {
namespace {

using testing::NativeChecked;
using testing::UserClickOn;

class CheckBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SharedTestApplication();
    form = std::make_unique<Form>();
    form->SetBounds(0, 0, 392, 300);
  }
  void TearDown() override { form.reset(); }

  std::unique_ptr<Form> form;
  DialogHook dialogs;
};

TEST_F(CheckBoxTest, ClicksOnEveryChangeFromCodeOrUserAndOnlyThen) {
  CheckBox box(*form);
  box.SetBounds(2, 2, 121, 17);  // a click lands in the box
  std::vector<bool> seen;        // the state each OnClick saw
  box.OnClick = [&] { seen.push_back(box.Checked()); };

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<bool> expected;
  };
  const std::vector<Step> steps = {
      {"set from code", [&] { box.SetChecked(true); }, {true}},
      {"set again: no change", [&] { box.SetChecked(true); }, {true}},
      {"user clicks", [&] { UserClickOn(box); }, {true, false}},
      {"cleared again from code", [&] { box.SetChecked(false); }, {true, false}},
      {"user clicks twice",
       [&] {
         UserClickOn(box);
         UserClickOn(box);
       },
       {true, false, true, false}},
      {"cleared from code, a change",
       [&] {
         box.SetChecked(true);
         box.SetChecked(false);
       },
       {true, false, true, false, true, false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(seen, step.expected);
    EXPECT_EQ(NativeChecked(box), box.Checked());
  }
}

}  // namespace
}  // namespace tarvo::gui
