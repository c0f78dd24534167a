// The check box's native control on each backend: the user's click is
// reported once with the state it shows, a change from code reaches it without
// being reported back, and a handler that changes the box again while the
// click is being reported leaves it showing the final state. (The rules of
// OnClick: tests/platform/gui/rules.)
#include <gtest/gtest.h>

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

TEST_F(CheckBoxTest, TheUsersClickIsReportedOnceAndChangesFromCodeAreNot) {
  CheckBox box(*form);
  box.SetBounds(2, 2, 121, 17);  // a click lands in the box
  std::vector<bool> seen;        // the state each OnClick saw
  box.OnClick = [&] { seen.push_back(box.Checked()); };

  box.SetChecked(true);  // one OnClick: the rule's, none echoed by the native
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_TRUE(NativeChecked(box));
  UserClickOn(box);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(NativeChecked(box));

  // A handler that refuses the checked state, while the native reports.
  box.OnClick = [&] {
    seen.push_back(box.Checked());
    if (box.Checked()) box.SetChecked(false);
  };
  UserClickOn(box);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(box.Checked());
  EXPECT_FALSE(NativeChecked(box));
}

}  // namespace
}  // namespace tarvo::gui
