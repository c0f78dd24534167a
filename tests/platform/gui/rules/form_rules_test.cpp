// The form's own rules, on the recording backend: Enter and the default
// button, showing, centring and closing, the caption, font, colour and icon,
// and OnDestroy.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using recording::UserClose;
using recording::UserEnter;
using testing::Arguments;
using testing::Of;
using testing::TheBackend;

// The tests act through the form's own methods or as the user, through UserEnter and UserClose,
// and then compare what the form reports with the calls logged for its native window. Of gives the
// log of one control: Last has the arguments of the newest call of a name, CountOf the number of
// such calls. Where the end of the application matters, app->CreateForm first makes a form the
// main one. One test runs the application's loop, with its steps posted before Run.
class FormRulesTest : public testing::RulesTest {};

// Enter presses the focused button, else the first default button (in the
// order they were made) that is enabled and shown within the window.
TEST_F(FormRulesTest, EnterPressesTheFocusedButtonElseTheFirstEnabledShownDefaultOne) {
  Panel panel(*form);
  Button other(panel);
  Panel inner(panel);
  // Made before later and so ahead of it among the default buttons, although it sits two panels
  // deep; inner lets a case hide it through its parent.
  Button start(inner);
  Button later(*form);
  Edit edit(panel);
  start.SetDefault(true);
  later.SetDefault(true);
  std::vector<std::string> pressed;
  other.OnClick = [&] { pressed.push_back("other"); };
  start.OnClick = [&] { pressed.push_back("start"); };
  later.OnClick = [&] { pressed.push_back("later"); };

  struct Case {
    const char* what;
    std::function<void()> set_up;
    // The control UserEnter reports as having the focus; null means that none has it.
    const Control* focused;
    const char* expected;  // null: no button takes Enter
  };
  // Hiding inner is enough to pass over start, but hiding the form is not: the last case still
  // presses start, so the window's own visibility does not count.
  const Case cases[] = {
      {"focus in the edit box", [] {}, &edit, "start"},
      {"no focus", [] {}, nullptr, "start"},
      {"a focused button takes it itself", [] {}, &other, "other"},
      {"the first default is disabled", [&] { start.SetEnabled(false); }, &edit, "later"},
      {"the first default is hidden", [&] { start.SetVisible(false); }, &edit, "later"},
      {"its panel is hidden", [&] { inner.SetVisible(false); }, &edit, "later"},
      {"no default is left",
       [&] {
         later.SetDefault(false);
         start.SetEnabled(false);
       },
       &edit, nullptr},
      {"the window itself is hidden", [&] { form->SetVisible(false); }, &edit, "start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share these controls, so each round first undoes what an earlier one disabled or
    // hid. set_up must come after this, or its change would be lost.
    for (Control* control : std::vector<Control*>{&start, &later, &inner}) {
      control->SetEnabled(true);
      control->SetVisible(true);
    }
    start.SetDefault(true);
    later.SetDefault(true);
    form->SetVisible(true);
    c.set_up();
    pressed.clear();
    // The result tells whether a button took Enter, and must agree with the handlers that ran.
    EXPECT_EQ(UserEnter(*form, c.focused), c.expected != nullptr);
    EXPECT_EQ(pressed,
              c.expected != nullptr ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
  }
}

TEST_F(FormRulesTest, ShowRaisesTheWindowAndCentresItTheFirstTimeOnly) {
  form->SetBounds(0, 0, 392, 450);
  form->CenterOnScreen();
  EXPECT_EQ(Of(*form).Last("CenterOnScreen"), (Arguments{"392", "450"}));
  form->SetHeight(558);  // the size changed before the first showing
  EXPECT_FALSE(form->Visible());
  form->Show();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(Of(*form).Last("SetVisible"), (Arguments{"true"}));
  // Centring is done again on the first Show with the size of that moment, 392 x 558, since the
  // earlier call used the old height of 450.
  EXPECT_EQ(Of(*form).Last("CenterOnScreen"), (Arguments{"392", "558"}));
  EXPECT_EQ(Of(*form).CountOf("Show"), 1);
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(Of(*form).CountOf("Close"), 1);
  form->Show();  // shown again where the user left it
  // One call came from CenterOnScreen itself and one from the first Show; the second Show adds
  // none.
  EXPECT_EQ(Of(*form).CountOf("CenterOnScreen"), 2);
  EXPECT_EQ(Of(*form).CountOf("Show"), 2);

  // A form that was never asked to centre is not centred by Show.
  Form plain;
  plain.Show();
  EXPECT_EQ(Of(plain).CountOf("CenterOnScreen"), 0);
}

TEST_F(FormRulesTest, ClosingTheMainFormEndsTheApplicationAndAnotherFormOnlyHides) {
  Form other;
  // This makes form the main form; other is never passed to CreateForm, so closing it must leave
  // Terminated() false.
  app->CreateForm(*form);
  form->Show();
  other.Show();
  UserClose(other);
  EXPECT_FALSE(other.Visible());
  EXPECT_FALSE(app->Terminated());
  UserClose(*form);
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(app->Terminated());
}

TEST_F(FormRulesTest, OnCloseRunsWhenAShownFormClosesByTheUserOrFromCode) {
  Form second;
  std::vector<std::string> closed;
  // Noting the visibility inside the handler shows the order: the form is already hidden when
  // OnClose runs.
  second.OnClose = [&] { closed.push_back(second.Visible() ? "shown" : "hidden"); };
  second.Close();  // never shown: nothing closes
  EXPECT_TRUE(closed.empty());
  second.Show();
  UserClose(second);
  second.Show();
  second.Close();
  // The form is hidden by now, so this call runs no handler: two entries are expected from four
  // closes, the first of which came before any Show.
  second.Close();
  EXPECT_EQ(closed, (std::vector<std::string>{"hidden", "hidden"}));
  EXPECT_EQ(Of(second).Last("SetVisible"), (Arguments{"false"}));

  // The main form's: its exception is shown, and the application still ends.
  app->CreateForm(*form);
  form->Show();
  form->OnClose = [] { throw std::runtime_error("log not saved"); };
  UserClose(*form);
  EXPECT_EQ(Messages(), std::vector<std::string>{"log not saved"});
  EXPECT_TRUE(app->Terminated());
}

TEST_F(FormRulesTest, ASecondFormClosedByTheUserLeavesTheLoopRunning) {
  Form second;
  second.SetBounds(0, 0, 300, 200);
  app->CreateForm(*form);
  int closes = 0;
  second.OnClose = [&] { ++closes; };
  std::vector<std::string> seen;
  // Posted steps wait until Run and are carried out in the order posted, so each one sees what the
  // step before it did.
  TheBackend().Post([&] {
    second.Show();
    seen.push_back(second.Visible() ? "second shown" : "second hidden");
  });
  TheBackend().Post([&] { UserClose(second); });
  TheBackend().Post([&] {
    seen.push_back(app->Terminated() ? "ended" : "running");
    second.Show();  // shown again, raised
    // Closing the main form ends the loop and lets Run return 0.
    UserClose(*form);
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"second shown", "running"}));
  // Only the user's close counts: second is open again when the main form ends, and its OnClose
  // does not run then.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(Of(second).CountOf("Show"), 2);
  EXPECT_TRUE(second.Visible());  // the main form's end closes no other window
}

TEST_F(FormRulesTest, CaptionFontColourAndIconReachTheWindow) {
  form->SetCaption("TARVO CPU Speed v0.99");
  form->SetFont(Font{"MS Sans Serif", clWindowText, 11});
  form->SetColor(clBtnFace);
  EXPECT_EQ(form->Caption(), "TARVO CPU Speed v0.99");
  EXPECT_EQ(Of(*form).Last("SetText"), (Arguments{"TARVO CPU Speed v0.99"}));
  // The log writes a font as name, number and colour, so clWindowText shows up here as 0xFF000008.
  EXPECT_EQ(Of(*form).Last("SetFont"), (Arguments{"MS Sans Serif/11/0xFF000008"}));
  EXPECT_EQ(Of(*form).Last("SetColor"), (Arguments{"0xFF00000F"}));

  // One value for each pixel of a 32 x 16 icon, 512 in all.
  const std::vector<std::uint32_t> pixels(32 * 16, 0xFF0000FFu);
  form->SetIcon(32, 16, pixels.data());
  form->SetIcon(0, 16, pixels.data());  // nothing to show: ignored
  form->SetIcon(32, 16, nullptr);
  // Of the three calls only the first gets through; a zero width or null pixels stop before the
  // window.
  EXPECT_EQ(Of(*form).CallsOf("SetIcon"), (std::vector<Arguments>{{"32x16"}}));
}

TEST_F(FormRulesTest, DestroyRunsOnDestroyOnceAndTheFormLetsGoOfItsWindowFirst) {
  int destroyed = 0;
  std::size_t log_start = 0;
  {
    Form window;
    window.OnDestroy = [&] { ++destroyed; };
    window.Destroy();
    window.Destroy();
    EXPECT_EQ(destroyed, 1);
    // Making it the main form after Destroy lets the check below show that the destructor clears
    // the application's pointer to it.
    app->CreateForm(window);
    EXPECT_EQ(app->MainForm(), &window);
    // Taken as the last step of the scope, so the entry at this index is the first one the
    // destructor causes.
    log_start = testing::TheBackend().Log().size();
  }
  EXPECT_EQ(destroyed, 1);  // the destructor runs no OnDestroy
  EXPECT_EQ(app->MainForm(), nullptr);
  // Its window heard that the form is going before anything else.
  const auto& log = testing::TheBackend().Log();
  // Guards the indexing below in case nothing was logged.
  ASSERT_GT(log.size(), log_start);
  EXPECT_EQ(log[log_start].call.function, "Release");
}

}  // namespace
}  // namespace tarvo::gui
