// The controls on the native Windows controls, looked at and driven through
// the Windows API: captions, geometry, states, fonts and colours reach the
// native controls, and what the user does there reaches the handlers. (The
// controls' own rules: tests/platform/gui/rules.)
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::gui {
namespace {

using testing::BoxInParent;
using testing::ClientBox;
using testing::Hwnd;
using testing::ModelBox;
using testing::TextOf;
using testing::UserClick;
using Box = testing::Box;

// Each test gets a fresh, hidden form of 392 x 300 and builds its controls on it as locals. A test
// then works in one of two directions: it sets something on the model and reads the native window
// found through Hwnd, or it acts on the native window with messages and reads the model and the
// handlers' records. The locals end with the test body, before TearDown drops the form, so
// controls normally go before their parent.
class Win32ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::Win32TestApplication();
    form = std::make_unique<Form>();
    form->SetBounds(0, 0, 392, 300);
  }
  // Dropping the form here, not in the fixture's destructor, ends it while the dialog hook is
  // still in place; members are destroyed in reverse order, which would take the hook first.
  void TearDown() override { form.reset(); }

  // What a child control sends its parent when the user acts on it.
  static void Notify(const Control& control, WORD code) {
    // WM_COMMAND carries the control's id in the low word, the notification code in the high word
    // and the control's window in lParam. It goes to the direct parent, which may be a panel, not
    // the form. SendMessage returns only after the parent has handled it, so a test can check the
    // result at once.
    const HWND hwnd = Hwnd(control);
    ::SendMessageA(::GetParent(hwnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hwnd), code),
                   reinterpret_cast<LPARAM>(hwnd));
  }

  std::unique_ptr<Form> form;
  DialogHook dialogs;
};

TEST_F(Win32ControlsTest, EveryKindIsItsNativeControl) {
  Label label(*form);
  Panel panel(*form);
  CheckBox box(panel);
  Button button(panel);
  ComboBox combo(panel);
  Edit edit(panel);
  TrackBar bar(panel);
  StatusBar status(*form);
  struct Case {
    const Control& control;
    const char* window_class;
    HWND parent;
  };
  // The expected parent is the direct container: controls made on the panel are children of the
  // panel's window, not of the form's.
  const Case cases[] = {
      {label, "Static", Hwnd(*form)},
      {panel, "TarvoPanel", Hwnd(*form)},
      {box, "Button", Hwnd(panel)},
      {button, "Button", Hwnd(panel)},
      {combo, "ComboBox", Hwnd(panel)},
      {edit, "Edit", Hwnd(panel)},
      {bar, "msctls_trackbar32", Hwnd(panel)},
      {status, "msctls_statusbar32", Hwnd(*form)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_class);
    char name[64] = {};
    ::GetClassNameA(Hwnd(c.control), name, sizeof name);
    // Window class names do not depend on case, so the comparison ignores it.
    EXPECT_STRCASEEQ(name, c.window_class);
    EXPECT_EQ(::GetParent(Hwnd(c.control)), c.parent);
  }
  EXPECT_EQ(::SendMessageA(Hwnd(box), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The low bits of a button's style hold one type number, not separate flags, so they are masked
  // out and compared whole. An automatic check box toggles itself when clicked.
  EXPECT_EQ(::GetWindowLongPtrA(Hwnd(box), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  // The two lowest style bits give the kind of combo box: 1 simple, 2 drop-down with an edit
  // field, 3 drop-down list without one. Testing for the bit of 2 alone would let 3 pass as well.
  EXPECT_EQ(::GetWindowLongPtrA(Hwnd(combo), GWL_STYLE) & 3, CBS_DROPDOWN);
}

TEST_F(Win32ControlsTest, CaptionsTextsAndStatesReachTheNativeControls) {
  form->SetCaption("TARVO CPU Speed v0.99");
  Label label(*form);
  label.SetCaption("Calibrating...");
  CheckBox box(*form);
  box.SetCaption("Realtime CPU Clock");
  Button button(*form);
  button.SetCaption("Se&t");
  Edit edit(*form);
  edit.SetText("Ticks");
  EXPECT_EQ(TextOf(Hwnd(*form)), "TARVO CPU Speed v0.99");
  EXPECT_EQ(TextOf(Hwnd(label)), "Calibrating...");
  EXPECT_EQ(TextOf(Hwnd(box)), "Realtime CPU Clock");
  EXPECT_EQ(TextOf(Hwnd(button)), "Se&t");  // the '&' marks the access key
  EXPECT_EQ(TextOf(Hwnd(edit)), "Ticks");

  // Enabled and visible, each the control's own flag.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    button.SetEnabled(on);
    label.SetVisible(on);
    EXPECT_EQ(::IsWindowEnabled(Hwnd(button)) != FALSE, on);
    // The style bit is read because IsWindowVisible also asks whether all parents are visible;
    // under the hidden form it would be false even when on is true.
    EXPECT_EQ((::GetWindowLongPtrA(Hwnd(label), GWL_STYLE) & WS_VISIBLE) != 0, on);
  }
  // The window starts hidden, and so do its children on screen.
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(::IsWindowVisible(Hwnd(*form)));
  // The last pass of the loop left the label visible by its own flag, so only the hidden form can
  // make this false.
  EXPECT_FALSE(::IsWindowVisible(Hwnd(label)));
}

// Alignment overrides parts of the bounds set here: the status bar asked for y = 250 but lands at
// 273 - 24 = 249, and the client panel asked for a height of 100 but gets the 202 left between its
// neighbours.
TEST_F(Win32ControlsTest, FormClientAreaAndAlignedChildrenFollowTheModel) {
  Panel top(*form);
  top.SetBounds(0, 0, 384, 47);
  top.SetAlign(Align::Top);
  Panel client(*form);
  client.SetBounds(0, 47, 384, 100);
  client.SetAlign(Align::Client);
  StatusBar status(*form);
  status.SetBounds(0, 250, 384, 24);
  status.SetAlign(Align::Bottom);
  Button inner(top);
  inner.SetBounds(130, 2, 35, 18);

  // 392 x 300 with the frame of 8 x 27: a client area of 384 x 273.
  EXPECT_EQ(ClientBox(Hwnd(*form)), (Box{0, 0, 384, 273}));
  for (const Control* control : std::vector<const Control*>{&top, &client, &status, &inner}) {
    EXPECT_EQ(BoxInParent(Hwnd(*control)), ModelBox(*control));
  }
  EXPECT_EQ(BoxInParent(Hwnd(client)), (Box{0, 47, 384, 273 - 47 - 24}));
  EXPECT_EQ(BoxInParent(Hwnd(inner)), (Box{130, 2, 35, 18}));

  // Only the height changes: 450 - 27 gives a client height of 423, the status bar moves to 423 -
  // 24 = 399, and the client panel grows to 352 while the top panel keeps its 47.
  form->SetHeight(450);
  EXPECT_EQ(ClientBox(Hwnd(*form)), (Box{0, 0, 384, 423}));
  EXPECT_EQ(BoxInParent(Hwnd(status)), (Box{0, 399, 384, 24}));
  EXPECT_EQ(BoxInParent(Hwnd(client)), (Box{0, 47, 384, 423 - 47 - 24}));
}

TEST_F(Win32ControlsTest, UserResizingTheWindowUpdatesTheModel) {
  Panel client(*form);
  client.SetAlign(Align::Client);
  // Starts from the wanted client area and adds the frame that Windows really draws for these
  // styles, which need not be the model's frame of 8 x 27.
  RECT outer{0, 0, 500, 400};
  ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrA(Hwnd(*form), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrA(Hwnd(*form), GWL_EXSTYLE)));
  ::SetWindowPos(Hwnd(*form), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The model adds its own fixed frame to the new client area, 500 + 8 and 400 + 27, whatever the
  // outer size of the native window is.
  EXPECT_EQ(form->Width(), 508);
  EXPECT_EQ(form->Height(), 427);
  EXPECT_EQ(BoxInParent(Hwnd(client)), (Box{0, 0, 500, 400}));
}

TEST_F(Win32ControlsTest, ComboBoxIsAsHighAsTheFormSaysWithItsListBelow) {
  ComboBox combo(*form);
  combo.SetBounds(272, 1, 65, 21);
  combo.SetItemHeight(13);
  combo.SetItems({"4", "4.5", "5"});
  // A native drop-down combo box works out its closed height from its font and item height, so a
  // height of exactly 21 shows that the form's value has won.
  EXPECT_EQ(BoxInParent(Hwnd(combo)), (Box{272, 1, 65, 21}));
  // A new font does not change the height the form gave it.
  form->SetFont(Font{"MS Sans Serif", clWindowText, 11});
  EXPECT_EQ(BoxInParent(Hwnd(combo)), (Box{272, 1, 65, 21}));
  EXPECT_EQ(::SendMessageA(Hwnd(combo), CB_GETCOUNT, 0, 0), 3);
  char item[16] = {};
  ::SendMessageA(Hwnd(combo), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, "4.5");
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless the structure's size is filled in first.
  info.cbSize = sizeof info;
  ASSERT_TRUE(::GetComboBoxInfo(Hwnd(combo), &info));
  EXPECT_NE(info.hwndList, nullptr);
}

TEST_F(Win32ControlsTest, BevelIsTheLineAtItsLeftEdge) {
  Panel panel(*form);
  panel.SetBounds(0, 0, 384, 40);
  Bevel bevel(panel);
  // The bevel is higher than its panel, 50 against 40, and keeps that height in the model and in
  // the native window.
  bevel.SetBounds(237, 0, 9, 50);
  EXPECT_EQ(ModelBox(bevel), (Box{237, 0, 9, 50}));
  // Its window is the two-pixel line alone, so it covers nothing beside it.
  EXPECT_EQ(BoxInParent(Hwnd(bevel)), (Box{237, 0, 2, 50}));
}

TEST_F(Win32ControlsTest, ButtonClickAndItsNotificationReachTheHandler) {
  Panel panel(*form);
  panel.SetBounds(0, 0, 384, 47);
  Button button(panel);
  button.SetBounds(130, 2, 35, 18);
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  UserClick(button);
  EXPECT_EQ(clicks, 1);
  // The notification as the panel receives it.
  Notify(button, BN_CLICKED);
  // One click from UserClick and one bare notification to the panel make two, so each route runs
  // the handler exactly once.
  EXPECT_EQ(clicks, 2);

  button.SetDefault(true);
  EXPECT_EQ(::GetWindowLongPtrA(Hwnd(button), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  button.SetDefault(false);
  EXPECT_EQ(::GetWindowLongPtrA(Hwnd(button), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(Win32ControlsTest, EnterGoesToTheFormWithTheControlThatHasTheFocus) {
  Panel panel(*form);
  panel.SetBounds(0, 0, 384, 100);
  Button other(panel);
  other.SetBounds(0, 0, 50, 20);
  Button start(panel);
  start.SetBounds(60, 0, 50, 20);
  start.SetDefault(true);
  Edit edit(panel);
  edit.SetBounds(0, 30, 100, 21);
  std::vector<std::string> pressed;
  other.OnClick = [&] { pressed.push_back("other"); };
  start.OnClick = [&] { pressed.push_back("start"); };
  // The form has to be shown, since a control in a hidden window cannot take the key as it would
  // from a user.
  form->Show();

  const auto press_enter_in = [&](const Control& control) {
    ::SetFocus(Hwnd(control));
    ::PostMessageA(Hwnd(control), WM_KEYDOWN, VK_RETURN, 0);
    // The key is posted, not sent, so that it passes through the application's message loop; a
    // sent message would go straight to the control's window procedure. The handlers have run when
    // this returns.
    testing::Win32TestApplication().ProcessMessages();
  };
  press_enter_in(edit);
  // An edit does not take Enter as a press, so the default button gets it.
  EXPECT_EQ(pressed, std::vector<std::string>{"start"});
  press_enter_in(other);
  // A focused button is pressed itself, even though another one is the default; the earlier entry
  // stays in the list.
  EXPECT_EQ(pressed, (std::vector<std::string>{"start", "other"}));
  form->Close();
}

// Windows takes both drawing and tabbing from the one order of sibling windows, with the topmost
// first. Both wishes can hold because labels are no tab stops: from the top, info, panel, last,
// over, band satisfies every check here.
TEST_F(Win32ControlsTest, LaterControlsAreDrawnOverEarlierOnesWhileTabKeepsTheOrderTheyWereMade) {
  // A band across the top with a label and a button made later over it.
  Label band(*form);
  band.SetAutoSize(false);
  band.SetBounds(0, 0, 384, 21);
  Label over(*form);
  over.SetAutoSize(false);
  over.SetBounds(200, 0, 163, 21);
  Button info(*form);
  info.SetBounds(365, 2, 17, 17);
  Panel panel(*form);
  panel.SetBounds(0, 30, 384, 40);
  Button first(panel);
  first.SetBounds(0, 0, 50, 20);
  Edit edit(panel);
  edit.SetBounds(60, 0, 100, 21);
  Button last(*form);
  last.SetBounds(0, 80, 50, 20);
  form->Show();

  const HWND window = Hwnd(*form);
  // Looks only at direct children of the form, in client coordinates, and returns the topmost one
  // at the point.
  const auto on_top_at = [&](LONG x, LONG y) {
    return ::ChildWindowFromPointEx(window, {x, y}, CWP_SKIPINVISIBLE);
  };
  EXPECT_EQ(on_top_at(10, 10), Hwnd(band));
  // At x = 210 both labels cover the point, as over spans 200 to 363 within the band; the later
  // one must win. At 370 the same holds for the button.
  EXPECT_EQ(on_top_at(210, 10), Hwnd(over));
  EXPECT_EQ(on_top_at(370, 10), Hwnd(info));

  std::vector<HWND> visited;
  HWND item = ::GetNextDlgTabItem(window, nullptr, FALSE);
  // The tab order is a ring, so the walk ends on coming back to the first item. The limit of 8
  // ends it too if the ring never returns there.
  for (int i = 0; i < 8 && item != nullptr; ++i) {
    visited.push_back(item);
    item = ::GetNextDlgTabItem(window, item, FALSE);
    if (item == visited.front()) break;
  }
  // The panel is not a stop itself; its button and edit appear in its place, between the form's
  // own two buttons.
  EXPECT_EQ(visited, (std::vector<HWND>{Hwnd(info), Hwnd(first), Hwnd(edit), Hwnd(last)}));
  form->Close();
}

TEST_F(Win32ControlsTest, ComboBoxReportsTypingAndPickingButNotCode) {
  ComboBox combo(*form);
  combo.SetItems({"0.01", "0.1", "1"});
  std::vector<std::string> changes;
  // Records the text as seen inside the handler, so the checks also prove that Text() is already
  // up to date when the event fires.
  combo.OnChange = [&] { changes.push_back(combo.Text()); };

  combo.SetText("1");
  EXPECT_EQ(TextOf(Hwnd(combo)), "1");
  EXPECT_TRUE(changes.empty());

  // Typing: the text changes, then the box tells its parent.
  ::SetWindowTextA(Hwnd(combo), "2.5");
  Notify(combo, CBN_EDITCHANGE);
  // Picking the second item from the list.
  ::SendMessageA(Hwnd(combo), CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL does not notify the parent by itself, so the notification of a user's pick is
  // sent by hand.
  Notify(combo, CBN_SELCHANGE);
  EXPECT_EQ(changes, (std::vector<std::string>{"2.5", "0.1"}));

  // The test helpers drive the same roads.
  combo.UserSetText("");
  combo.UserPick(2);
  // Clearing the text counts as a change too, and index 2 picks the third item, "1".
  EXPECT_EQ(changes, (std::vector<std::string>{"2.5", "0.1", "", "1"}));
  EXPECT_EQ(combo.Text(), "1");
  // New items keep the text.
  combo.SetItems({"7"});
  EXPECT_EQ(TextOf(Hwnd(combo)), "1");
  EXPECT_EQ(combo.Text(), "1");
}

TEST_F(Win32ControlsTest, EditKeepsWhatTheUserTyped) {
  Edit edit(*form);
  edit.SetText("Ticks");
  ::SetWindowTextA(Hwnd(edit), "Ticks: 12345");
  // The test sends no notification of its own here; Text() must still give what the native control
  // holds.
  EXPECT_EQ(edit.Text(), "Ticks: 12345");
}

TEST_F(Win32ControlsTest, TrackBarRangeAndPositionBothWays) {
  Panel panel(*form);
  panel.SetBounds(0, 0, 384, 47);
  TrackBar bar(panel);
  bar.SetBounds(112, 24, 249, 19);
  std::vector<int> changes;
  bar.OnChange = [&] { changes.push_back(bar.Position()); };
  // Raising the minimum above the position (0) moves it: a change.
  bar.SetRange(1, 100);
  bar.SetPosition(10);
  bar.SetThumbLength(15);
  const HWND hwnd = Hwnd(bar);
  EXPECT_EQ(::SendMessageA(hwnd, TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(::SendMessageA(hwnd, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(::SendMessageA(hwnd, TBM_GETPOS, 0, 0), 10);
  EXPECT_EQ(::SendMessageA(hwnd, TBM_GETTHUMBLENGTH, 0, 0), 15);
  EXPECT_NE(::GetWindowLongPtrA(hwnd, GWL_STYLE) & TBS_NOTICKS, 0);
  // Setting the range moved the position from 0 to 1 and SetPosition moved it to 10; the thumb
  // length adds no event.
  EXPECT_EQ(changes, (std::vector<int>{1, 10}));

  // The user drags the thumb: the track bar moves and tells its parent.
  ::SendMessageA(hwnd, TBM_SETPOS, TRUE, 37);
  ::SendMessageA(::GetParent(hwnd), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 37),
                 reinterpret_cast<LPARAM>(hwnd));
  // TBM_SETPOS moves the thumb silently, so the WM_HSCROLL sent after it is what tells the model,
  // with 37 in the high word.
  EXPECT_EQ(bar.Position(), 37);
  // From code: clamped to the range, no event without a change.
  bar.SetPosition(500);
  // The position is already 100, as 500 was clamped to it, so this second call must add nothing to
  // the list.
  bar.SetPosition(100);
  EXPECT_EQ(::SendMessageA(hwnd, TBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(changes, (std::vector<int>{1, 10, 37, 100}));
}

TEST_F(Win32ControlsTest, StatusBarHasItsPanelsAndTheirTexts) {
  StatusBar status(*form);
  status.SetBounds(0, 249, 384, 24);
  status.SetAlign(Align::Bottom);
  status.AddPanel(150, "panel 0");
  status.AddPanel(50, "panel 1");
  status.SetPanelText(0, "Intel CPU detected.");
  int edges[4] = {};
  // The return value is the number of parts, and each entry received is a part's right edge, not
  // its width.
  ASSERT_EQ(::SendMessageA(Hwnd(status), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 2);
  EXPECT_EQ(edges[0], 150);
  EXPECT_EQ(edges[1], -1);  // the last reaches the right edge
  EXPECT_EQ(testing::StatusText(status, 0), "Intel CPU detected.");
  EXPECT_EQ(testing::StatusText(status, 1), "panel 1");
  EXPECT_EQ(BoxInParent(Hwnd(status)), (Box{0, 249, 384, 24}));
}

TEST_F(Win32ControlsTest, AutoSizedLabelTakesTheSizeOfItsTextAndAWrappingOneKeepsItsOwn) {
  Label label(*form);
  label.SetBounds(361, 26, 18, 13);
  label.SetCaption("10s");
  const HWND hwnd = Hwnd(label);
  // A fresh device context holds the system font, so the label's own font is selected before
  // measuring; otherwise the expected size would belong to another font.
  const HDC dc = ::GetDC(hwnd);
  ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(hwnd, WM_GETFONT, 0, 0)));
  SIZE text{};
  ::GetTextExtentPoint32A(dc, "10s", 3, &text);
  ::ReleaseDC(hwnd, dc);
  // Only the size follows the text: the position 361, 26 stays, while the 18 x 13 set before is
  // replaced.
  EXPECT_EQ(ModelBox(label), (Box{361, 26, text.cx, text.cy}));
  EXPECT_EQ(BoxInParent(hwnd), ModelBox(label));
  EXPECT_EQ(::GetWindowLongPtrA(hwnd, GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP);

  Label wrapped(*form);
  wrapped.SetBounds(8, 24, 363, 52);
  // Word wrap is on before the caption arrives; without it the label would take the size of its
  // text, as the one above does.
  wrapped.SetWordWrap(true);
  wrapped.SetCaption(
      "Note: As with nearly every other program of this type, \"CPU Speed\" uses the system clock");
  EXPECT_EQ(BoxInParent(Hwnd(wrapped)), (Box{8, 24, 363, 52}));
  EXPECT_EQ(::GetWindowLongPtrA(Hwnd(wrapped), GWL_STYLE) & SS_TYPEMASK, SS_LEFT);
}

TEST_F(Win32ControlsTest, FontsAreTheFormsUnlessAControlHasItsOwn) {
  Panel panel(*form);
  Label plain(panel);
  Label readout(*form);
  // Set after plain was made and before later is, so the cases cover both passing a font on to
  // existing controls and inheriting it at creation.
  form->SetFont(Font{"MS Sans Serif", clWindowText, 11});
  readout.SetFont(Font{"Courier New", clYellow, 19});
  Button later(panel);  // made after the form's font was set
  struct Case {
    const Control& control;
    const char* face;
    LONG height;
  };
  const Case cases[] = {
      {plain, "MS Sans Serif", -11}, {later, "MS Sans Serif", -11}, {readout, "Courier New", -19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(Hwnd(c.control), WM_GETFONT, 0, 0));
    // A null answer to WM_GETFONT means the control uses the system font, so none has reached it.
    ASSERT_NE(font, nullptr);
    LOGFONTA logical{};
    ASSERT_NE(::GetObjectA(font, sizeof logical, &logical), 0);
    EXPECT_STREQ(logical.lfFaceName, c.face);
    // A negative height in a LOGFONT asks for the height of the characters without the internal
    // leading, so size 11 becomes -11.
    EXPECT_EQ(logical.lfHeight, c.height);
  }
}

// The colours a control's parent gives for drawing it (WM_CTLCOLORSTATIC).
struct DrawingColours {
  COLORREF text;
  COLORREF background;
};

// Plays the part of a static control about to paint: the parent puts the colours into the device
// context it is handed, and they are read back from there. A memory context is enough, so nothing
// has to be visible or painted.
DrawingColours ColoursOf(const Control& control) {
  const HWND hwnd = Hwnd(control);
  const HDC dc = ::CreateCompatibleDC(nullptr);
  ::SendMessageA(::GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(hwnd));
  const DrawingColours colours{::GetTextColor(dc), ::GetBkColor(dc)};
  ::DeleteDC(dc);
  return colours;
}

TEST_F(Win32ControlsTest, ColoursAreTheClassLibrarysIncludingTheSystemOnes) {
  form->SetColor(clBtnFace);
  form->SetFont(Font{});
  Label readout(*form);
  readout.SetColor(clBlack);
  readout.SetFont(Font{"Courier New", clYellow, 19});
  Label ratio(*form);
  Panel panel(*form);
  CheckBox box(panel);

  struct Case {
    const char* what;
    std::function<void()> act;
    const Control& control;
    COLORREF text;
    COLORREF background;
  };
  const Case cases[] = {
      {"read-out", [] {}, readout, RGB(255, 255, 0), RGB(0, 0, 0)},
      {"plain label", [] {}, ratio, ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_BTNFACE)},
      {"check box on a panel", [] {}, box, ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_BTNFACE)},
      {"active caption", [&] { ratio.SetFontColor(clActiveCaption); }, ratio,
       ::GetSysColor(COLOR_ACTIVECAPTION), ::GetSysColor(COLOR_BTNFACE)},
      {"inactive caption", [&] { ratio.SetFontColor(clInactiveCaption); }, ratio,
       ::GetSysColor(COLOR_INACTIVECAPTION), ::GetSysColor(COLOR_BTNFACE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Changes made by a case stay for the ones after it, so the plain label has to be measured
    // before its font colour is changed.
    c.act();
    const DrawingColours colours = ColoursOf(c.control);
    EXPECT_EQ(colours.text, c.text);
    EXPECT_EQ(colours.background, c.background);
  }
}

// WM_CLOSE is what the title bar's close button leads to. The default handling would destroy the
// window, while the form must only hide and stay usable.
TEST_F(Win32ControlsTest, ClosingHidesTheWindow) {
  form->Show();
  EXPECT_TRUE(::IsWindowVisible(Hwnd(*form)));
  ::SendMessageA(Hwnd(*form), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(::IsWindowVisible(Hwnd(*form)));
  EXPECT_TRUE(::IsWindow(Hwnd(*form)));  // hidden, not destroyed
}

TEST_F(Win32ControlsTest, IconFromPixels) {
  // Each pixel is alpha, red, green, blue from the highest byte down, row by row, so index 33 is 1
  // * 32 + 1.
  std::vector<std::uint32_t> pixels(32 * 32, 0xFF102030);
  pixels[0] = 0x00000000;   // transparent corner
  pixels[33] = 0xFFFFE000;  // one yellow pixel at (1, 1)
  form->SetIcon(32, 32, pixels.data());
  const auto icon = reinterpret_cast<HICON>(::SendMessageA(Hwnd(*form), WM_GETICON, ICON_BIG, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  // GetIconInfo hands out copies of the colour and mask bitmaps, which the caller has to delete;
  // the icon itself is not deleted here.
  ASSERT_TRUE(::GetIconInfo(icon, &info));
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = 32;
  // A negative height asks for the rows from the top down, so that indices in read match those in
  // pixels; a positive one would put the bottom row first.
  format.bmiHeader.biHeight = -32;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> read(32 * 32);
  const HDC dc = ::GetDC(nullptr);
  ASSERT_EQ(::GetDIBits(dc, info.hbmColor, 0, 32, read.data(), &format, DIB_RGB_COLORS), 32);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  // The colour checks mask off the alpha byte; the corner is checked by its alpha alone.
  EXPECT_EQ(read[33] & 0xFFFFFF, 0xFFE000u);
  EXPECT_EQ(read[34] & 0xFFFFFF, 0x102030u);
  EXPECT_EQ(read[0] >> 24, 0u);
}

// Both controls are on the heap so that the parent can end before its child, the reverse of what
// locals would do.
TEST_F(Win32ControlsTest, ControlSurvivesTheEarlyEndOfItsWindow) {
  auto panel = std::make_unique<Panel>(*form);
  auto child = std::make_unique<Label>(*panel);
  const HWND child_window = Hwnd(*child);
  panel.reset();  // its window takes the child's with it
  EXPECT_FALSE(::IsWindow(child_window));
  EXPECT_FALSE(child->HasWindow());
  // The child must let go of its parent, whose object no longer exists.
  EXPECT_EQ(child->Parent(), nullptr);
  // With no window left, the setters and then the destructor must manage without a native control.
  child->SetCaption("still usable");
  child->SetVisible(false);
  child.reset();
}

}  // namespace
}  // namespace tarvo::gui
