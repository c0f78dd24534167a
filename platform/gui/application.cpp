/*
 * Wraps a native application object, which runs the actual message loop, and keeps the arguments,
 * the main form and the termination state around it. Construction publishes the object through a
 * file-wide pointer and routes os messages to ShowMessage; destruction undoes both. CreateForm has
 * to come before Run, or Run has no form to show. Terminate reaches Run through terminated_, which
 * is never reset, and quits the native loop only while loop_running_ is set.
 */
#include "platform/gui/application.h"

#include <cstdio>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/native.h"

namespace tarvo::gui {

namespace {

Application* instance = nullptr;

}  // namespace

Application::Application(int& argc, char** argv, bool headless) : Application(argc, argv, headless, {}) {}

Application::Application(int& argc, char** argv, const DisplayState& display)
    : Application(argc, argv, !display.visible, display.visible ? display.platform : std::string()) {
  headless_reason_ = display.reason;
}

Application::Application(int& argc, char** argv, bool headless, const std::string& platform)
    : headless_(headless) {
  // A null entry becomes empty text, so later arguments keep their index.
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i] != nullptr ? argv[i] : "");
  // The toolkit is given the program's name only.
  native_ =
      MakeNativeApplication(args_.empty() ? std::string("CPUSpeed") : args_.front(), headless_, platform);
  instance = this;
  previous_handler_ = os::SetMessageHandler([](const std::string& text) { ShowMessage(text); });
}

Application::~Application() {
  os::SetMessageHandler(previous_handler_);
  if (instance == this) instance = nullptr;
}

Application* Application::Instance() { return instance; }

bool Application::DisplayAvailable() { return FindDisplay().visible; }

void Application::SetDesktopFileName(const std::string& id) { native_->SetDesktopFileName(id); }

// The program name is not counted: three entries in args_ give 2, and ParamStr(2) is the last.
int Application::ParamCount() const { return args_.empty() ? 0 : static_cast<int>(args_.size()) - 1; }

std::string Application::ParamStr(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= args_.size()) return {};
  return args_[static_cast<std::size_t>(index)];
}

void Application::CreateForm(Form& form) {
  main_form_ = &form;
  // Calling a copy keeps the running handler intact if it assigns form.OnCreate anew.
  const Event handler = form.OnCreate;
  Guard(handler);
}

void Application::ReleaseMainForm(const Form& form) {
  if (main_form_ == &form) main_form_ = nullptr;
}

int Application::Run() {
  if (terminated_) {
    ProcessMessages();
    return 0;
  }
  if (headless_) {
    ProcessMessages();
    // A handler run by ProcessMessages may have called Terminate, which makes this a normal end
    // with status 0.
    if (terminated_) return 0;
    const std::string why = headless_reason_.empty() ? std::string() : " (" + headless_reason_ + ")";
    std::fprintf(stderr, "No display%s: the window would stay open; ending.\n", why.c_str());
    return kNoDisplayStatus;
  }
  if (main_form_ != nullptr) main_form_->Show();
  if (terminated_) return 0;  // closed while it opened
  // Set only after Show, so a Terminate during Show leaves just the flag tested above.
  loop_running_ = true;
  native_->Run();
  loop_running_ = false;
  return 0;
}

void Application::ProcessMessages() { native_->ProcessMessages(); }

void Application::Terminate() {
  terminated_ = true;
  // The loop ends when control comes back to it; a modal box open inside it
  // keeps its own loop until it is closed.
  if (loop_running_) native_->Quit();
}

}  // namespace tarvo::gui
