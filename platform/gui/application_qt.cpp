// The application's message loop with Qt.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QDir>
#include <QEventLoop>

#include "platform/gui/controls.h"
#include "platform/gui/native.h"

namespace tarvo::gui {

namespace {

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

class QtApplication : public NativeApplication {
 public:
  QtApplication(const std::string& program_name, bool headless, const std::string& platform)
      : program_name_(program_name) {
    toolkit_argv_[0] = program_name_.data();
    ProvideRuntimeFolder();
    if (headless) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!platform.empty()) {
      setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
    app_ = std::make_unique<GuardedApplication>(toolkit_argc_, toolkit_argv_);
    // The main form's closing ends the program, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void Run() override {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }

  void Quit() override {
    if (loop_ != nullptr) loop_->quit();
  }

  void ProcessMessages() override {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  void SetDesktopFileName(const std::string& id) override {
    QGuiApplication::setDesktopFileName(QString::fromStdString(id));
  }

 private:
  // What the toolkit is given: the program's name and nothing else, so that
  // none of its options (-platform, -display, -reverse...) is taken from the
  // command line.
  std::string program_name_;
  int toolkit_argc_ = 1;
  char* toolkit_argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app_;
  QEventLoop* loop_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeApplication> MakeNativeApplication(const std::string& program_name, bool headless,
                                                         const std::string& platform) {
  return std::make_unique<QtApplication>(program_name, headless, platform);
}

}  // namespace tarvo::gui
