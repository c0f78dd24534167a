// The toolkit's message box and save dialog: modal, timers fire behind the box,
// its lines stay whole where there is room, and what the user types in the
// dialog is trimmed. (Exception reporting, the test hook and the headless run:
// tests/platform/gui/rules.)
#include <gtest/gtest.h>

#include <functional>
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
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui {
namespace {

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

// A save dialog is a modal child of the window it belongs to (the toolkit
// centres it over that window): a window's own of that window while it is
// shown, one of the main form's (or of a hidden window) of the main form.
TEST(SaveDialogTest, StandsOverItsOwnerAndIsModal) {
  Application& app = testing::FreshApplication();
  Form main;
  main.SetBounds(0, 0, 300, 200);
  app.CreateForm(main);
  main.Show();
  Form beside;
  beside.SetBounds(0, 0, 400, 300);
  struct Case {
    const char* what;
    bool owned;
    bool beside_shown;
    const Form* parent;
  };
  const Case cases[] = {
      {"the main form's", false, true, &main},
      {"the window's own", true, true, &beside},
      {"a hidden window's: the main form's", true, false, &main},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.beside_shown) {
      beside.Show();
    } else {
      beside.Close();
    }
    QWidget* parent_seen = nullptr;
    bool modal = false;
    QTimer canceller;
    canceller.setInterval(1);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      parent_seen = dialog->parentWidget();
      modal = dialog->isModal();
      dialog->reject();
    });
    canceller.start();
    SaveDialog dialog = c.owned ? SaveDialog(beside) : SaveDialog();
    dialog.SetFilter("CSV files|*.csv");
    dialog.SetFileName("core_clock.csv");
    EXPECT_FALSE(dialog.Execute());
    canceller.stop();
    EXPECT_EQ(parent_seen, WidgetOf(*c.parent));
    EXPECT_TRUE(modal);
  }
}

}  // namespace
}  // namespace tarvo::gui
