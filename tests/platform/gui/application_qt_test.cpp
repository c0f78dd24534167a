// The application and the form on Qt: the display check, what the toolkit is
// given, its run-time folder, its message loop and its end, and the window's
// title, icon and visibility. (Their rules: tests/platform/gui/rules.)
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/display.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui {
namespace {

// Sets or removes environment variables for one test, and puts them back.
class ScopedEnvironment {
 public:
  // Remembers before it changes anything, so the destructor can restore what was there before the
  // first call. A null value removes the variable, which is not the same as setting it to an empty
  // text.
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  // A variable that was not set before is removed again, not left behind empty.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // Keeps the first value only. If a name set twice were saved twice, the destructor, going
  // through the list in order, would end by restoring the test's own first value.
  void Remember(const char* name) {
    for (const auto& entry : saved_) {
      if (entry.first == name) return;
    }
    const char* value = std::getenv(name);
    // The text is copied, because the pointer from getenv may no longer hold after the next setenv
    // or unsetenv.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A local socket that listens and never answers: a display server that has
// hung. `abstract` names it in the abstract namespace, as the X library
// looks for local X servers first.
class SilentServer {
 public:
  // An abstract address starts with a zero byte, which the zeroed structure already holds, and the
  // name follows from the second byte.
  SilentServer(const std::string& name, bool abstract) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.c_str(), name.size());
    // An abstract name has no terminator: every byte within the length belongs to it, so the
    // length must be exact. A path counts its terminator instead. For "/tmp/.X11-unix/X700", 19
    // characters, both come to the offset of sun_path plus 20.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) +
                                               name.size() + (abstract ? 0 : 1));
    // bind fails when the name is taken, and FreeXDisplay relies on that. Nothing here calls
    // accept: the system completes connections by itself and keeps them in the queue, so a client
    // gets connected but never hears anything.
    listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                 listen(fd_, 64) == 0;
    // Only a socket with a path leaves a file to remove; an abstract name goes when the descriptor
    // is closed.
    if (!abstract) path_ = name;
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);  // a connection left waiting is refused now
    if (!path_.empty()) unlink(path_.c_str());
  }
  bool Listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
  std::string path_;
};

// An X display number with no server on it.
int FreeXDisplay() {
  // Starts between 700 and 899 by the process id (12345 gives 845), so that test processes running
  // at once tend to start apart, and counts up until a number is free.
  for (int number = 700 + getpid() % 200;; ++number) {
    const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
    // A socket file rules the number out even if no server listens on it any more.
    if (access(socket_path.c_str(), F_OK) == 0) continue;
    // Takes the abstract name for a moment to see whether it is free. The probe gives it back on
    // return, so that a caller can listen on it.
    SilentServer probe(socket_path, /*abstract=*/true);
    if (probe.Listening()) return number;  // nobody else has it
  }
}

struct DisplayCase {
  const char* what;
  // An empty text means set but empty, which the case "all empty" expects to count like unset.
  std::optional<std::string> platform;  // QT_QPA_PLATFORM; nullopt: unset
  std::optional<std::string> display;   // DISPLAY
  std::optional<std::string> wayland;   // WAYLAND_DISPLAY
  bool visible;
  std::string reason;
  // What DisplayState::platform should hold: "wayland" where QT_QPA_PLATFORM is unset and the
  // compositor was found, empty in the other cases, also when the variable itself chose the
  // platform.
  std::string toolkit_platform;
};

TEST(DisplayTest, OnlyADisplayThatAnswersCountsAndInvisiblePlatformsAreHeadless) {
  const std::string free_x = ":" + std::to_string(FreeXDisplay());
  // A Wayland compositor's socket in a private run-time folder.
  const std::string runtime =
      (QDir::tempPath() + "/tarvo-display-" + QString::number(getpid())).toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(runtime)));
  // Must listen until the last case has run. It never answers, yet the Wayland cases expect a
  // visible display: for Wayland a connection is enough, while an X server has to reply (see the
  // next test).
  const SilentServer compositor(runtime + "/wayland-test", /*abstract=*/false);
  ASSERT_TRUE(compositor.Listening());

  const DisplayCase cases[] = {
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, false,
       "DISPLAY and WAYLAND_DISPLAY are not set", ""},
      {"all empty", "", "", "", false, "DISPLAY and WAYLAND_DISPLAY are not set", ""},
      {"offscreen", "offscreen", ":0", std::nullopt, false, "QT_QPA_PLATFORM=offscreen shows no window", ""},
      {"minimal", "minimal", std::nullopt, std::nullopt, false, "QT_QPA_PLATFORM=minimal shows no window",
       ""},
      {"minimal with options", "minimal:enable_fonts", ":0", std::nullopt, false,
       "QT_QPA_PLATFORM=minimal:enable_fonts shows no window", ""},
      {"offscreen first in a list", "offscreen;xcb", ":0", std::nullopt, false,
       "QT_QPA_PLATFORM=offscreen;xcb shows no window", ""},
      {"a remote view", "vnc", std::nullopt, std::nullopt, true, "", ""},
      {"a frame buffer", "linuxfb", std::nullopt, std::nullopt, true, "", ""},
      {"stale X display", std::nullopt, free_x, std::nullopt, false,
       "the X display " + free_x + " cannot be reached", ""},
      {"X without a display", "xcb", std::nullopt, "wayland-test", false,
       "QT_QPA_PLATFORM=xcb; DISPLAY is not set", ""},
      {"Wayland", std::nullopt, std::nullopt, "wayland-test", true, "", "wayland"},
      {"Wayland after a stale X display", std::nullopt, free_x, "wayland-test", true, "", "wayland"},
      {"Wayland chosen", "wayland", std::nullopt, "wayland-test", true, "", ""},
      {"stale Wayland display", std::nullopt, std::nullopt, "wayland-gone", false,
       "the Wayland display wayland-gone cannot be reached", ""},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so no case sees the variables of the one before.
    ScopedEnvironment env;
    env.Set("QT_QPA_PLATFORM", c.platform ? c.platform->c_str() : nullptr);
    env.Set("DISPLAY", c.display ? c.display->c_str() : nullptr);
    env.Set("WAYLAND_DISPLAY", c.wayland ? c.wayland->c_str() : nullptr);
    // A plain name in WAYLAND_DISPLAY is looked up in this folder: "wayland-test" leads to the
    // socket above, "wayland-gone" to nothing.
    env.Set("XDG_RUNTIME_DIR", runtime.c_str());
    const DisplayState state = FindDisplay();
    EXPECT_EQ(state.visible, c.visible);
    EXPECT_EQ(state.reason, c.reason);
    EXPECT_EQ(state.platform, c.toolkit_platform);
    // Has to be asked while the case's environment still stands.
    EXPECT_EQ(Application::DisplayAvailable(), c.visible);
  }
  QDir(QString::fromStdString(runtime)).removeRecursively();
}

TEST(DisplayTest, AnXServerThatDoesNotAnswerIsGivenUp) {
  const int number = FreeXDisplay();
  const SilentServer hung("/tmp/.X11-unix/X" + std::to_string(number), /*abstract=*/true);
  ASSERT_TRUE(hung.Listening());
  ScopedEnvironment env;
  env.Set("QT_QPA_PLATFORM", nullptr);
  env.Set("WAYLAND_DISPLAY", nullptr);
  const std::string display = ":" + std::to_string(number);
  env.Set("DISPLAY", display.c_str());
  // Connecting succeeds without the server's help, so only the time limit can end the wait for its
  // reply; 200 ms keeps that short.
  const DisplayState state = FindDisplay(/*timeout_ms=*/200);
  EXPECT_FALSE(state.visible);
  EXPECT_EQ(state.reason, "the X display " + display + " cannot be reached");
}

TEST(DisplayTest, AWaylandCompositorThatTakesNoConnectionsIsGivenUp) {
  const std::string runtime = (QDir::tempPath() + "/tarvo-busy-" + QString::number(getpid())).toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(runtime)));
  {
    // This block ends before the folder is removed, so the socket is closed and its file unlinked
    // first.
    const SilentServer compositor(runtime + "/wayland-busy", /*abstract=*/false);
    ASSERT_TRUE(compositor.Listening());
    // Fill its queue of connections waiting to be taken.
    std::vector<int> waiting;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = runtime + "/wayland-busy";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Without SOCK_NONBLOCK, connect would wait for room once the queue is full; with it, it fails
    // at once and ends the loop. With a backlog of 64 that happens after some 65 connections, far
    // below the limit of 1000.
    for (int i = 0; i < 1000; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      // Stored before connecting, so that the refused descriptor is closed with the others.
      waiting.push_back(fd);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) break;
    }
    ScopedEnvironment env;
    env.Set("QT_QPA_PLATFORM", nullptr);
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", "wayland-busy");
    env.Set("XDG_RUNTIME_DIR", runtime.c_str());
    const DisplayState state = FindDisplay();
    EXPECT_FALSE(state.visible);
    EXPECT_EQ(state.reason, "the Wayland display wayland-busy cannot be reached");
    for (const int fd : waiting) close(fd);
  }
  QDir(QString::fromStdString(runtime)).removeRecursively();
}

// The toolkit is given the program's name only: its own options in the
// program's arguments are the program's to judge.
TEST(ApplicationTest, ToolkitOptionsOnTheCommandLineAreLeftToTheProgram) {
  // Qt allows one application object at a time, so the shared one has to go before this test makes
  // its own; the block below ends that one before a fresh shared one is made.
  testing::TestApplicationSlot().reset();
  {
    // Writable and static, because QApplication may use argc and argv for as long as it lives.
    static char name[] = "gui_tests";
    static char reverse[] = "-reverse";
    static char platform[] = "-platform";
    static char vnc[] = "vnc";
    static char* argv[] = {name, reverse, platform, vnc, nullptr};
    int argc = 4;
    Application app(argc, argv);
    // Qt takes the options it knows out of the arguments it is given and lowers the count. Had it
    // seen these, "-reverse" would also have turned the layout right to left and "-platform vnc"
    // would have asked for another platform.
    EXPECT_EQ(argc, 4);
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("gui_tests")});
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // The program's name is not counted: four arguments give 3, and ParamStr(1) is the first after
    // the name.
    EXPECT_EQ(app.ParamCount(), 3);
    EXPECT_EQ(app.ParamStr(1), "-reverse");
    EXPECT_EQ(app.ParamStr(3), "vnc");
  }
  testing::FreshApplication();
}

TEST(ApplicationTest, ARuntimeFolderIsNamedWhenNoneIs) {
  testing::TestApplicationSlot().reset();
  ScopedEnvironment env;
  env.Set("XDG_RUNTIME_DIR", nullptr);
  // Static, because a message handler is a plain function pointer and its lambda can capture
  // nothing.
  static std::vector<std::string>* seen = nullptr;
  std::vector<std::string> messages;
  seen = &messages;
  // Installed before the application is made, so that messages from its start are caught too.
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { seen->push_back(text.toStdString()); });
  testing::FreshApplication();
  // Asked for its side effect: Qt warns here when XDG_RUNTIME_DIR is unset or the folder has the
  // wrong permissions, so an empty list of messages shows that it accepts the folder.
  QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  qInstallMessageHandler(previous);
  EXPECT_EQ(messages, std::vector<std::string>{});
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(folder, nullptr);
  const passwd* user = getpwuid(geteuid());
  EXPECT_EQ(std::string(folder), QDir::tempPath().toStdString() + "/runtime-" + user->pw_name);
  struct stat status {};
  ASSERT_EQ(stat(folder, &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(status.st_uid, geteuid());
}

TEST(ApplicationTest, ANamedRuntimeFolderIsKept) {
  testing::TestApplicationSlot().reset();
  ScopedEnvironment env;
  env.Set("XDG_RUNTIME_DIR", "/somewhere/else");
  testing::FreshApplication();
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/somewhere/else");
}

TEST(ApplicationTest, ProcessMessagesRunsWhatIsQueued) {
  Application& app = testing::TestApplication();
  int ran = 0;
  // A queued call waits for the event loop even when made from the same thread, hence the count of
  // 0 before ProcessMessages.
  QMetaObject::invokeMethod(
      qApp, [&] { ++ran; }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(
      qApp, [&] { ++ran; }, Qt::QueuedConnection);
  EXPECT_EQ(ran, 0);
  app.ProcessMessages();
  EXPECT_EQ(ran, 2);
}

TEST(ApplicationTest, ClosingTheMainFormEndsTheLoop) {
  Application& app = testing::FreshApplication();
  Form form;
  form.SetBounds(0, 0, 200, 100);
  app.CreateForm(form);
  bool was_visible = false;
  // Fires only once Run is processing events. Visibility is noted in there because the form is
  // hidden again by the time Run returns.
  QTimer::singleShot(1, [&] {
    was_visible = form.Visible() && WidgetOf(form)->isVisible();
    form.Close();
  });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(was_visible);
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(app.Terminated());
  // Leaves later tests an application that has not been terminated.
  testing::FreshApplication();
}

TEST(ApplicationTest, TerminateDuringTheLoopEndsIt) {
  Application& app = testing::FreshApplication();
  Form form;
  app.CreateForm(form);
  Timer timer;
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&] {
    if (++ticks == 3) app.Terminate();
  };
  EXPECT_EQ(app.Run(), 0);
  // More than three is allowed, since a tick may still arrive between Terminate and the end of the
  // loop.
  EXPECT_GE(ticks, 3);
  testing::FreshApplication();
}

TEST(FormTest, CaptionIsTheWindowTitle) {
  testing::TestApplication();
  Form form;
  form.SetCaption("TARVO CPU Speed v0.99");
  EXPECT_EQ(WidgetOf(form)->windowTitle(), QString("TARVO CPU Speed v0.99"));
}

TEST(FormTest, IconComesFromTheGivenPixels) {
  testing::TestApplication();
  Form form;
  // Pixels are 0xAARRGGBB, row by row from the top. Red and blue would trade places if the
  // channels were read in the wrong order, and the single red pixel shows a flipped image.
  std::vector<std::uint32_t> pixels(32 * 32, 0xFF0000FFu);  // opaque blue
  pixels[0] = 0xFFFF0000u;                                  // one red corner
  form.SetIcon(32, 32, pixels.data());
  const QImage image = WidgetOf(form)->windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(31, 31), QColor(0, 0, 255));
}

TEST(FormTest, StartsHiddenShowsAndCloses) {
  testing::TestApplication();
  Form form;
  form.SetBounds(0, 0, 392, 558);
  // Placing the form must not show it, which the next line checks.
  form.CenterOnScreen();
  EXPECT_FALSE(form.Visible());
  form.Show();
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(WidgetOf(form)->isVisible());
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(WidgetOf(form)->isVisible());
}

}  // namespace
}  // namespace tarvo::gui
