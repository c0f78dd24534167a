// Exception reporting, the message box (hooked and real) and the save dialog
// (hooked and real).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "platform/gui/dialogs.h"
#include "platform/os/show_message.h"
#include "platform/text/exception.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui {
namespace {

TEST(GuardTest, ShowsTheMessageOfWhatLeftTheHandlerAndGoesOn) {
  testing::TestApplication();
  DialogHook dialogs;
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
    dialogs.messages.clear();
    Guard(c.handler);  // returns: the program goes on
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
  }
  dialogs.messages.clear();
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
  dialogs.AnswerSave("chosen.txt");
  dialogs.CancelSave();

  SaveDialog dialog;
  dialog.SetFilter("*.txt");
  dialog.SetFileName("DezAdovuZeduv_OUT.txt");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "chosen.txt");

  dialog.SetFileName("DezAdovuZeduv_LOG.txt");
  EXPECT_FALSE(dialog.Execute());  // the queued cancel
  EXPECT_EQ(dialog.FileName(), "DezAdovuZeduv_LOG.txt");
  EXPECT_FALSE(dialog.Execute());  // nothing queued: cancelled too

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
  int ticks_when_opened = -1;
  QTimer closer;
  closer.setInterval(1);
  int waited_ms = 0;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (ticks_when_opened < 0) ticks_when_opened = ticks;
    // Close once the other timer has ticked while the box is open (or after a
    // safety limit, which the assertions below then report).
    if (ticks < ticks_when_opened + 3 && ++waited_ms < 10000) return;
    title = box->windowTitle();
    text = box->text();
    was_modal = box->isModal();
    box->accept();
  });
  closer.start();
  ShowMessage("Interrupt intensive background tasks can sometimes affect calculated CPU speed.");
  closer.stop();

  EXPECT_TRUE(was_modal);
  EXPECT_EQ(title.toStdString(), app.Title());
  EXPECT_EQ(text.toStdString(),
            "Interrupt intensive background tasks can sometimes affect calculated CPU speed.");
  EXPECT_GE(ticks, ticks_when_opened + 3);
}

// Where the toolkit's box allows, the lines of a message may be as wide as
// three quarters of the screen: on a 1024-pixel screen 768.
TEST(MessageBoxTest, LineLimitFollowsTheScreen) {
  struct Case {
    int screen;
    int limit;
  };
  const Case cases[] = {{640, 480},  {800, 600},  {1024, 768}, {1100, 560},
                        {1280, 740}, {1920, 940}, {3840, 940}};
  for (const Case& c : cases) EXPECT_EQ(MessageLineLimit(c.screen), c.limit) << c.screen;
}

// Runs `inspect` on the real message box once it is open, then closes it.
void WhileTheBoxIsOpen(const std::string& text, const std::function<void(QMessageBox&)>& inspect) {
  testing::TestApplication();
  bool seen = false;
  QTimer closer;
  closer.setInterval(1);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    QCoreApplication::processEvents();  // its layout settles
    inspect(*box);
    seen = true;
    box->accept();
  });
  closer.start();
  ShowMessage(text);
  closer.stop();
  EXPECT_TRUE(seen);
}

TEST(MessageBoxTest, TheOneShotResultStaysOnOneLine) {
  const std::string text =
      "Measured time = 10.0000123456789s, Ticks = 20960101480, Clockspeed = 2,096,010,148 Hz";
  WhileTheBoxIsOpen(text, [&](QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());
    // The screen here is 800 pixels wide; the line needs less than 600.
    ASSERT_LT(metrics.horizontalAdvance(QString::fromStdString(text)),
              MessageLineLimit(box.screen()->availableGeometry().width()));
    EXPECT_GE(label->width(), metrics.horizontalAdvance(QString::fromStdString(text)));
    EXPECT_LT(label->height(), 2 * metrics.lineSpacing());
    EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
  });
}

TEST(MessageBoxTest, ALineWiderThanTheLimitBreaksBetweenWords) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "Clockspeed = 2,096,010,148 Hz; ";
  WhileTheBoxIsOpen(text, [&](QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const int limit = MessageLineLimit(box.screen()->availableGeometry().width());
    EXPECT_LE(label->width(), limit + 1);
    EXPECT_GT(label->height(), 3 * QFontMetrics(label->font()).lineSpacing());
    EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
  });
}

// What the user types in the toolkit's save dialog is trimmed before the
// dialog resolves it: a name with blanks before an absolute path is that path,
// not a name in the dialog's folder.
TEST(SaveDialogTest, WhatTheUserTypesIsTrimmed) {
  testing::TestApplication();
  const QString folder = QDir::tempPath();
  struct Case {
    QString typed;
    QString chosen;
  };
  const Case cases[] = {
      {QStringLiteral("  ") + folder + QStringLiteral("/graph.txt"), folder + QStringLiteral("/graph.txt")},
      {QStringLiteral("\t") + folder + QStringLiteral("/log.txt  "), folder + QStringLiteral("/log.txt")},
      {QStringLiteral(" plain.txt"), QDir::currentPath() + QStringLiteral("/plain.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    QTimer typist;
    typist.setInterval(1);
    QObject::connect(&typist, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      edit->setText(c.typed);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(edit, &enter);  // as the user confirms it
      if (dialog->isVisible()) dialog->reject();
    });
    typist.start();
    SaveDialog dialog;
    dialog.SetFilter("*.txt");
    dialog.SetFileName((QDir::currentPath() + QStringLiteral("/DezAdovuZeduv_OUT.txt")).toStdString());
    const bool chosen = dialog.Execute();
    typist.stop();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog.FileName(), c.chosen.toStdString());
  }
}

TEST(HeadlessTest, MessagesGoToStandardError) {
  Application& app = testing::FreshApplication(/*headless=*/true);
  ASSERT_TRUE(app.Headless());
  ::testing::internal::CaptureStderr();
  ShowMessage("Usage: cr <ratio> [l [file]]");
  os::ShowMessage("from below");
  SaveDialog dialog;
  dialog.SetFileName("x.txt");
  const bool saved = dialog.Execute();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(saved);
  EXPECT_NE(err.find("Usage: cr <ratio> [l [file]]\n"), std::string::npos);
  EXPECT_NE(err.find("from below\n"), std::string::npos);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
  testing::FreshApplication();
}

}  // namespace
}  // namespace tarvo::gui
