// The application object: message loop, title, arguments, Terminate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/display.h"
#include "platform/os/show_message.h"

namespace tarvo::gui {

class Form;
class NativeApplication;

class Application {
 public:
  // Creates the toolkit application. `headless` runs it without showing
  // anything (Qt: on the offscreen platform): message boxes go to standard
  // error. While it lives,
  // os::ShowMessage shows the same message box as ShowMessage. One at a time.
  // The arguments are the program's own: the toolkit is given the program's
  // name only, so that none of its options (-platform, -display, -reverse...)
  // is taken from the command line.
  Application(int& argc, char** argv, bool headless = false);
  // The same on the display that FindDisplay found: headless when no person
  // can see a window, on the platform it names otherwise.
  Application(int& argc, char** argv, const DisplayState& display);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Instance();

  // Whether a person can see a window (FindDisplay). Call before constructing.
  static bool DisplayAvailable();

  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Title() const { return title_; }
  bool Headless() const { return headless_; }
  // The id of the program's desktop entry (its file name without ".desktop"):
  // the desktop matches the window to its menu entry and icon by it.
  void SetDesktopFileName(const std::string& id);

  // Arguments after the program name; ParamStr(0) is the program's path, an
  // index past the last gives empty text.
  int ParamCount() const;
  std::string ParamStr(int index) const;
  const std::vector<std::string>& Arguments() const { return args_; }

  // Runs form.OnCreate guarded: an exception is shown in a message box, the rest
  // of the handler is skipped, and the form is still the main form.
  void CreateForm(Form& form);
  Form* MainForm() const { return main_form_; }
  // Forgets the main form (a form does this when it goes).
  void ReleaseMainForm(const Form& form);

  // Shows the main form (unless headless) and runs the message loop until the
  // main form is closed or Terminate is taken up. Returns the exit status.
  // Terminate asked before Run ends the loop as soon as it starts.
  // Headless, a loop that would wait for a person is not started: Run handles
  // the pending events and returns kNoDisplayStatus unless Terminate was asked.
  int Run();
  static constexpr int kNoDisplayStatus = 3;
  // Handle all pending events, then return.
  void ProcessMessages();
  // Ask the loop to end; returns at once.
  void Terminate();
  bool Terminated() const { return terminated_; }

 private:
  Application(int& argc, char** argv, bool headless, const std::string& platform);

  std::unique_ptr<NativeApplication> native_;
  bool loop_running_ = false;
  os::MessageHandler previous_handler_;
  std::vector<std::string> args_;
  std::string title_;
  Form* main_form_ = nullptr;
  bool headless_ = false;
  std::string headless_reason_;
  bool terminated_ = false;
};

}  // namespace tarvo::gui
