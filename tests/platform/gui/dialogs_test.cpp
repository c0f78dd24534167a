// Exception reporting, the message box (hooked and real) and the save dialog.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/os/show_message.h"
#include "platform/text/exception.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui {
namespace {

// Follows text from a failing handler or a direct call to the person at the screen: Guard and
// ShowMessage lead to a message box, SaveDialog to a file name. Where a DialogHook is alive, it
// takes the place of the boxes, records each message and save request, and hands out the answers
// queued on it. Every test sets up its application before anything else. The last two tests work
// without a hook: one opens a real modal box and closes it from a timer, the other runs headless
// and reads standard error.
TEST(GuardTest, ShowsTheMessageOfWhatLeftTheHandlerAndGoesOn) {
  testing::TestApplication();
  DialogHook dialogs;
  struct Case {
    const char* what;
    Event handler;
    std::string message;
  };
  // The last row throws an int, which carries no text, so a fixed message has to stand in for it.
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
    // The hook collects messages for as long as it lives; without this the second case would be
    // compared with two texts.
    dialogs.messages.clear();
    Guard(c.handler);  // returns: the program goes on
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
  }
  dialogs.messages.clear();
  // A handler that returns normally and an empty Event must both pass without a message.
  Guard([] {});
  Guard(Event{});
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST(GuardTest, ButtonHandlerExceptionIsShownWhileTheBoxIsOpen) {
  testing::TestApplication();
  DialogHook dialogs;
  Form form;
  Button button(form);
  int rest_of_handler = 0;
  button.OnClick = [&] {
    throw tarvo::Exception("Unknown program priority.");
    ++rest_of_handler;  // never reached
  };
  std::string seen_while_open;
  // Copies the text at the moment the hook receives it, so the check below shows that the message
  // came up before Click() returned.
  dialogs.on_message = [&](const std::string& text) { seen_while_open = text; };
  button.Click();
  EXPECT_EQ(seen_while_open, "Unknown program priority.");
  EXPECT_EQ(rest_of_handler, 0);
  button.OnClick = [&] { ++rest_of_handler; };
  button.Click();  // the control still works
  EXPECT_EQ(rest_of_handler, 1);
}

TEST(DialogHookTest, NewestHookAnswersAndTheOlderOneTakesOverAgain) {
  testing::TestApplication();
  DialogHook outer;
  {
    // The inner hook answers only within this block. Its destruction gives the messages back to
    // the outer one, whose list then holds "to outer" alone: what the inner hook took was not
    // passed on.
    DialogHook inner;
    ShowMessage("to inner");
    EXPECT_EQ(inner.messages, std::vector<std::string>{"to inner"});
  }
  ShowMessage("to outer");
  EXPECT_EQ(outer.messages, std::vector<std::string>{"to outer"});
}

TEST(DialogHookTest, MessagesFromBelowTheWindowReachTheSameBox) {
  testing::TestApplication();
  DialogHook dialogs;
  os::ShowMessage("SetWinMHz: Failed to set ~MHz!");
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"SetWinMHz: Failed to set ~MHz!"});
}

TEST(SaveDialogTest, HookAnswersCancelsAndRecordsEachRequest) {
  testing::TestApplication();
  DialogHook dialogs;
  // Answers are used up in the order they were queued: the first Execute() gets "chosen.txt", the
  // second the cancel, and the third finds the queue empty.
  dialogs.AnswerSave("chosen.txt");
  dialogs.CancelSave();

  SaveDialog dialog;
  dialog.SetFilter("*.txt");
  dialog.SetFileName("DezAdovuZeduv_OUT.txt");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "chosen.txt");

  // A new name replaces "chosen.txt", so that the check after the cancel can tell a name left
  // alone from one that was overwritten.
  dialog.SetFileName("DezAdovuZeduv_LOG.txt");
  EXPECT_FALSE(dialog.Execute());  // the queued cancel
  EXPECT_EQ(dialog.FileName(), "DezAdovuZeduv_LOG.txt");
  EXPECT_FALSE(dialog.Execute());  // nothing queued: cancelled too

  // Cancelled requests are recorded as well, hence three. The assertion stops the test before the
  // indexing below could run past the end.
  ASSERT_EQ(dialogs.save_requests.size(), 3u);
  EXPECT_EQ(dialogs.save_requests[0].filter, "*.txt");
  EXPECT_EQ(dialogs.save_requests[0].file_name, "DezAdovuZeduv_OUT.txt");
  EXPECT_EQ(dialogs.save_requests[1].file_name, "DezAdovuZeduv_LOG.txt");
}

// No hook: a real modal box, closed by a timer once another timer has ticked
// behind it a few times.
TEST(MessageBoxTest, IsModalAndTimersKeepFiringBehindIt) {
  Application& app = testing::TestApplication();
  Timer behind;
  int ticks = 0;
  behind.OnTimer = [&] { ++ticks; };
  behind.SetInterval(1);

  QString title;
  QString text;
  bool was_modal = false;
  // Minus one marks that the box has not been seen yet; a tick count is never negative.
  int ticks_when_opened = -1;
  QTimer closer;
  closer.setInterval(1);
  int waited_ms = 0;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // The baseline is taken once, at the first poll that finds the box. If 4 ticks had passed by
    // then, the box is closed when the count reaches 7.
    if (ticks_when_opened < 0) ticks_when_opened = ticks;
    // Close once the other timer has ticked while the box is open (or after a
    // safety limit, which the assertions below then report).
    if (ticks < ticks_when_opened + 3 && ++waited_ms < 10000) return;
    // Everything is read before accept(), since the box belongs to ShowMessage and need not
    // outlive its return.
    title = box->windowTitle();
    text = box->text();
    was_modal = box->isModal();
    box->accept();
  });
  closer.start();
  // Blocks until the box is accepted, so the closer timer must already be running here.
  ShowMessage("Interrupt intensive background tasks can sometimes affect calculated CPU speed.");
  closer.stop();

  EXPECT_TRUE(was_modal);
  EXPECT_EQ(title.toStdString(), app.Title());
  EXPECT_EQ(text.toStdString(),
            "Interrupt intensive background tasks can sometimes affect calculated CPU speed.");
  EXPECT_GE(ticks, ticks_when_opened + 3);
}

TEST(HeadlessTest, MessagesGoToStandardError) {
  Application& app = testing::FreshApplication(/*headless=*/true);
  ASSERT_TRUE(app.Headless());
  ::testing::internal::CaptureStderr();
  ShowMessage("Usage: cr <ratio> [l [file]]");
  os::ShowMessage("from below");
  SaveDialog dialog;
  dialog.SetFileName("x.txt");
  // With no display there is nobody to ask, so the dialog counts as cancelled.
  const bool saved = dialog.Execute();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(saved);
  EXPECT_NE(err.find("Usage: cr <ratio> [l [file]]\n"), std::string::npos);
  EXPECT_NE(err.find("from below\n"), std::string::npos);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
  // Leaves the shared slot with an application that is not headless for whichever test comes next.
  testing::FreshApplication();
}

}  // namespace
}  // namespace tarvo::gui
