// The shared window tests' helpers on the Win32 backend: keys posted to the
// thread's message loop as the system posts them (with the modifiers held in
// the keyboard state), the chart's keys sent to its window, clicks and
// closing as messages to the native windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/chart/chart_view_win32.h"
#include "platform/gui/shortcut.h"
#include "tests/platform/gui/win32_test_support.h"
#include "tests/ui/window_fixture.h"
#include "tests/ui/window_test_support.h"

namespace tarvo::testing {

namespace {

using gui::testing::Hwnd;

WPARAM VirtualKeyOf(const gui::Shortcut& shortcut) {
  if (shortcut.key == gui::Shortcut::kEscape) return VK_ESCAPE;
  if (shortcut.key >= gui::Shortcut::kF1 && shortcut.key <= gui::Shortcut::kF12) {
    return static_cast<WPARAM>(VK_F1 + (shortcut.key - gui::Shortcut::kF1));
  }
  return static_cast<WPARAM>(shortcut.key);  // 'A' to 'Z' and '0' to '9' are their own virtual keys
}

// The modifier keys held down for the scope, in the thread's keyboard state.
class HeldKeys {
 public:
  explicit HeldKeys(const gui::Shortcut& shortcut) {
    BYTE state[256] = {};
    if (shortcut.ctrl) state[VK_CONTROL] = 0x80;
    if (shortcut.shift) state[VK_SHIFT] = 0x80;
    if (shortcut.alt) state[VK_MENU] = 0x80;
    ::SetKeyboardState(state);
  }
  ~HeldKeys() {
    BYTE state[256] = {};
    ::SetKeyboardState(state);
  }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
};

}  // namespace

void ShowActive(gui::Form& form) {
  form.Show();
  const HWND window = Hwnd(form);
  ::SetForegroundWindow(window);
  TestApplication().ProcessMessages();
  ASSERT_TRUE(::IsWindowVisible(window)) << "the window is not shown";
}

void UserPressesKeys(const gui::Control& control, const std::string& keys) {
  const gui::Shortcut shortcut = gui::Shortcut::Parse(keys);
  const HWND window = Hwnd(control);
  ASSERT_TRUE(::IsWindowVisible(window)) << "no user reaches a hidden control";
  ::SetFocus(window);
  // The key goes where the focus is: the control, or a part of it (a combo box's text).
  const HWND target = ::GetFocus();
  ASSERT_TRUE(target == window || ::IsChild(window, target)) << "the control did not take the focus";
  const HeldKeys held(shortcut);
  const WPARAM key = VirtualKeyOf(shortcut);
  const UINT down = shortcut.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const UINT up = shortcut.alt ? WM_SYSKEYUP : WM_KEYUP;
  ::PostMessageA(target, down, key, 1);
  ::PostMessageA(target, up, key, static_cast<LPARAM>(0xC0000001));
  TestApplication().ProcessMessages();
}

void UserPressesChartKey(const chart::ChartView& chart, chart::ViewKey key) {
  WPARAM virtual_key = 0;
  switch (key) {
    case chart::ViewKey::ZoomIn:
      virtual_key = VK_ADD;
      break;
    case chart::ViewKey::ZoomOut:
      virtual_key = VK_SUBTRACT;
      break;
    case chart::ViewKey::Unzoom:
      virtual_key = VK_HOME;
      break;
    case chart::ViewKey::PanLeft:
      virtual_key = VK_LEFT;
      break;
    case chart::ViewKey::PanRight:
      virtual_key = VK_RIGHT;
      break;
    case chart::ViewKey::PanUp:
      virtual_key = VK_UP;
      break;
    case chart::ViewKey::PanDown:
      virtual_key = VK_DOWN;
      break;
  }
  ::SendMessageA(Hwnd(chart), WM_KEYDOWN, virtual_key, 1);
  ::SendMessageA(Hwnd(chart), WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001));
}

void UserClicks(const gui::Button& button) { gui::testing::UserClick(button); }

void UserCloses(const gui::Form& form) { ::SendMessageA(Hwnd(form), WM_CLOSE, 0, 0); }

std::vector<std::string> LeftAxisLabelsDrawn(const chart::ChartView& chart) {
  // A drawing now, into a bitmap (WM_PRINTCLIENT), shown or not.
  const HWND hwnd = gui::testing::Hwnd(chart);
  RECT area;
  ::GetClientRect(hwnd, &area);
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HBITMAP bitmap =
      ::CreateCompatibleBitmap(dc, std::max<LONG>(area.right, 1), std::max<LONG>(area.bottom, 1));
  const HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  const std::optional<chart::win32::DrawnChart> drawn = chart::win32::LastDrawing(chart);
  return drawn ? drawn->y_texts : std::vector<std::string>{};
}

}  // namespace tarvo::testing
