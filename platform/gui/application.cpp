#include "platform/gui/application.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QApplication>
#include <QDir>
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

// The toolkit wants a private folder for run-time files and complains on
// standard error when XDG_RUNTIME_DIR does not name one; it then takes
// <temp>/runtime-<user>. Name that same folder before it starts (making it,
// private, when it is missing), so that a normal run prints nothing of the
// toolkit's. A folder there that is not ours and private is left for the
// toolkit to report.
void ProvideRuntimeFolder() {
  if (EnvironmentSet("XDG_RUNTIME_DIR")) return;
  const passwd* user = getpwuid(geteuid());
  const std::string folder =
      QDir::tempPath().toStdString() + "/runtime-" + (user != nullptr ? user->pw_name : "");
  mkdir(folder.c_str(), 0700);  // an existing one is checked below
  struct stat status {};
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & 0777) != 0700) {
    return;
  }
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

// Names the platform that FindDisplay chose; true when there is none to see.
bool ChoosePlatform(const DisplayState& display) {
  if (display.visible && !display.platform.empty()) setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);
  return !display.visible;
}

}  // namespace

Application::Application(int& argc, char** argv, bool headless) : headless_(headless) {
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i] != nullptr ? argv[i] : "");
  program_name_ = args_.empty() ? std::string("CPUSpeed") : args_.front();
  toolkit_argv_[0] = program_name_.data();
  ProvideRuntimeFolder();
  if (headless_) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  app_ = std::make_unique<GuardedApplication>(toolkit_argc_, toolkit_argv_);
  // The main form's closing ends the program, not the last window's.
  QApplication::setQuitOnLastWindowClosed(false);
  instance = this;
  previous_handler_ = os::SetMessageHandler([](const std::string& text) { ShowMessage(text); });
}

Application::Application(int& argc, char** argv, const DisplayState& display)
    : Application(argc, argv, ChoosePlatform(display)) {
  headless_reason_ = display.reason;
}

Application::~Application() {
  os::SetMessageHandler(previous_handler_);
  if (instance == this) instance = nullptr;
}

Application* Application::Instance() { return instance; }

bool Application::DisplayAvailable() { return FindDisplay().visible; }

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
    const std::string why = headless_reason_.empty() ? std::string() : " (" + headless_reason_ + ")";
    std::fprintf(stderr, "No display%s: the window would stay open; ending.\n", why.c_str());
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
