// The application object: arguments, form creation, the message loop and its
// end, and the form's own life.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <QApplication>
#include <QMetaObject>
#include <QTimer>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/text/exception.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui {
namespace {

// Takes the application through start-up, its loop and its end, with forms and timers as the
// moving parts. Tests that neither call Run nor Terminate share TestApplication; the others begin
// with FreshApplication and call it again at the end, so that a terminated or headless application
// is not left to later tests. In the loop tests CreateForm comes first, and then a handler, a
// one-shot or a repeating timer asks for the end while Run's return value is checked. The form
// tests need the application only because a widget cannot exist without one.
TEST(ApplicationTest, ArgumentsByIndex) {
  Application& app = testing::TestApplication();
  // The count leaves out index 0: three strings can be read, 0 to 2, yet the count is 2.
  EXPECT_EQ(app.ParamCount(), 2);
  EXPECT_EQ(app.ParamStr(0), "gui_tests");
  EXPECT_EQ(app.ParamStr(1), "cr");
  EXPECT_EQ(app.ParamStr(2), "5.5");
  // An index on either side of 0 to 2 gives an empty string, not an error.
  EXPECT_EQ(app.ParamStr(3), "");
  EXPECT_EQ(app.ParamStr(-1), "");
  EXPECT_EQ(Application::Instance(), &app);
}

// Sets or removes environment variables for one test, and puts them back.
class ScopedEnvironment {
 public:
  // The old value has to be remembered before the change, since it can no longer be read
  // afterwards. A null value removes the variable, which is not the same as setting it to an empty
  // string.
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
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
  // Only the first call for a name stores anything, so setting one variable twice still restores
  // what stood there before the first change.
  void Remember(const char* name) {
    for (const auto& entry : saved_) {
      if (entry.first == name) return;
    }
    const char* value = std::getenv(name);
    // The value is copied into a string because a later setenv or unsetenv may invalidate the
    // pointer getenv returned.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  // One entry for each name touched; nullopt marks a variable that did not exist and must be
  // removed again, not left behind empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ApplicationTest, DisplayAvailableFromTheEnvironment) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool available;
  };
  // One non-empty variable of the three is enough, and an empty string counts as unset, as the
  // second and the last case show.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},    {nullptr, "", "", false},
      {nullptr, ":0", nullptr, true},        {nullptr, nullptr, "wayland-0", true},
      {"offscreen", nullptr, nullptr, true}, {"", "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-") << " "
                 << (c.wayland ? c.wayland : "-"));
    // Built inside the loop body, so its destructor restores the environment before the next case
    // sets its own.
    ScopedEnvironment env;
    env.Set("QT_QPA_PLATFORM", c.platform);
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(Application::DisplayAvailable(), c.available);
  }
}

// A form whose creation handler fails halfway. The constructor only installs the handlers;
// OnCreate runs later, from CreateForm, where the exception is caught.
struct StartUpForm : Form {
  Label status{*this};
  bool rest_of_start_up = false;
  int destroyed = 0;

  StartUpForm() {
    SetBounds(0, 0, 392, 558);
    status.SetCaption("panel 0");
    OnCreate = [this] {
      SetHeight(450);
      throw tarvo::Exception("High resolution timer is not available");
      rest_of_start_up = true;  // skipped
    };
    OnDestroy = [this] { ++destroyed; };
  }
  // Destroy is called here, while the counter that the OnDestroy handler increments still exists;
  // once the base destructor runs, the members of this struct are gone.
  ~StartUpForm() override { Destroy(); }
};

TEST(ApplicationTest, FailingCreationHandlerIsReportedAndTheFormStaysMain) {
  Application& app = testing::TestApplication();
  // Has to exist before CreateForm, because the exception's message is collected during that call.
  DialogHook dialogs;
  StartUpForm form;
  app.CreateForm(form);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"High resolution timer is not available"});
  EXPECT_FALSE(form.rest_of_start_up);
  EXPECT_EQ(form.Height(), 450);  // what ran before the exception stays done
  EXPECT_EQ(app.MainForm(), &form);
  EXPECT_EQ(form.status.Caption(), "panel 0");
}

TEST(ApplicationTest, MainFormIsForgottenWhenItGoes) {
  // The inner scope ends the form while the application lives on, which would otherwise keep a
  // dangling pointer as its main form.
  Application& app = testing::TestApplication();
  {
    Form form;
    app.CreateForm(form);
    EXPECT_EQ(app.MainForm(), &form);
  }
  EXPECT_EQ(app.MainForm(), nullptr);
}

TEST(ApplicationTest, ProcessMessagesRunsWhatIsQueued) {
  Application& app = testing::TestApplication();
  int ran = 0;
  // A queued call is only posted, even within the same thread. A direct one would run at once, and
  // the count would not be 0 before ProcessMessages.
  QMetaObject::invokeMethod(
      qApp, [&] { ++ran; }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(
      qApp, [&] { ++ran; }, Qt::QueuedConnection);
  EXPECT_EQ(ran, 0);
  app.ProcessMessages();
  EXPECT_EQ(ran, 2);
}

TEST(ApplicationTest, TerminateBeforeRunEndsTheLoopAtOnce) {
  Application& app = testing::FreshApplication();
  Form form;
  int queued = 0;
  form.OnCreate = [&] {
    QMetaObject::invokeMethod(
        qApp, [&] { ++queued; }, Qt::QueuedConnection);
    app.Terminate();  // as the command-line mode does
  };
  app.CreateForm(form);
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(queued, 1);  // pending work was still handled
  EXPECT_FALSE(form.Visible());
  testing::FreshApplication();
}

TEST(ApplicationTest, ClosingTheMainFormEndsTheLoop) {
  Application& app = testing::FreshApplication();
  Form form;
  form.SetBounds(0, 0, 200, 100);
  app.CreateForm(form);
  bool was_visible = false;
  // Fires only once Run handles events, so the form is looked at from inside the loop. Nothing in
  // the test calls Show, and the result is recorded before Close hides the form again.
  QTimer::singleShot(1, [&] {
    was_visible = form.Visible() && form.Widget()->isVisible();
    form.Close();
  });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(was_visible);
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(app.Terminated());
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
  // At least three, not exactly three, which leaves room for an expiry handled between Terminate
  // and the end of the loop.
  EXPECT_GE(ticks, 3);
  testing::FreshApplication();
}

TEST(ApplicationTest, HeadlessRunEndsWithAStatusInsteadOfWaiting) {
  Application& app = testing::FreshApplication(/*headless=*/true);
  Form form;
  app.CreateForm(form);
  ::testing::internal::CaptureStderr();
  const int status = app.Run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, Application::kNoDisplayStatus);
  EXPECT_NE(err.find("No display"), std::string::npos);
  EXPECT_FALSE(form.Widget()->isVisible());
  testing::FreshApplication();
}

TEST(ApplicationTest, HeadlessRunAfterTerminateSucceeds) {
  Application& app = testing::FreshApplication(/*headless=*/true);
  Form form;
  // Ending before Run takes precedence over the missing display: the same headless set-up now
  // gives 0, not the no-display status.
  form.OnCreate = [&] { app.Terminate(); };
  app.CreateForm(form);
  EXPECT_EQ(app.Run(), 0);
  testing::FreshApplication();
}

TEST(FormTest, DestroyRunsOnDestroyOnceAndCaptionIsTheWindowTitle) {
  testing::TestApplication();
  Form form;
  int destroyed = 0;
  form.OnDestroy = [&] { ++destroyed; };
  form.SetCaption("TARVO CPU Speed v0.99");
  EXPECT_EQ(form.Widget()->windowTitle(), QString("TARVO CPU Speed v0.99"));
  form.Destroy();
  form.Destroy();
  EXPECT_EQ(destroyed, 1);
}

TEST(FormTest, IconComesFromTheGivenPixels) {
  testing::TestApplication();
  Form form;
  // The bytes run alpha, red, green, blue from the top: 0xFFFF0000 is alpha 255 and red 255.
  std::vector<std::uint32_t> pixels(32 * 32, 0xFF0000FFu);  // opaque blue
  pixels[0] = 0xFFFF0000u;                                  // one red corner
  form.SetIcon(32, 32, pixels.data());
  // Asked for at its own size, so no scaling can blend the single red pixel into its neighbours.
  const QImage image = form.Widget()->windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(31, 31), QColor(0, 0, 255));
}

TEST(FormTest, StartsHiddenShowsAndCloses) {
  testing::TestApplication();
  Form form;
  form.SetBounds(0, 0, 392, 558);
  form.CenterOnScreen();
  EXPECT_FALSE(form.Visible());
  form.Show();
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(form.Widget()->isVisible());
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Widget()->isVisible());
}

}  // namespace
}  // namespace tarvo::gui
