// The application object's own rules, on the recording backend: arguments,
// form creation, the message loop and its end, Terminate before the loop, and
// the headless run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/display.h"
#include "platform/os/show_message.h"
#include "platform/text/exception.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using recording::Call;
using testing::Of;
using testing::RecordingApplication;
using testing::TheBackend;

// Runs the application object against the recording backend, so that its message loop can be
// driven and inspected without a window system. A typical test makes an application, hands it a
// form with CreateForm, which runs the form's OnCreate before it returns, then calls Run and
// compares the calls that reached the native. Work given to the backend with Post waits until Run
// handles it, in the loop or in a single ProcessMessages. All tests share one backend, which the
// fixture resets before and after each of them.
class ApplicationRulesTest : public ::testing::Test {
 protected:
  ApplicationRulesTest() { TheBackend().Reset(); }
  ~ApplicationRulesTest() override { TheBackend().Reset(); }

  // The calls on the application's native after it was made.
  static std::vector<std::string> LoopCalls() {
    std::vector<std::string> functions;
    for (const Call& call : TheBackend().Application()->Calls()) {
      // "Made" records the construction, which every application has; without it the list shows
      // what was asked of the native afterwards.
      if (call.function != "Made") functions.push_back(call.function);
    }
    return functions;
  }
};

TEST_F(ApplicationRulesTest, ArgumentsByIndexAndTheToolkitGetsTheProgramsNameOnly) {
  RecordingApplication app({"/opt/tarvo/CPUSpeed", "cr", "5.5", "-platform", "vnc"});
  EXPECT_EQ(app->ParamCount(), 4);
  EXPECT_EQ(app.Argc(), 5);  // nothing taken away
  // With five arguments ParamCount() is 4, as the program's name at index 0 is not counted.
  // Indexes 5 and 6 lie past the end and, like a negative one, give an empty string.
  const std::vector<std::string> expected = {"/opt/tarvo/CPUSpeed", "cr", "5.5", "-platform", "vnc", "", ""};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(app->ParamStr(i), expected[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(app->ParamStr(-1), "");
  EXPECT_EQ(Application::Instance(), &*app);
  // Qt takes options such as "-platform" out of the arguments it is given. Passing on the name
  // alone keeps them for the program, which still sees all five.
  EXPECT_EQ(TheBackend().Application()->Calls().front(),
            (Call{"Made", {"/opt/tarvo/CPUSpeed", "false", ""}}));
  app->SetDesktopFileName("io.github.tarvo.CPUSpeed");
  EXPECT_EQ(TheBackend().Application()->Calls().back(),
            (Call{"SetDesktopFileName", {"io.github.tarvo.CPUSpeed"}}));
}

TEST_F(ApplicationRulesTest, TheDisplayDecidesBetweenHeadlessAndItsPlatform) {
  struct Case {
    DisplayState display;
    Call made;
    bool headless;
  };
  // A usable display hands its platform on to the toolkit. In the last row the display is
  // unusable, so "xcb" is dropped: the native is made headless with an empty platform.
  const Case cases[] = {
      {{true, "", "wayland", ""}, {"Made", {"CPUSpeed", "false", "wayland"}}, false},
      {{true, "", "", ""}, {"Made", {"CPUSpeed", "false", ""}}, false},
      {{false, "DISPLAY and WAYLAND_DISPLAY are not set", "xcb", ""},
       {"Made", {"CPUSpeed", "true", ""}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made.arguments.at(2));
    int argc = 0;
    char* argv[] = {nullptr};
    Application app(argc, argv, c.display);  // no arguments at all: the program's own name
    EXPECT_EQ(app.Headless(), c.headless);
    EXPECT_EQ(TheBackend().Application()->Calls().front(), c.made);
  }
}

// A form whose creation handler fails halfway. The height goes from 558 to 450 before the
// exception and the flag would be set after it, so a test can tell which steps ran.
struct StartUpForm : Form {
  Label status{*this};
  bool rest_of_start_up = false;

  StartUpForm() {
    SetBounds(0, 0, 392, 558);
    status.SetCaption("panel 0");
    OnCreate = [this] {
      SetHeight(450);
      throw tarvo::Exception("High resolution timer is not available");
      rest_of_start_up = true;  // skipped
    };
  }
};

TEST_F(ApplicationRulesTest, FailingCreationHandlerIsReportedAndTheFormStaysMain) {
  RecordingApplication app;
  StartUpForm form;
  // The exception must not leave CreateForm: it ends up in a message box, and the form is
  // registered as the main form all the same.
  app->CreateForm(form);
  ASSERT_EQ(TheBackend().message_boxes.size(), 1u);
  EXPECT_EQ(TheBackend().message_boxes[0].text, "High resolution timer is not available");
  EXPECT_FALSE(form.rest_of_start_up);
  EXPECT_EQ(form.Height(), 450);  // what ran before the exception stays done
  EXPECT_EQ(app->MainForm(), &form);
  EXPECT_EQ(form.status.Caption(), "panel 0");
}

TEST_F(ApplicationRulesTest, MainFormIsForgottenWhenItGoes) {
  RecordingApplication app;
  {
    Form form;
    app->CreateForm(form);
    EXPECT_EQ(app->MainForm(), &form);
  }
  // The form's end has to clear the application's pointer, which would otherwise refer to a
  // destroyed object.
  EXPECT_EQ(app->MainForm(), nullptr);
  Form other;
  app->ReleaseMainForm(other);  // not the main form: nothing happens
  EXPECT_EQ(app->MainForm(), nullptr);
}

TEST_F(ApplicationRulesTest, TerminateBeforeRunEndsTheLoopAtOnce) {
  RecordingApplication app;
  Form form;
  int queued = 0;
  form.OnCreate = [&] {
    // Queued before Run() is called and followed by Terminate(), so it is handled only if Run()
    // goes through the pending messages once even when it has no loop to enter.
    TheBackend().Post([&] { ++queued; });
    app->Terminate();  // as the command-line mode does
  };
  app->CreateForm(form);
  EXPECT_TRUE(app->Terminated());
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(queued, 1);                                                 // pending work was still handled
  EXPECT_EQ(LoopCalls(), std::vector<std::string>{"ProcessMessages"});  // no loop, no Quit
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(Of(form).CountOf("Show"), 0);
}

TEST_F(ApplicationRulesTest, RunShowsTheMainFormAndClosingItEndsTheLoop) {
  RecordingApplication app;
  Form form;
  form.SetBounds(0, 0, 200, 100);
  app->CreateForm(form);
  bool visible_in_the_loop = false;
  // Posted rather than called here, because the form is shown and the loop started only inside
  // Run(). The task looks at both from within and then closes the window, which is what lets Run()
  // return.
  TheBackend().Post([&] {
    visible_in_the_loop = form.Visible() && TheBackend().Application()->LoopRunning();
    recording::UserClose(form);
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_TRUE(visible_in_the_loop);
  EXPECT_EQ(Of(form).CountOf("Show"), 1);
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(app->Terminated());
  // Closing the main form terminates the application, and that is where the Quit comes from;
  // nothing in this test calls Terminate() itself.
  EXPECT_EQ(LoopCalls(), (std::vector<std::string>{"Run", "Quit"}));
}

TEST_F(ApplicationRulesTest, TerminateFromAHandlerInTheLoopEndsIt) {
  RecordingApplication app;
  Form form;
  app->CreateForm(form);
  Timer timer;
  // The interval counts on the backend's own clock, so the third tick falls exactly at time 3 and
  // the numbers below can be compared for equality.
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&] {
    if (++ticks == 3) app->Terminate();
  };
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(TheBackend().Now(), 3);
  EXPECT_EQ(LoopCalls(), (std::vector<std::string>{"Run", "Quit"}));
  EXPECT_TRUE(form.Visible());  // the form stays as it was
}

TEST_F(ApplicationRulesTest, AHeadlessRunEndsWithAStatusInsteadOfWaiting) {
  struct Case {
    const char* why;
    std::string expected;
  };
  // The reason appears in brackets only when there is one; an empty reason must not leave an empty
  // pair behind.
  const Case cases[] = {
      {"", "No display: the window would stay open; ending.\n"},
      {"the X display :77 cannot be reached",
       "No display (the X display :77 cannot be reached): the window would stay open; ending.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int argc = 1;
    char name[] = "CPUSpeed";
    char* argv[] = {name, nullptr};
    Application app(argc, argv, DisplayState{false, c.why, "", ""});
    Form form;
    app.CreateForm(form);
    int queued = 0;
    TheBackend().Post([&] { ++queued; });
    ::testing::internal::CaptureStderr();
    // Without a display nobody could close the window, so a loop would never end. Run() handles
    // the pending work once, reports to standard error and returns its own status instead of 0.
    const int status = app.Run();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
    EXPECT_EQ(status, Application::kNoDisplayStatus);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(LoopCalls(), std::vector<std::string>{"ProcessMessages"});
    // Neither way of showing a window may have been used, so the sum of both counts has to be
    // zero.
    EXPECT_EQ(Of(form).CountOf("Show") + Of(form).CountOf("SetVisible"), 0);
  }
}

TEST_F(ApplicationRulesTest, AHeadlessRunAfterTerminateSucceeds) {
  RecordingApplication app({"CPUSpeed"}, /*headless=*/true);
  Form form;
  // Terminated during creation, the program has finished its work and has no window to keep open,
  // so the missing display is no failure: the status is 0 and nothing is printed.
  form.OnCreate = [&] { app->Terminate(); };
  app->CreateForm(form);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ApplicationRulesTest, MessagesFromBelowTheWindowReachTheSameBoxWhileTheApplicationLives) {
  std::vector<std::string> below;
  // Installed before the application exists, this handler is the one that the application replaces
  // while it lives and puts back when it goes.
  const os::MessageHandler previous =
      os::SetMessageHandler([&](const std::string& text) { below.push_back(text); });
  {
    RecordingApplication app;
    app->SetTitle("TARVO CPU Speed");
    os::ShowMessage("SetWinMHz: Failed to set ~MHz!");
    ASSERT_EQ(TheBackend().message_boxes.size(), 1u);
    EXPECT_EQ(TheBackend().message_boxes[0].text, "SetWinMHz: Failed to set ~MHz!");
    EXPECT_EQ(TheBackend().message_boxes[0].title, "TARVO CPU Speed");
  }
  os::ShowMessage("after the application");
  // The handler refers to the local list, so it must be taken out before the test returns.
  os::SetMessageHandler(previous);
  // One entry only: the message sent while the application lived went to its box and not here too.
  EXPECT_EQ(below, std::vector<std::string>{"after the application"});
}

}  // namespace
}  // namespace tarvo::gui
