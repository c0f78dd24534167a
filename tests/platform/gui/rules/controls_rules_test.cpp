// The controls' own rules, on the recording backend: what reaches the native
// controls, which events run for changes from code and from the user, and
// what the controls keep.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using recording::UserClick;
using recording::UserPick;
using recording::UserSlide;
using recording::UserToggle;
using recording::UserType;
using testing::Arguments;
using testing::Box;
using testing::Of;
using testing::TheBackend;

// Drives the controls from both sides on the recording backend: setters stand for the program, and
// the User functions for what a native control reports. A change from code travels from the
// control to its native, while one by the user arrives from the native and is not sent back.
// Whether code raises the event differs: the check box and track bar do so for a real change, the
// combo box does not. Of(control) gives the recording native, whose logged calls are compared with
// the control's own state and the events seen.
class ControlsRulesTest : public testing::RulesTest {};

// --- Check box ---------------------------------------------------------------------

TEST_F(ControlsRulesTest, CheckBoxClicksOnEveryChangeFromCodeOrUserAndOnlyThen) {
  CheckBox box(*form);
  std::vector<bool> seen;  // the state each OnClick saw
  // What the native showed when OnClick ran: told before the handler runs.
  std::vector<std::optional<Arguments>> shown;
  box.OnClick = [&] {
    seen.push_back(box.Checked());
    shown.push_back(Of(box).Last("SetChecked"));
  };

  struct Step {
    const char* what;
    std::function<void()> act;
    // The whole list of states so far, not just those that this step adds.
    std::vector<bool> expected;
    int code_changes;  // SetChecked calls that reached the native so far
  };
  // The steps build on one another and cannot be reordered. The last one, for example, starts from
  // an unchecked box, so its two calls are both changes: two more states seen, and the native's
  // count goes from 1 to 3.
  const std::vector<Step> steps = {
      {"set from code", [&] { box.SetChecked(true); }, {true}, 1},
      {"set again: no change", [&] { box.SetChecked(true); }, {true}, 1},
      {"the user clears it", [&] { UserToggle(box); }, {true, false}, 1},
      {"cleared again from code: no change", [&] { box.SetChecked(false); }, {true, false}, 1},
      {"the user clicks twice",
       [&] {
         UserToggle(box);
         UserToggle(box);
       },
       {true, false, true, false},
       1},
      {"set and cleared from code",
       [&] {
         box.SetChecked(true);
         box.SetChecked(false);
       },
       {true, false, true, false, true, false},
       3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(seen, step.expected);
    // The user's clicks are the native's own state: nothing is sent back.
    EXPECT_EQ(Of(box).CountOf("SetChecked"), step.code_changes);
  }
  // The first click came from code, and the native already had "true" when the handler ran. Had
  // the handler gone first, this entry would be empty.
  EXPECT_EQ(shown.front(), (Arguments{"true"}));
}

TEST_F(ControlsRulesTest, CheckBoxHandlerMayChangeTheBoxAgain) {
  CheckBox box(*form);
  int clicks = 0;
  // A handler that refuses the checked state: the second change raises again.
  box.OnClick = [&] {
    ++clicks;
    // The condition ends the recursion. The user's toggle checks the box and brings the count to
    // 1; clearing it here runs the handler again, which makes 2, finds the box unchecked and
    // stops.
    if (box.Checked()) box.SetChecked(false);
  };
  UserToggle(box);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box.Checked());
  // This change came from code, so it has to be sent: the native still shows the check mark that
  // the user set.
  EXPECT_EQ(Of(box).Last("SetChecked"), (Arguments{"false"}));
}

// --- Button ------------------------------------------------------------------------

TEST_F(ControlsRulesTest, ButtonRunsItsHandlerOnlyWhileEnabled) {
  Button button(*form);
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  button.Click();
  UserClick(button);
  EXPECT_EQ(clicks, 2);

  button.SetEnabled(false);
  EXPECT_EQ(Of(button).Last("SetEnabled"), (Arguments{"false"}));
  EXPECT_FALSE(button.Enabled());
  // Both ways in are refused while the button is disabled, so the control itself looks at the flag
  // and does not rely on the native to hold clicks back.
  button.Click();
  UserClick(button);  // a click the window system still reports
  EXPECT_EQ(clicks, 2);
  button.SetEnabled(true);
  UserClick(button);
  EXPECT_EQ(clicks, 3);
}

TEST_F(ControlsRulesTest, AHandlerMayReplaceItselfWhileItRuns) {
  Button button(*form);
  CheckBox box(*form);
  std::vector<std::string> ran;
  const std::string name = "first handler";  // held by the handler: must outlive its run
  // The name is captured by value, so it lives inside the handler. Assigning OnClick could destroy
  // the running handler and the string with it, so the control has to keep the handler alive until
  // the call ends; the push_back after the assignment depends on that.
  button.OnClick = [&button, &ran, name] {
    button.OnClick = nullptr;
    ran.push_back(name);
  };
  box.OnClick = [&box, &ran, name] {
    // Here the replacement is another handler instead of none, since both kinds of assignment let
    // go of the old one.
    box.OnClick = [] {};
    ran.push_back(name);
  };
  button.Click();
  UserToggle(box);
  // The button has no handler any more, so this click adds nothing and the list stays at two
  // entries.
  button.Click();
  EXPECT_EQ(ran, (std::vector<std::string>{"first handler", "first handler"}));
}

TEST_F(ControlsRulesTest, CaptionsAndTheDefaultFlagReachTheNatives) {
  Button button(*form);
  button.SetCaption("Se&t");
  button.SetDefault(true);
  CheckBox box(*form);
  box.SetCaption("Realtime CPU Clock");
  Edit edit(*form);
  edit.SetText("Ticks");
  EXPECT_EQ(button.Caption(), "Se&t");
  EXPECT_EQ(Of(button).Last("SetText"), (Arguments{"Se&t"}));  // the '&' is the toolkit's to show
  EXPECT_EQ(Of(button).Last("SetDefault"), (Arguments{"true"}));
  EXPECT_TRUE(button.Default());
  EXPECT_EQ(Of(box).Last("SetText"), (Arguments{"Realtime CPU Clock"}));
  EXPECT_EQ(Of(edit).Last("SetText"), (Arguments{"Ticks"}));
  EXPECT_EQ(edit.Text(), "Ticks");
  // Typing goes from the native to the control, and Text() must give the new text without a
  // SetText from code.
  UserType(edit, "Ticks: 12345");
  EXPECT_EQ(edit.Text(), "Ticks: 12345");
}

// --- Combo box -----------------------------------------------------------------------

TEST_F(ControlsRulesTest, ComboBoxRaisesChangeForTheUserOnly) {
  ComboBox combo(*form);
  std::vector<std::string> changes;  // the text each OnChange saw
  combo.OnChange = [&] { changes.push_back(combo.Text()); };
  combo.SetText("1");
  combo.SetItems({"4", "4.5", "5"});
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(combo.Text(), "1");  // setting the items keeps the text
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"4", "4.5", "5"}));
  // The items are recorded joined by bars, followed by the text to keep. That text, "1", is not
  // among the items: the box accepts free text.
  EXPECT_EQ(Of(combo).Last("SetItems"), (Arguments{"4|4.5|5", "1"}));

  // The user types and picks on the native control.
  UserType(combo, "7.5");
  // Indexes start at zero, so 2 picks "5" here and 1 picks "4.5" further down.
  UserPick(combo, 2);
  EXPECT_EQ(changes, (std::vector<std::string>{"7.5", "5"}));
  // The same through the control's own helpers: they go through the native,
  // which reports back as the user's action does.
  combo.UserSetText("2");
  combo.UserPick(1);
  EXPECT_EQ(changes, (std::vector<std::string>{"7.5", "5", "2", "4.5"}));
  // Only the control's own helpers are logged under these names. The earlier "7.5" and the pick of
  // item 2 came from the native's side and so do not appear.
  EXPECT_EQ(Of(combo).CallsOf("UserType"), (std::vector<Arguments>{{"2"}}));
  EXPECT_EQ(Of(combo).CallsOf("UserPick"), (std::vector<Arguments>{{"1"}}));

  combo.SetText("");
  // Still the four changes made by the user; emptying the text from code raises none.
  EXPECT_EQ(changes.size(), 4u);
  EXPECT_EQ(Of(combo).Last("SetText"), (Arguments{""}));
  EXPECT_THROW(combo.UserPick(3), std::out_of_range);
  EXPECT_THROW(combo.UserPick(-1), std::out_of_range);
  // With three items 0 to 2 are valid. The count is still 1, so the index is checked before the
  // native is asked.
  EXPECT_EQ(Of(combo).CountOf("UserPick"), 1);
  combo.SetItemHeight(13);
  EXPECT_EQ(combo.ItemHeight(), 13);
  EXPECT_EQ(Of(combo).Last("SetItemHeight"), (Arguments{"13"}));
}

TEST_F(ControlsRulesTest, AComboBoxWithoutAWindowStillTakesWhatTheUserDoes) {
  auto panel = std::make_unique<Panel>(*form);
  ComboBox combo(*panel);
  combo.SetItems({"0.5", "1"});
  std::vector<std::string> changes;
  combo.OnChange = [&] { changes.push_back(combo.Text()); };
  panel.reset();  // the combo box's window went with the panel's
  ASSERT_FALSE(combo.HasWindow());
  // There is no native left to report the action back, so the control has to take over the text
  // and raise OnChange by itself.
  combo.UserSetText("3");
  combo.UserPick(1);
  EXPECT_EQ(changes, (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(Of(combo).CountOf("UserType") + Of(combo).CountOf("UserPick"), 0);
}

// --- Track bar -----------------------------------------------------------------------

TEST_F(ControlsRulesTest, TrackBarClampsAndRaisesChangeOnlyOnAChange) {
  TrackBar bar(*form);
  EXPECT_EQ(Of(bar).Last("SetRange"), (Arguments{"0", "10"}));  // the class library's defaults
  std::vector<int> seen;
  bar.OnChange = [&] { seen.push_back(bar.Position()); };
  // The position starts at 0 and is lifted to the new minimum of 1, which is the first entry in
  // the list.
  bar.SetRange(1, 100);  // the minimum moves the position from 0: a change
  bar.SetPosition(10);
  EXPECT_EQ(seen, (std::vector<int>{1, 10}));

  struct Case {
    int asked;
    int position;
    bool raises;
  };
  // Each row starts from the position that the row before it left, the first from 10. So 0 is
  // raised to 1 and is a change, while -5 also ends at 1 and is none; in the same way 150 becomes
  // 100 and the following 100 changes nothing.
  const Case cases[] = {{10, 10, false},  {0, 1, true},      {-5, 1, false},
                        {150, 100, true}, {100, 100, false}, {37, 37, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::size_t before = seen.size();
    bar.SetPosition(c.asked);
    EXPECT_EQ(bar.Position(), c.position);
    // The native is left at the clamped position and not the asked one, whether or not a call is
    // made for an unchanged position.
    EXPECT_EQ(Of(bar).Last("SetPosition"), (Arguments{std::to_string(c.position)}));
    EXPECT_EQ(seen.size(), before + (c.raises ? 1u : 0u));
  }

  // The user's drag: a change, then the same position again, which is none.
  UserSlide(bar, 55);
  UserSlide(bar, 55);
  EXPECT_EQ(bar.Position(), 55);
  EXPECT_EQ(seen, (std::vector<int>{1, 10, 1, 100, 37, 55}));

  // A range below the position takes the position with it; an upside-down one
  // is as wide as its minimum.
  bar.SetRange(1, 20);
  // The position was 55 and is pulled down to the new maximum of 20.
  EXPECT_EQ(bar.Position(), 20);
  // The maximum of 5 lies below the minimum and is lifted to 30. Only one position is left, so the
  // bar moves from 20 to 30 and raises a change.
  bar.SetRange(30, 5);
  EXPECT_EQ(bar.Min(), 30);
  EXPECT_EQ(bar.Max(), 30);
  EXPECT_EQ(bar.Position(), 30);
  EXPECT_EQ(Of(bar).Last("SetRange"), (Arguments{"30", "30"}));
  EXPECT_EQ(seen.back(), 30);

  bar.SetFrequency(5);
  bar.SetThumbLength(15);
  EXPECT_EQ(bar.Frequency(), 5);
  EXPECT_EQ(bar.ThumbLength(), 15);
  EXPECT_EQ(Of(bar).Last("SetTickFrequency"), (Arguments{"5"}));
  EXPECT_EQ(Of(bar).Last("SetThumbLength"), (Arguments{"15"}));
}

// --- Status bar ----------------------------------------------------------------------

TEST_F(ControlsRulesTest, StatusBarPanelsHoldTheirTexts) {
  StatusBar bar(*form);
  bar.AddPanel(150, "panel 0");
  bar.AddPanel(-4, "panel 1");  // no negative widths
  ASSERT_EQ(bar.PanelCount(), 2);
  // Widths and texts are sent as two parallel lists, and the width of -4 has become 0.
  EXPECT_EQ(Of(bar).Last("SetPanels"), (Arguments{"150|0", "panel 0|panel 1"}));
  bar.SetPanelText(0, "Intel CPU detected.");
  EXPECT_EQ(bar.PanelText(0), "Intel CPU detected.");
  EXPECT_EQ(bar.PanelText(1), "panel 1");
  // Changing one text sends only that panel's index and text; its neighbour is not touched.
  EXPECT_EQ(Of(bar).Last("SetPanelText"), (Arguments{"0", "Intel CPU detected."}));
  EXPECT_THROW(bar.SetPanelText(2, "x"), std::out_of_range);
  EXPECT_THROW(bar.PanelText(-1), std::out_of_range);
  // Two panels allow indexes 0 and 1. The refused write to panel 2 never got as far as the native,
  // so one call remains.
  EXPECT_EQ(Of(bar).CountOf("SetPanelText"), 1);
}

// --- Labels --------------------------------------------------------------------------

TEST_F(ControlsRulesTest, ASelfSizingLabelTakesTheSizeOfItsTextAndOthersKeepTheirs) {
  // The backend measures 6 pixels a character and 13 a line at 11 pixels.
  Label fitted(*form);
  // No call switches self-sizing on, as a new label already has it. The width of 18 given here
  // lasts only until the caption is set.
  fitted.SetBounds(361, 26, 18, 13);
  fitted.SetCaption("1s");
  // Two characters of 6 pixels make 12; the five of the next caption make 30. The left and top
  // edges stay where they were.
  EXPECT_EQ(Of(fitted).Geometry(), (Box{361, 26, 12, 13}));
  fitted.SetCaption("10.5s");
  EXPECT_EQ(Of(fitted).Geometry(), (Box{361, 26, 30, 13}));
  EXPECT_EQ(fitted.Width(), 30);
  fitted.SetFont(Font{"Courier New", clYellow, 22});  // a new font fits again
  // At 22 pixels, twice the size of 11, each of the five characters is 12 wide, which gives 60.
  EXPECT_EQ(fitted.Width(), 60);
  EXPECT_EQ(fitted.Height(), 24);

  // Aligned, it takes the height only; the layout gives the width.
  Label band(*form);
  // The 14 characters of the caption would need 84 pixels, but the width of an aligned label comes
  // from the form's client area, 384. Only the height of 13 is taken from the text.
  band.SetAlign(Align::Top);
  band.SetCaption("Calibrating...");
  EXPECT_EQ(band.Height(), 13);
  EXPECT_EQ(band.Width(), 384);

  struct Case {
    const char* what;
    std::function<void(Label&)> set_up;
  };
  // Three reasons for a label to keep its size. The last row switches measuring off for the whole
  // backend and not just for its label, so it has to stay last.
  const Case keep[] = {
      {"fixed", [](Label& l) { l.SetAutoSize(false); }},
      {"wrapping", [](Label& l) { l.SetWordWrap(true); }},
      {"not measurable", [](Label&) { TheBackend().measure_text = nullptr; }},
  };
  for (const Case& c : keep) {
    SCOPED_TRACE(c.what);
    Label label(*form);
    label.SetBounds(8, 24, 363, 52);
    // Runs after the bounds are set and before the caption, so that the first fitting that could
    // happen already meets the changed condition.
    c.set_up(label);
    label.SetCaption(
        "Note: As with nearly every other program of this type, \"CPU Speed\" uses the system clock");
    label.SetFont(Font{"MS Sans Serif", clWindowText, 11});
    EXPECT_EQ(Of(label).Geometry(), (Box{8, 24, 363, 52}));
  }
  TheBackend().measure_text = nullptr;
  Label unmeasured(*form);
  unmeasured.SetBounds(1, 2, 3, 4);
  // Asking for self-sizing would fit the label at once, but without a measurement the bounds must
  // stay as given and not shrink to nothing.
  unmeasured.SetAutoSize(true);
  EXPECT_EQ(Of(unmeasured).Geometry(), (Box{1, 2, 3, 4}));
}

TEST_F(ControlsRulesTest, ALabelKeepsItsFontWithANewColourAndNamesItsControl) {
  Label label(*form);
  label.SetFont(Font{"Courier New", clYellow, 19});
  label.SetColor(clBlack);
  EXPECT_EQ(label.FontColor(), clYellow);
  // Setting the background colour leaves the font alone; the two colours are separate.
  EXPECT_EQ(Of(label).Last("SetFont"), (Arguments{"Courier New/19/0x0000FFFF"}));
  EXPECT_EQ(Of(label).Last("SetColor"), (Arguments{"0x00000000"}));
  label.SetFontColor(clActiveCaption);
  EXPECT_EQ(label.FontColor(), clActiveCaption);
  // A new font colour sends the whole font again, so the name and the size of 19 must be carried
  // over from the one before.
  EXPECT_EQ(Of(label).Last("SetFont"), (Arguments{"Courier New/19/0xFF000002"}));

  ComboBox combo(*form);
  label.SetFocusControl(&combo);
  EXPECT_EQ(label.FocusControl(), &combo);
  EXPECT_EQ(Of(label).Last("SetFocusControl"), (Arguments{Of(combo).Name()}));
  // A null pointer is allowed and takes the link away, which the native is told as well.
  label.SetFocusControl(nullptr);
  EXPECT_EQ(Of(label).Last("SetFocusControl"), (Arguments{"none"}));
}

// --- Every control -------------------------------------------------------------------

TEST_F(ControlsRulesTest, NamesAndDescriptionsReachTheNativeOnlyWhenTheyChange) {
  Edit edit(*form);
  edit.SetText("Ticks");
  // Four calls but only two different names in a row, so two of them reach the native.
  for (const char* name : {"Cycle count", "Cycle count", "Ticks counted", "Ticks counted"}) {
    edit.SetAccessibleName(name);
  }
  edit.SetAccessibleDescription("What the counter counted");
  edit.SetAccessibleDescription("What the counter counted");
  EXPECT_EQ(Of(edit).CallsOf("SetAccessibleName"),
            (std::vector<Arguments>{{"Cycle count"}, {"Ticks counted"}}));
  EXPECT_EQ(Of(edit).CountOf("SetAccessibleDescription"), 1);
  EXPECT_EQ(edit.AccessibleName(), "Ticks counted");
  EXPECT_EQ(edit.AccessibleDescription(), "What the counter counted");
  EXPECT_EQ(edit.Text(), "Ticks");
  EXPECT_EQ(Of(edit).CountOf("SetText"), 1);  // the text is left alone
}

TEST_F(ControlsRulesTest, AHintReachesTheNativeOnlyWhenItChanges) {
  Button button(*form);
  Table table(*form);
  // A button, a table and the form itself stand for different kinds of control, which must all
  // treat hints alike.
  for (Control* control : std::vector<Control*>{&button, &table, form.get()}) {
    control->SetHint("Core clock window (Ctrl+K)");
    control->SetHint("Core clock window (Ctrl+K)");
    // Clearing the hint is a change like any other and has to be sent, or the native would go on
    // showing the old text.
    control->SetHint("");
    EXPECT_EQ(Of(*control).CallsOf("SetHint"),
              (std::vector<Arguments>{{"Core clock window (Ctrl+K)"}, {""}}));
    EXPECT_EQ(control->Hint(), "");
  }
}

TEST_F(ControlsRulesTest, AChildIsShownWithItsParentAndAWindowStartsHidden) {
  Panel panel(*form);
  Label label(panel);
  for (const Control* control : std::vector<const Control*>{&panel, &label}) {
    // A new control's first call gives its geometry, before it is made visible.
    EXPECT_EQ(Of(*control).Calls().front(), (recording::Call{"SetGeometry", {"0", "0", "0", "0"}}));
    EXPECT_EQ(Of(*control).Last("SetVisible"), (Arguments{"true"}));
    EXPECT_TRUE(control->Visible());
  }
  // The label's native hangs on the panel's and not directly on the form's, which is why hiding
  // the panel hides it.
  EXPECT_EQ(Of(label).ParentNative(), &Of(panel));
  Form window;
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(Of(window).CountOf("SetVisible"), 0);

  // Visible is the control's own flag: a hidden panel's child stays visible.
  panel.SetVisible(false);
  EXPECT_TRUE(label.Visible());
  EXPECT_FALSE(Of(label).VisibleInWindow());
  panel.SetVisible(false);
  // One call when the panel was made and one when it was hidden.
  EXPECT_EQ(Of(panel).CountOf("SetVisible"), 2);  // the second call changed nothing
}

TEST_F(ControlsRulesTest, AControlOutlivesItsContainersWindow) {
  auto panel = std::make_unique<Panel>(*form);
  auto child = std::make_unique<Label>(*panel);
  // The container goes first, the reverse of the usual order. It takes the child's window with it
  // and must clear the child's parent, or the child would keep a pointer to a destroyed panel.
  panel.reset();
  EXPECT_FALSE(child->HasWindow());
  EXPECT_EQ(child->Parent(), nullptr);
  // With no native to pass them to, the setters must still update the control's own state, which
  // the checks below read back.
  child->SetCaption("still usable");
  child->SetVisible(false);
  child->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(child->Caption(), "still usable");
  EXPECT_FALSE(child->Visible());
}

}  // namespace
}  // namespace tarvo::gui
