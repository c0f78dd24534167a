// A second window on Qt, beside the main form, with the controls it is built
// from: the table and the read-only text show what they are told and report
// the user's choice, hints are tool tips, a shortcut works while its window
// is active, and the window's keys (Tab, Enter), its font and its closing
// work without ending the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/gui_test_support.h"
#include "tests/platform/gui/second_form.h"

namespace tarvo::gui {
namespace {

using testing::SecondForm;

class SecondFormTest : public testing::SecondFormTestBase {
 protected:
  QTableWidget* TableWidget() const { return qobject_cast<QTableWidget*>(WidgetOf(window->table)); }
  // Shows the window and makes it the active one, as the user's click does.
  void ShowActive() {
    window->Show();
    WidgetOf(*window)->activateWindow();
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return QApplication::activeWindow() == WidgetOf(*window); }));
  }
};

TEST_F(SecondFormTest, TheTableShowsItsColumnsAndRowsAndCannotBeEdited) {
  QTableWidget* table = TableWidget();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->columnCount(), 3);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QString("Core clock"));
  EXPECT_EQ(table->columnWidth(1), 90);
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(1, 1)->text(), QString("2,401 MHz"));
  window->table.SetCell(2, 1, "2,388 MHz");
  EXPECT_EQ(table->item(2, 1)->text(), QString("2,388 MHz"));
  EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_FALSE(table->tabKeyNavigation());  // Tab goes on to the next control
}

// A column is as wide as asked, and where its title needs more, as wide as
// the title in the header's font with the style's margins: its title is
// never cut, in a larger font either.
TEST_F(SecondFormTest, EachColumnFitsItsTitle) {
  for (const int pixels : {11, 24}) {
    SCOPED_TRACE(pixels);
    window->SetFont(Font{"MS Sans Serif", clWindowText, pixels});
    window->table.SetColumns({{"CPU", 120}, {"Away", 10}, {"Lowest-highest, 60 s", 30}});
    QTableWidget* table = TableWidget();
    ASSERT_NE(table, nullptr);
    const QHeaderView* header = table->horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    EXPECT_EQ(table->columnWidth(0), 120);
    for (int column = 1; column < table->columnCount(); ++column) {
      const QString title = table->horizontalHeaderItem(column)->text();
      SCOPED_TRACE(title.toStdString());
      EXPECT_GE(table->columnWidth(column), metrics.horizontalAdvance(title) + margins);
    }
  }
}

TEST_F(SecondFormTest, TheTableReportsTheUsersSelectionButNotOneFromCode) {
  std::vector<int> selections;
  window->table.OnSelect = [&] { selections.push_back(window->table.SelectedRow()); };
  QTableWidget* table = TableWidget();
  window->table.SetSelectedRow(1);  // one OnSelect: the rule's, none echoed
  EXPECT_EQ(table->selectedRanges().size(), 1);
  EXPECT_EQ(table->selectedRanges().front().topRow(), 1);
  EXPECT_EQ(selections, std::vector<int>{1});

  ShowActive();
  table->setFocus(Qt::TabFocusReason);
  table->setCurrentCell(1, 0);
  QTest::keyClick(table, Qt::Key_Down);  // the keyboard moves the selection
  EXPECT_EQ(window->table.SelectedRow(), 2);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    table->visualItemRect(table->item(0, 1)).center());
  EXPECT_EQ(window->table.SelectedRow(), 0);
  EXPECT_EQ(selections, (std::vector<int>{1, 2, 0}));
  // New rows keep the selected row selected where it still is.
  window->table.SetRows({{"0", "2,390 MHz", "measured"}, {"1", "", ""}});
  EXPECT_EQ(table->selectedRanges().front().topRow(), 0);
  window->Close();
}

TEST_F(SecondFormTest, TheTextIsReadOnlyAndTabGoesOn) {
  window->explanation.SetText("The core clock is the rate at which a core runs.\nIt moves with the load.");
  auto* text = qobject_cast<QPlainTextEdit*>(WidgetOf(window->explanation));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(),
            QString("The core clock is the rate at which a core runs.\nIt moves with the load."));
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->tabChangesFocus());
  EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);

  ShowActive();
  text->setFocus(Qt::TabFocusReason);
  QTest::keyClick(text, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), TableWidget());
  QTest::keyClick(TableWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(window->pause));
  window->Close();
}

TEST_F(SecondFormTest, EnterAndTheFontWorkInTheSecondWindow) {
  int closes = 0;
  window->close.OnClick = [&] { ++closes; };
  ShowActive();
  TableWidget()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(TableWidget(), Qt::Key_Return);
  EXPECT_EQ(closes, 1);  // the default button
  EXPECT_EQ(WidgetOf(window->pause)->font().pixelSize(), 11);
  EXPECT_EQ(WidgetOf(window->table)->font().pixelSize(), 11);
  window->Close();
}

TEST_F(SecondFormTest, HintsAreToolTips) {
  window->pause.SetHint("Stops the probes (Ctrl+P)");
  window->table.SetHint("One row per CPU");
  EXPECT_EQ(WidgetOf(window->pause)->toolTip(), QString("Stops the probes (Ctrl+P)"));
  EXPECT_EQ(WidgetOf(window->table)->toolTip(), QString("One row per CPU"));
  window->pause.SetHint("");
  EXPECT_TRUE(WidgetOf(window->pause)->toolTip().isEmpty());
}

TEST_F(SecondFormTest, AShortcutRunsWhileItsWindowIsActiveOnly) {
  Form main;
  main.SetBounds(0, 0, 200, 100);
  int opened = 0;
  int paused = 0;
  main.AddShortcut("Ctrl+K", [&] { ++opened; });
  window->AddShortcut("Ctrl+P", [&] { ++paused; });
  window->AddShortcut("Esc", [&] { window->Close(); });
  main.Show();
  WidgetOf(main)->activateWindow();
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return QApplication::activeWindow() == WidgetOf(main); }));
  QTest::keyClick(WidgetOf(main), Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(WidgetOf(main), Qt::Key_P, Qt::ControlModifier);  // the other window's
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(paused, 0);

  ShowActive();
  QTest::keyClick(TableWidget(), Qt::Key_P, Qt::ControlModifier);  // whichever control has the focus
  QTest::keyClick(WidgetOf(window->pause), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(opened, 1);
  QTest::keyClick(WidgetOf(window->pause), Qt::Key_Escape);
  EXPECT_FALSE(window->Visible());
  EXPECT_FALSE(WidgetOf(*window)->isVisible());
  main.Close();
}

TEST_F(SecondFormTest, TheUsersClosingHidesItAndTheLoopGoesOn) {
  Application& app = testing::FreshApplication();
  Form main;
  main.SetBounds(0, 0, 200, 100);
  app.CreateForm(main);
  SecondForm second;
  int closes = 0;
  second.OnClose = [&] { ++closes; };
  bool running_after = false;
  QTimer::singleShot(1, [&] {
    second.Show();
    WidgetOf(second)->close();  // as the window's close button does
    QTimer::singleShot(1, [&] {
      running_after = !app.Terminated() && !second.Visible();
      second.Show();
      main.Close();
    });
  });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(running_after);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(WidgetOf(second)->isVisible());  // shown again, and left open by the main form's end
  second.Close();
  testing::FreshApplication();
}

TEST_F(SecondFormTest, TheTableIsATableToAssistiveTechnology) {
  window->table.SetAccessibleName("Core clock per CPU");
  window->table.SetAccessibleDescription("One row per CPU: its core clock and state");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(TableWidget());
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Table);
  EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "Core clock per CPU");
  EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), "One row per CPU: its core clock and state");
  QAccessibleTableInterface* cells = iface->tableInterface();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->rowCount(), 3);
  EXPECT_EQ(cells->cellAt(1, 1)->text(QAccessible::Name).toStdString(), "2,401 MHz");
}

}  // namespace
}  // namespace tarvo::gui
