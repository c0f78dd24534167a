// The application's message loop on Windows.
#include <windows.h>

#include "platform/gui/controls_win32.h"
#include "platform/gui/native.h"

namespace tarvo::gui {

namespace {

class Win32Application : public NativeApplication {
 public:
  void Run() override {
    quit_ = false;
    MSG message;
    while (!quit_) {
      const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) break;  // WM_QUIT (posted by someone else), or no queue
      win32::DispatchLoopMessage(message);
    }
  }

  void Quit() override {
    quit_ = true;
    // Wakes the loop if it waits for a message; a modal loop that takes this
    // one instead returns to ours, which then sees the flag.
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_NULL, 0, 0);
  }

  void ProcessMessages() override {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Not ours to take: the loop that waits for it shall see it.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      win32::DispatchLoopMessage(message);
    }
  }

  // The taskbar matches the window to the program by the program's file (and
  // the shortcut that started it); there is no desktop entry to name.
  void SetDesktopFileName(const std::string& /*id*/) override {}

 private:
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<NativeApplication> MakeNativeApplication(const std::string& /*program_name*/,
                                                         bool /*headless*/, const std::string& /*platform*/) {
  return std::make_unique<Win32Application>();
}

}  // namespace tarvo::gui
