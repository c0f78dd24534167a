// Looking at the Win32 backend's native controls through the Windows API, for
// the tests that build real (hidden) windows under Wine or Windows.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/controls_win32.h"

namespace tarvo::gui::testing {

inline std::unique_ptr<Application>& Win32ApplicationSlot() {
  static std::unique_ptr<Application> application;
  return application;
}

// A new application, replacing the one before: for tests of the message loop,
// whose end state (terminated) would otherwise leak into the next test.
inline Application& FreshWin32Application() {
  static int argc = 3;
  static char name[] = "gui_tests";
  static char first[] = "cr";
  static char second[] = "5.5";
  static char* argv[] = {name, first, second, nullptr};
  auto& slot = Win32ApplicationSlot();
  slot.reset();
  argc = 3;
  slot = std::make_unique<Application>(argc, argv);
  slot->SetTitle("Test Title");
  return *slot;
}

// The application shared by tests that do not end its loop.
inline Application& Win32TestApplication() {
  auto& slot = Win32ApplicationSlot();
  if (!slot || slot->Terminated()) return FreshWin32Application();
  return *slot;
}

inline HWND Hwnd(const Control& control) {
  const HWND hwnd = win32::WindowOf(control);
  EXPECT_NE(hwnd, nullptr) << "the control has no window";
  return hwnd;
}

inline std::string TextOf(HWND hwnd) {
  char text[1024] = {};
  ::GetWindowTextA(hwnd, text, static_cast<int>(sizeof text));
  return text;
}

struct Box {
  long left, top, width, height;
  friend bool operator==(const Box&, const Box&) = default;
};

inline void PrintTo(const Box& box, std::ostream* out) {
  *out << "(" << box.left << ", " << box.top << ", " << box.width << ", " << box.height << ")";
}

// A child window's rectangle in its parent's client area.
inline Box BoxInParent(HWND hwnd) {
  RECT rect;
  ::GetWindowRect(hwnd, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

inline Box ClientBox(HWND hwnd) {
  RECT rect;
  ::GetClientRect(hwnd, &rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

inline Box ModelBox(const Control& control) {
  return {control.Left(), control.Top(), control.Width(), control.Height()};
}

// What a click on a button or check box delivers.
inline void UserClick(const Control& control) { ::SendMessageA(Hwnd(control), BM_CLICK, 0, 0); }

inline bool IsChecked(const Control& control) {
  return ::SendMessageA(Hwnd(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

inline std::string StatusText(const Control& bar, int panel) {
  const HWND hwnd = Hwnd(bar);
  const auto length = LOWORD(::SendMessageA(hwnd, SB_GETTEXTLENGTHA, static_cast<WPARAM>(panel), 0));
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  ::SendMessageA(hwnd, SB_GETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return text;
}

// Handles the thread's messages until `done` holds or a generous limit passes
// (the limit only keeps a broken build from hanging; nothing is timed).
inline bool ProcessMessagesUntil(const std::function<bool()>& done, int limit_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Win32TestApplication().ProcessMessages();
  }
  return true;
}

// The window class's name of a window.
inline std::string ClassNameOf(HWND hwnd) {
  char name[64] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// The first top-level window of this thread that `match` accepts; none when
// it accepts none.
inline HWND FindThreadWindow(const std::function<bool(HWND)>& match) {
  struct Search {
    const std::function<bool(HWND)>* match;
    HWND found;
  } search{&match, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if ((*s->match)(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The top-level windows of this thread with the given class and title.
inline HWND FindThreadWindow(const char* window_class, const std::string& title) {
  return FindThreadWindow([&](HWND hwnd) {
    return ClassNameOf(hwnd) == window_class && TextOf(hwnd) == title && ::IsWindowVisible(hwnd);
  });
}

}  // namespace tarvo::gui::testing
