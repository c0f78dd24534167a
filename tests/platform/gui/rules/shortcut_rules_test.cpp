// Keyboard shortcuts of a form, on the recording backend: which combinations
// there are and how they are written, what reaches the window, and the
// handler that runs, guarded, for the form whose window it is.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/shortcut.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using recording::UserShortcut;
using testing::Arguments;
using testing::Of;

// The plain tests cover a combination as text: Parse reads it, Text writes it in one fixed
// spelling, and refused text throws std::invalid_argument. The fixture tests go through a form:
// AddShortcut takes such a text with a handler and passes a new combination to the native window
// under a number counted from 0. UserShortcut then plays the key press and tells whether that form
// has the combination.
TEST(ShortcutTest, CombinationsAreReadInAnyCaseAndOrderAndWrittenAsMenusDo) {
  struct Case {
    const char* text;
    // The values stand for Ctrl, Shift, Alt and the key, in the order Text writes them.
    Shortcut shortcut;
    const char* written;
  };
  const Case cases[] = {
      {"Ctrl+K", {true, false, false, 'K'}, "Ctrl+K"},
      {"ctrl+k", {true, false, false, 'K'}, "Ctrl+K"},
      {"Shift+Ctrl+K", {true, true, false, 'K'}, "Ctrl+Shift+K"},
      {"Alt+1", {false, false, true, '1'}, "Alt+1"},
      {"Ctrl+Alt+Shift+0", {true, true, true, '0'}, "Ctrl+Shift+Alt+0"},
      {"F1", {false, false, false, Shortcut::kF1}, "F1"},
      {"Shift+f12", {false, true, false, Shortcut::kF12}, "Shift+F12"},
      {"Esc", {false, false, false, Shortcut::kEscape}, "Esc"},
      {"Escape", {false, false, false, Shortcut::kEscape}, "Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Shortcut read = Shortcut::Parse(c.text);
    EXPECT_EQ(read, c.shortcut);
    EXPECT_EQ(read.Text(), c.written);
    // Written text must read back as the same combination, also where the spelling changed, as
    // from "Escape" to "Esc".
    EXPECT_EQ(Shortcut::Parse(read.Text()), read);
  }
}

// The key comes last and there is just one, so "K+Ctrl" and "Ctrl+KK" fail; a modifier may not be
// repeated, and function keys run from F1 to F12 without a leading zero.
TEST(ShortcutTest, AnythingElseIsRefused) {
  // Plain letters and digits, and Shift with them, are typing.
  for (const char* text : {"", "K", "Shift+K", "7", "Ctrl+", "+K", "Ctrl+KK", "Ctrl+Ctrl+K", "Hyper+K",
                           "Ctrl K", "Ctrl+F13", "Ctrl+F0", "Ctrl+F01", "Ctrl+Enter", "Ctrl+ü", "K+Ctrl"}) {
    EXPECT_THROW(Shortcut::Parse(text), std::invalid_argument) << text;
  }
}

class ShortcutRulesTest : public testing::RulesTest {};

TEST_F(ShortcutRulesTest, TheWindowIsGivenEachCombinationOnceAndItsPressRunsTheHandler) {
  std::vector<std::string> ran;
  form->AddShortcut("Ctrl+K", [&] { ran.push_back("core clock"); });
  form->AddShortcut("F1", [&] { ran.push_back("help"); });
  form->AddShortcut("ctrl+k", [&] { ran.push_back("core clock, again"); });  // replaces the handler
  // Three additions give two calls: "ctrl+k" equals the first combination, so it keeps number 0
  // and only its handler changes.
  EXPECT_EQ(Of(*form).CallsOf("SetShortcut"), (std::vector<Arguments>{{"0", "Ctrl+K"}, {"1", "F1"}}));
  EXPECT_THROW(form->AddShortcut("K", [] {}), std::invalid_argument);
  // The refused "K" threw before anything reached the window.
  EXPECT_EQ(Of(*form).CountOf("SetShortcut"), 2);

  EXPECT_TRUE(UserShortcut(*form, "Ctrl+K"));
  EXPECT_TRUE(UserShortcut(*form, "F1"));
  EXPECT_FALSE(UserShortcut(*form, "Ctrl+J"));
  EXPECT_EQ(ran, (std::vector<std::string>{"core clock, again", "help"}));
}

TEST_F(ShortcutRulesTest, EachFormHasItsOwnAndTheirHandlersRunGuarded) {
  Form second;
  int first_ran = 0;
  form->AddShortcut("Ctrl+K", [&] { ++first_ran; });
  // This handler closes the very form whose shortcut is being run.
  second.AddShortcut("Esc", [&] { second.Close(); });
  second.AddShortcut("Ctrl+S", [] { throw std::runtime_error("disk full"); });
  second.Show();
  EXPECT_FALSE(UserShortcut(second, "Ctrl+K"));
  EXPECT_FALSE(UserShortcut(*form, "Esc"));
  // The result is true although the handler throws: the press was taken, and the exception ends in
  // a message box instead of leaving the call.
  EXPECT_TRUE(UserShortcut(second, "Ctrl+S"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"disk full"});
  EXPECT_TRUE(UserShortcut(second, "Esc"));
  EXPECT_FALSE(second.Visible());
  EXPECT_EQ(first_ran, 0);
  // A shortcut whose handler was taken away does nothing.
  form->AddShortcut("Ctrl+K", nullptr);
  // The combination stays with the window, so the press is still taken, but the empty handler
  // leaves the count at 0.
  EXPECT_TRUE(UserShortcut(*form, "Ctrl+K"));
  EXPECT_EQ(first_ran, 0);
}

}  // namespace
}  // namespace tarvo::gui
