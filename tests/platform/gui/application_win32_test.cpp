// The message loop, the message box and the save dialog of the Win32 backend,
// through the Windows API: a timer's expiries come through whatever loop runs
// (ours, or a modal box's), Terminate ends the loop, and the native dialogs
// are modal and answer what the user chose. The timer itself: timer_test.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::gui {
namespace {

using testing::Win32TestApplication;

// A real message box: modal, with a loop of its own in which the timers go on.
// The timer's handler presses the box's button once it has seen it.
TEST(Win32DialogTest, MessageBoxIsModalAndTimersKeepFiring) {
  Application& app = Win32TestApplication();
  Form form;
  form.SetBounds(0, 0, 392, 300);
  app.CreateForm(form);
  form.Show();
  Timer timer;
  timer.SetInterval(10);
  int ticks_while_open = 0;
  bool owner_disabled = false;
  timer.OnTimer = [&] {
    const HWND box = testing::FindThreadWindow("#32770", "Test Title");
    if (box == nullptr) return;
    owner_disabled = !::IsWindowEnabled(testing::Hwnd(form));
    if (++ticks_while_open == 3) ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  };
  ShowMessage("Interrupt intensive background tasks can sometimes affect calculated CPU speed.");
  EXPECT_EQ(ticks_while_open, 3);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(::IsWindowEnabled(testing::Hwnd(form)));
  form.Close();
}

// The save dialog: the filter and the default name reach it, the name the user
// gives comes back, and cancelling returns false.
TEST(Win32DialogTest, SaveDialogReturnsTheChosenNameOrACancel) {
  Application& app = Win32TestApplication();
  const std::string folder = (std::filesystem::temp_directory_path() / "").string();
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    Timer timer;
    timer.SetInterval(10);
    std::string filter_seen;
    bool answered = false;
    timer.OnTimer = [&] {
      if (answered) return;
      const HWND dialog = testing::FindThreadWindow("#32770", "Save As");
      if (dialog == nullptr) return;
      // The file-type list (control 1136) shows the filter's description.
      char type[256] = {};
      ::GetDlgItemTextA(dialog, 1136, type, sizeof type);
      filter_seen = type;
      answered = true;
      if (accept) {
        // The name box: the Explorer-style dialog's combo box, or the older edit.
        const std::string name = folder + "chosen.txt";
        if (!::SetDlgItemTextA(dialog, 1148, name.c_str())) ::SetDlgItemTextA(dialog, 1152, name.c_str());
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      } else {
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      }
    };
    SaveDialog dialog;
    dialog.SetFilter("Text files|*.txt|All files|*.*");
    dialog.SetFileName("DezAdovuZeduv_OUT.txt");
    const bool chosen = dialog.Execute();
    EXPECT_TRUE(answered);
    EXPECT_EQ(chosen, accept);
    EXPECT_EQ(filter_seen, "Text files");
    if (accept) {
      EXPECT_EQ(std::filesystem::path(dialog.FileName()).filename(), "chosen.txt");
    } else {
      EXPECT_EQ(dialog.FileName(), "DezAdovuZeduv_OUT.txt");
    }
  }
  (void)app;
}

TEST(Win32ApplicationTest, TerminateEndsTheLoopEvenFromAHandler) {
  Application& app = testing::FreshWin32Application();
  Form form;
  form.SetBounds(0, 0, 200, 100);
  app.CreateForm(form);
  Timer timer;
  timer.SetInterval(10);
  int ticks = 0;
  timer.OnTimer = [&] {
    if (++ticks == 3) app.Terminate();
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(form.Visible());
  form.Close();
}

TEST(Win32ApplicationTest, ClosingTheMainFormEndsTheLoop) {
  Application& app = testing::FreshWin32Application();
  Form form;
  form.SetBounds(0, 0, 200, 100);
  app.CreateForm(form);
  Timer timer;
  timer.SetInterval(10);
  timer.OnTimer = [&] {
    timer.SetEnabled(false);
    ::PostMessageA(testing::Hwnd(form), WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(app.Terminated());
}

TEST(Win32ApplicationTest, DisplayIsAvailableHere) {
  // The tests run on a display (Wine's X display, or a Windows desktop).
  EXPECT_TRUE(Application::DisplayAvailable());
}

}  // namespace
}  // namespace tarvo::gui
