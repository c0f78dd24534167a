// Exception reporting, the message box and the save dialog, on the recording
// backend: what the handlers' exceptions show, the box's title, the test hook
// and its nesting, the native dialogs' answers and the headless run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/os/show_message.h"
#include "platform/text/exception.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using testing::RecordingApplication;
using testing::TheBackend;

// Each fixture test drives Guard, ShowMessage or SaveDialog and then reads what arrived: in the
// backend's message_boxes and save_requests, or in a DialogHook's own lists while one is alive.
// The backend is shared by the tests, so the fixture resets it before and after each, and loops
// over cases clear the list they count. Answers to a save dialog are queued before Execute, which
// takes them. The headless test stands outside the fixture because it needs an application made
// with the headless flag, and does its own resetting.
class DialogsRulesTest : public testing::RulesTest {};

TEST_F(DialogsRulesTest, GuardShowsTheMessageOfWhatLeftTheHandlerAndGoesOn) {
  struct Case {
    const char* what;
    Event handler;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"program exception", [] { throw tarvo::Exception("High resolution timer is not available"); },
       "High resolution timer is not available"},
      {"derived exception", [] { throw EConvertError("'x' is not a valid floating point value"); },
       "'x' is not a valid floating point value"},
      {"standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"anything else", [] { throw 42; }, "Unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list grows with each box, so without this the second case would be compared with two
    // messages instead of one.
    TheBackend().message_boxes.clear();
    Guard(c.handler);  // returns: the program goes on
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
  }
  TheBackend().message_boxes.clear();
  Guard([] {});
  // An empty Event is accepted like a handler that does nothing: neither leaves a message.
  Guard(Event{});
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DialogsRulesTest, AHandlersExceptionIsShownWhileTheBoxIsOpenAndTheControlGoesOn) {
  Button button(*form);
  int rest_of_handler = 0;
  button.OnClick = [&] {
    throw tarvo::Exception("Unknown program priority.");
    ++rest_of_handler;  // never reached
  };
  std::string seen_while_open;
  // The callback runs inside the showing of the box, so a filled string proves that title and text
  // were set by the time it was open.
  TheBackend().while_open = [&](const auto& box) { seen_while_open = box.title + ": " + box.text; };
  recording::UserClick(button);
  EXPECT_EQ(seen_while_open, "Test Title: Unknown program priority.");
  EXPECT_EQ(rest_of_handler, 0);
  button.OnClick = [&] { ++rest_of_handler; };
  recording::UserClick(button);  // the control still works
  EXPECT_EQ(rest_of_handler, 1);
}

TEST_F(DialogsRulesTest, TheBoxIsTitledByTheApplicationElseByTheProgramsFileName) {
  // An empty title falls back to the last part of the program's path: "/opt/tarvo/gui_rules_tests"
  // gives "gui_rules_tests". The title is looked up for each box, so the SetTitle below affects
  // only the second one.
  app->SetTitle("");
  ShowMessage("untitled");
  app->SetTitle("TARVO CPU Speed");
  ShowMessage("titled");
  ASSERT_EQ(TheBackend().message_boxes.size(), 2u);
  EXPECT_EQ(TheBackend().message_boxes[0].title, "gui_rules_tests");
  EXPECT_EQ(TheBackend().message_boxes[1].title, "TARVO CPU Speed");
}

TEST_F(DialogsRulesTest, TheNewestHookAnswersAndAnOlderOneTakesOverAgain) {
  // The two older hooks are held by pointer so that they can be destroyed out of order; as locals
  // they would go strictly newest first.
  auto outer = std::make_unique<DialogHook>();
  auto middle = std::make_unique<DialogHook>();
  {
    DialogHook inner;
    ShowMessage("to inner");
    EXPECT_EQ(inner.messages, std::vector<std::string>{"to inner"});
    // With middle gone, the end of inner's scope must hand over to outer, not to the destroyed
    // hook; the message to outer below checks that.
    middle.reset();  // not the newest: taken out of the chain
    // The message function of the lower layer ends at the same hook as the one of the gui layer.
    os::ShowMessage("from below, to inner");
    EXPECT_EQ(inner.messages, (std::vector<std::string>{"to inner", "from below, to inner"}));
  }
  ShowMessage("to outer");
  EXPECT_EQ(outer->messages, std::vector<std::string>{"to outer"});
  outer.reset();
  ShowMessage("to the box");
  EXPECT_EQ(Messages(), std::vector<std::string>{"to the box"});  // hooked ones never reached it
}

TEST_F(DialogsRulesTest, TheSaveDialogGivesTheChosenNameOrACancel) {
  struct Case {
    const char* what;
    std::function<void()> answer;
    bool chosen;
    // What FileName() gives after Execute: the chosen name, or after a cancel the name set before.
    std::string file_name;
  };
  const Case cases[] = {
      {"a name", [] { TheBackend().AnswerSave("/tmp/chosen.txt"); }, true, "/tmp/chosen.txt"},
      {"cancelled", [] { TheBackend().CancelSave(); }, false, "DezAdovuZeduv_OUT.txt"},
      {"an empty name is a cancel", [] { TheBackend().AnswerSave(""); }, false, "DezAdovuZeduv_OUT.txt"},
      {"no answer", [] {}, false, "DezAdovuZeduv_OUT.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheBackend().save_requests.clear();
    // The answer has to be queued first, since Execute asks for it and returns the result in one
    // call.
    c.answer();
    SaveDialog dialog;
    dialog.SetFilter("Text files|*.txt|All files|*.*");
    dialog.SetFileName("DezAdovuZeduv_OUT.txt");
    EXPECT_EQ(dialog.Execute(), c.chosen);
    EXPECT_EQ(dialog.FileName(), c.file_name);
    ASSERT_EQ(TheBackend().save_requests.size(), 1u);
    EXPECT_EQ(TheBackend().save_requests[0].filter, "Text files|*.txt|All files|*.*");
    // The request keeps the suggested name even where FileName() has changed: in the first case it
    // holds this name while the dialog already gives "/tmp/chosen.txt".
    EXPECT_EQ(TheBackend().save_requests[0].file_name, "DezAdovuZeduv_OUT.txt");
  }
}

// A dialog of a window beside the main form is that window's: the native
// dialog and the hook are told which; one of the main form names none.
TEST_F(DialogsRulesTest, TheSaveDialogIsTheWindowsItBelongsTo) {
  Form beside;
  struct Case {
    const char* what;
    const Form* owner;
  };
  const Case cases[] = {{"the main form's", nullptr}, {"a window's of its own", &beside}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheBackend().save_requests.clear();
    SaveDialog dialog = c.owner != nullptr ? SaveDialog(*c.owner) : SaveDialog();
    EXPECT_EQ(dialog.Owner(), c.owner);
    // No answer is queued, so this is a cancel; only the owner in the request matters here.
    dialog.Execute();
    ASSERT_EQ(TheBackend().save_requests.size(), 1u);
    EXPECT_EQ(TheBackend().save_requests[0].owner, c.owner);
    // Made after the first Execute, so that one goes to the native dialog and the next to the
    // hook. The hook ends with each round, which lets the next case reach the native dialog again.
    DialogHook dialogs;
    dialog.Execute();
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    EXPECT_EQ(dialogs.save_requests[0].owner, c.owner);
  }
}

TEST_F(DialogsRulesTest, TheHookAnswersSaveDialogsInsteadOfTheNativeOne) {
  DialogHook dialogs;
  // Answers are used up in the order queued: the first Execute takes the name, the second the
  // cancel, and the third finds none.
  dialogs.AnswerSave("chosen.txt");
  dialogs.CancelSave();
  // This would be taken if a dialog slipped past the hook; the empty request list at the end shows
  // that none did.
  TheBackend().AnswerSave("never asked.txt");

  SaveDialog dialog;
  dialog.SetFilter("*.txt");
  dialog.SetFileName("DezAdovuZeduv_OUT.txt");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "chosen.txt");
  // The first Execute left "chosen.txt" as the file name, so a new suggestion is set to see that a
  // cancel keeps it.
  dialog.SetFileName("DezAdovuZeduv_LOG.txt");
  EXPECT_FALSE(dialog.Execute());  // the queued cancel
  EXPECT_EQ(dialog.FileName(), "DezAdovuZeduv_LOG.txt");
  EXPECT_FALSE(dialog.Execute());  // nothing queued: cancelled too

  // A dialog is recorded even when no answer was waiting, hence three requests for two queued
  // answers.
  ASSERT_EQ(dialogs.save_requests.size(), 3u);
  EXPECT_EQ(dialogs.save_requests[0].filter, "*.txt");
  EXPECT_EQ(dialogs.save_requests[0].file_name, "DezAdovuZeduv_OUT.txt");
  EXPECT_EQ(dialogs.save_requests[1].file_name, "DezAdovuZeduv_LOG.txt");
  EXPECT_TRUE(TheBackend().save_requests.empty());
}

// With no display nothing may reach the backend's dialogs: messages become lines on standard
// error, and Execute returns false after writing a line that names the suggested file.
TEST(HeadlessDialogsRulesTest, MessagesGoToStandardErrorAndSaveDialogsAreCancelled) {
  TheBackend().Reset();
  RecordingApplication app({"CPUSpeed"}, /*headless=*/true);
  // If the native dialog were asked after all, this answer would make Execute return true.
  TheBackend().AnswerSave("never asked.txt");
  ::testing::internal::CaptureStderr();
  ShowMessage("Usage: cr <ratio> [l [file]]");
  os::ShowMessage("from below");
  SaveDialog dialog;
  dialog.SetFileName("x.txt");
  const bool saved = dialog.Execute();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(saved);
  EXPECT_EQ(err,
            "Usage: cr <ratio> [l [file]]\nfrom below\n"
            "No display: the save dialog for x.txt is cancelled.\n");
  EXPECT_TRUE(TheBackend().message_boxes.empty());
  EXPECT_TRUE(TheBackend().save_requests.empty());
  // The queued answer was not used, so it is dropped here rather than left for the next test.
  TheBackend().Reset();
}

}  // namespace
}  // namespace tarvo::gui
