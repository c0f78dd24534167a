// A second window on Windows, beside the main form, looked at and driven
// through the Windows API: the table is a list view in report mode that
// reports the user's selection, the read-only text is an edit control that Tab
// leaves, hints are tools of the window's tool tip control, a shortcut works
// in its own window whichever control has the focus, and the message loop
// handles Tab and Enter for whichever window the key belongs to; the user's
// closing hides the window and the program goes on.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/second_form.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::gui {
namespace {

using testing::Hwnd;
using testing::TextOf;

std::string ItemText(HWND list, int row, int column) {
  char text[256] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

int SelectedItem(HWND list) {
  return static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// A key pressed on the control with the focus, through the message loop.
void PressKey(const Control& control, WPARAM key) {
  ::PostMessageA(Hwnd(control), WM_KEYDOWN, key, 1);
  testing::Win32TestApplication().ProcessMessages();
}

// The keys held down while a test presses others.
class HeldKeys {
 public:
  explicit HeldKeys(std::vector<int> keys) {
    BYTE state[256] = {};
    for (int key : keys) state[key] = 0x80;
    ::SetKeyboardState(state);
  }
  ~HeldKeys() {
    BYTE state[256] = {};
    ::SetKeyboardState(state);
  }
};

// The tool tip control of a top-level window, if it has one.
HWND TooltipOf(HWND root) {
  return testing::FindThreadWindow([&](HWND hwnd) {
    return testing::ClassNameOf(hwnd) == TOOLTIPS_CLASSA && ::GetWindow(hwnd, GW_OWNER) == root;
  });
}

// The hint of a control as its window's tool tip control holds it; nothing
// when it is no tool there.
std::optional<std::string> HintShown(const Form& form, const Control& control) {
  const HWND tip = TooltipOf(Hwnd(form));
  if (tip == nullptr) return std::nullopt;
  char text[256] = {};
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.hwnd = Hwnd(form);
  tool.uId = reinterpret_cast<UINT_PTR>(Hwnd(control));
  tool.lpszText = text;
  if (!::SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool))) return std::nullopt;
  tool.lpszText = text;
  ::SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
  return std::string(text);
}

class Win32SecondFormTest : public testing::SecondFormTestBase {};

TEST_F(Win32SecondFormTest, TheTableIsAListViewInReportModeWithItsColumnsAndRows) {
  const HWND list = Hwnd(window->table);
  char name[64] = {};
  ::GetClassNameA(list, name, sizeof name);
  EXPECT_STREQ(name, WC_LISTVIEWA);
  const auto style = ::GetWindowLongPtrA(list, GWL_STYLE);
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_NE(style & LVS_SINGLESEL, 0);
  EXPECT_EQ(style & LVS_EDITLABELS, 0);  // read-only
  EXPECT_NE(::SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT, 0);
  char title[64] = {};
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = title;
  column.cchTextMax = sizeof title;
  ASSERT_TRUE(::SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&column)));
  EXPECT_STREQ(title, "Core clock");
  EXPECT_EQ(column.cx, 90);
  EXPECT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(ItemText(list, 1, 1), "2,401 MHz");
  EXPECT_EQ(ItemText(list, 2, 2), "no figure yet");
  window->table.SetCell(2, 1, "2,388 MHz");
  EXPECT_EQ(ItemText(list, 2, 1), "2,388 MHz");
  window->table.SetRows({{"0", "2,390 MHz", "measured"}});
  EXPECT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(ItemText(list, 0, 1), "2,390 MHz");
}

// A column is as wide as asked, and where its title needs more, as wide as
// the title in the header's font with the header's margins (three edges on
// each side): its title is never cut, in a larger font either.
TEST_F(Win32SecondFormTest, EachColumnFitsItsTitleInTheHeadersFont) {
  const HWND list = Hwnd(window->table);
  const auto header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  const std::vector<std::string> titles = {"CPU", "Away", "Lowest-highest, 60 s"};
  for (const int pixels : {11, 24}) {
    SCOPED_TRACE(pixels);
    window->SetFont(Font{"MS Sans Serif", clWindowText, pixels});
    window->table.SetColumns({{titles[0], 120}, {titles[1], 10}, {titles[2], 30}});
    const HDC dc = ::GetDC(header);
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(header, WM_GETFONT, 0, 0)));
    const int margins = 2 * 3 * ::GetSystemMetrics(SM_CXEDGE);
    EXPECT_EQ(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 120);
    for (std::size_t column = 1; column < titles.size(); ++column) {
      SCOPED_TRACE(titles[column]);
      SIZE text{0, 0};
      ::GetTextExtentPoint32A(dc, titles[column].c_str(), static_cast<int>(titles[column].size()), &text);
      EXPECT_GT(text.cx, 10);
      EXPECT_GE(::SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0), text.cx + margins);
      RECT item{};
      ASSERT_TRUE(::SendMessageA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&item)));
      EXPECT_GE(item.right - item.left, text.cx + margins);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(header, dc);
  }
}

// The system's save dialog while it stands open: what a thread timer, which
// its own message loop runs, saw of it before it cancelled it.
struct OpenDialogSeen {
  HWND owner = nullptr;
  bool owner_enabled = true;
};
OpenDialogSeen seen_dialog;
int timer_ticks = 0;

void CALLBACK LookAtTheDialog(HWND /*hwnd*/, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
  const HWND dialog = testing::FindThreadWindow(
      [](HWND hwnd) { return testing::ClassNameOf(hwnd) == "#32770" && ::IsWindowVisible(hwnd); });
  // A generous limit, only so that a dialog that is never found cannot hang the test.
  if (dialog == nullptr && ++timer_ticks < 2000) return;
  ::KillTimer(nullptr, timer);
  if (dialog == nullptr) return;
  seen_dialog.owner = ::GetWindow(dialog, GW_OWNER);
  seen_dialog.owner_enabled = ::IsWindowEnabled(seen_dialog.owner) != FALSE;
  ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// A window's own save dialog (no hook: the system's) is owned by that window,
// which it disables while it is open, and is cancelled by the user's Cancel.
TEST(Win32SaveDialogTest, IsOwnedByItsWindowWhichItDisablesWhileOpen) {
  testing::Win32TestApplication();
  testing::SecondForm window;
  window.Show();
  seen_dialog = {};
  timer_ticks = 0;
  ASSERT_NE(::SetTimer(nullptr, 0, 10, LookAtTheDialog), 0U);
  SaveDialog dialog(window);
  dialog.SetFilter("CSV files|*.csv");
  dialog.SetFileName("core_clock.csv");
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(seen_dialog.owner, Hwnd(window));
  EXPECT_FALSE(seen_dialog.owner_enabled);
  EXPECT_TRUE(::IsWindowEnabled(Hwnd(window)));  // again, once the dialog is closed
  window.Close();
}

TEST_F(Win32SecondFormTest, TheTableReportsTheUsersSelectionButNotOneFromCode) {
  std::vector<int> selections;
  window->table.OnSelect = [&] { selections.push_back(window->table.SelectedRow()); };
  const HWND list = Hwnd(window->table);
  window->table.SetSelectedRow(1);  // one OnSelect: the rule's, none echoed
  testing::Win32TestApplication().ProcessMessages();
  EXPECT_EQ(SelectedItem(list), 1);
  EXPECT_EQ(selections, std::vector<int>{1});

  // (Hidden: the keys reach the window all the same.)
  PressKey(window->table, VK_DOWN);  // the keyboard moves the selection
  EXPECT_EQ(SelectedItem(list), 2);
  EXPECT_EQ(window->table.SelectedRow(), 2);
  // Another way the selection goes: none left selected.
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED;
  ::SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
  testing::Win32TestApplication().ProcessMessages();
  EXPECT_EQ(window->table.SelectedRow(), -1);
  EXPECT_EQ(selections, (std::vector<int>{1, 2, -1}));
}

TEST_F(Win32SecondFormTest, TheTextIsAReadOnlyEditControlOfLinesThatTabLeaves) {
  window->explanation.SetText("The core clock is the rate at which a core runs.\nIt moves with the load.");
  const HWND text = Hwnd(window->explanation);
  EXPECT_EQ(TextOf(text), "The core clock is the rate at which a core runs.\r\nIt moves with the load.");
  const auto style = ::GetWindowLongPtrA(text, GWL_STYLE);
  EXPECT_NE(style & ES_MULTILINE, 0);
  EXPECT_NE(style & ES_READONLY, 0);
  EXPECT_NE(style & WS_TABSTOP, 0);
  EXPECT_EQ(::SendMessageA(text, WM_GETDLGCODE, 0, 0) & (DLGC_WANTALLKEYS | DLGC_WANTTAB), 0);

  ::SetFocus(text);
  PressKey(window->explanation, VK_TAB);
  EXPECT_EQ(::GetFocus(), Hwnd(window->table));
  PressKey(window->table, VK_TAB);
  EXPECT_EQ(::GetFocus(), Hwnd(window->pause));
}

TEST_F(Win32SecondFormTest, EnterAndTheFontWorkInTheSecondWindow) {
  int closes = 0;
  window->close.OnClick = [&] { ++closes; };
  ::SetFocus(Hwnd(window->table));
  PressKey(window->table, VK_RETURN);
  EXPECT_EQ(closes, 1);  // the default button
  for (const Control* control : std::vector<const Control*>{&window->table, &window->explanation}) {
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(Hwnd(*control), WM_GETFONT, 0, 0));
    LOGFONTA logical{};
    ASSERT_NE(::GetObjectA(font, sizeof logical, &logical), 0);
    EXPECT_STREQ(logical.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(logical.lfHeight, -11);
  }
}

TEST_F(Win32SecondFormTest, HintsAreToolsOfTheWindowsToolTip) {
  window->pause.SetHint("Stops the probes (Ctrl+P)");
  window->table.SetHint("One row per CPU");
  EXPECT_EQ(HintShown(*window, window->pause), "Stops the probes (Ctrl+P)");
  EXPECT_EQ(HintShown(*window, window->table), "One row per CPU");
  window->pause.SetHint("Goes on probing");
  EXPECT_EQ(HintShown(*window, window->pause), "Goes on probing");
  window->pause.SetHint("");
  EXPECT_EQ(HintShown(*window, window->pause), std::nullopt);
  EXPECT_EQ(HintShown(*window, window->close), std::nullopt);
}

TEST_F(Win32SecondFormTest, AShortcutRunsInItsWindowWhicheverControlHasTheFocus) {
  Form main;
  main.SetBounds(0, 0, 200, 100);
  Button start(main);
  start.SetBounds(0, 0, 50, 20);
  int opened = 0;
  int paused = 0;
  int escaped = 0;
  main.AddShortcut("Ctrl+K", [&] { ++opened; });
  window->AddShortcut("Ctrl+P", [&] { ++paused; });
  window->AddShortcut("Esc", [&] { ++escaped; });
  {
    const HeldKeys ctrl({VK_CONTROL});
    PressKey(start, 'K');
    PressKey(start, 'P');  // the other window's
    PressKey(window->table, 'P');
    PressKey(window->pause, 'P');
    PressKey(window->pause, 'K');
  }
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(paused, 2);
  PressKey(window->pause, 'P');  // without Ctrl: no shortcut
  EXPECT_EQ(paused, 2);
  PressKey(window->table, VK_ESCAPE);
  EXPECT_EQ(escaped, 1);
}

TEST_F(Win32SecondFormTest, TheUsersClosingHidesItAndTheLoopGoesOn) {
  Application& app = testing::FreshWin32Application();
  Form main;
  main.SetBounds(0, 0, 200, 100);
  app.CreateForm(main);
  int closes = 0;
  window->OnClose = [&] { ++closes; };
  Timer timer;
  timer.SetInterval(10);
  int ticks = 0;
  bool running_after = false;
  timer.OnTimer = [&] {
    switch (++ticks) {
      case 1:
        window->Show();
        ::PostMessageA(Hwnd(*window), WM_CLOSE, 0, 0);  // as the window's close button does
        break;
      case 2:
        running_after = !app.Terminated() && !::IsWindowVisible(Hwnd(*window));
        ::PostMessageA(Hwnd(main), WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(running_after);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(window->Visible());
}

}  // namespace
}  // namespace tarvo::gui
