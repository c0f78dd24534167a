#include "platform/gui/application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QApplication>
#include <QEventLoop>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/text/exception.h"

namespace tarvo::gui {

namespace {

Application* instance = nullptr;

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The toolkit application, with the last line of defence: an exception that
// leaves an event handler anywhere is shown, and the program goes on.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    bool handled = false;
    Guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
  }
};

}  // namespace

Application::Application(int& argc, char** argv, bool headless) : headless_(headless) {
  if (headless_) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  app_ = std::make_unique<GuardedApplication>(argc, argv);
  // The main form's closing ends the program, not the last window's.
  QApplication::setQuitOnLastWindowClosed(false);
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i] != nullptr ? argv[i] : "");
  instance = this;
  previous_handler_ = os::SetMessageHandler([](const std::string& text) { ShowMessage(text); });
}

Application::~Application() {
  os::SetMessageHandler(previous_handler_);
  if (instance == this) instance = nullptr;
}

Application* Application::Instance() { return instance; }

bool Application::DisplayAvailable() {
  return EnvironmentSet("QT_QPA_PLATFORM") || EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

void Application::SetDesktopFileName(const std::string& id) {
  QGuiApplication::setDesktopFileName(QString::fromStdString(id));
}

int Application::ParamCount() const { return args_.empty() ? 0 : static_cast<int>(args_.size()) - 1; }

std::string Application::ParamStr(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= args_.size()) return {};
  return args_[static_cast<std::size_t>(index)];
}

void Application::CreateForm(Form& form) {
  main_form_ = &form;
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
    if (terminated_) return 0;
    std::fputs("No display: the window would stay open; ending.\n", stderr);
    return kNoDisplayStatus;
  }
  if (main_form_ != nullptr) main_form_->Show();
  if (terminated_) return 0;  // closed while it opened
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  return 0;
}

void Application::ProcessMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::Terminate() {
  terminated_ = true;
  // The loop ends when control comes back to it; a modal box open inside it
  // keeps its own loop until it is closed.
  if (loop_ != nullptr) loop_->quit();
}

}  // namespace tarvo::gui
