// The read-only table and the read-only text of several lines, on the
// recording backend: columns, rows and cells, what reaches the native control,
// and the selected row with OnSelect.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using recording::UserSelectRow;
using testing::Arguments;
using testing::Of;

// Drives a table through its public methods and through UserSelectRow, which plays the user, then
// compares the table's own state with the calls the recording backend logged for it. Each test
// starts with a table of three columns and no rows, whose OnSelect logs the selected row, so both
// a missing and a surplus notification show up in selections. Rows have to follow columns, because
// new columns empty the table. The last test puts the text of a Memo through the same check for
// unchanged values.
class TableRulesTest : public testing::RulesTest {
 protected:
  TableRulesTest() : table(*form) {
    // The negative width is deliberate: the native is expected to receive it as 0.
    table.SetColumns({{"CPU", 40}, {"Core clock", 90}, {"State", -5}});
    table.OnSelect = [this] { selections.push_back(table.SelectedRow()); };
  }

  Table table;
  std::vector<int> selections;  // the selected row each OnSelect saw
};

TEST_F(TableRulesTest, RowsHaveATextForEachColumn) {
  EXPECT_EQ(Of(table).Last("SetColumns"), (Arguments{"CPU|Core clock|State", "40|90|0"}));
  ASSERT_EQ(table.Columns().size(), 3u);
  EXPECT_EQ(table.Columns()[1].title, "Core clock");
  // Rows are fitted to the three columns: {"1"} is padded to "1||", and the fourth text of the
  // last row is cut off.
  table.SetRows({{"0", "2,394 MHz", "measured"}, {"1"}, {"2", "2,401 MHz", "measured", "dropped"}});
  EXPECT_EQ(table.RowCount(), 3);
  EXPECT_EQ(Of(table).Last("SetRows"), (Arguments{"0|2,394 MHz|measured", "1||", "2|2,401 MHz|measured"}));
  EXPECT_EQ(table.Cell(1, 2), "");
  EXPECT_EQ(table.Cell(2, 1), "2,401 MHz");
  // Valid rows and columns here are 0 to 2, so 3 is the first index past the end.
  EXPECT_THROW(table.Cell(3, 0), std::out_of_range);
  EXPECT_THROW(table.Cell(0, 3), std::out_of_range);
  EXPECT_THROW(table.Cell(-1, 0), std::out_of_range);

  // New columns take the rows with them.
  table.SetColumns({{"CPU", 40}});
  EXPECT_EQ(table.RowCount(), 0);
}

TEST_F(TableRulesTest, ACellReachesTheNativeOnlyWhenItsTextChanges) {
  table.SetRows({{"0", "", "no figure yet"}, {"1", "", "no figure yet"}});
  table.SetCell(1, 1, "2,396 MHz");
  table.SetCell(1, 1, "2,396 MHz");
  table.SetCell(1, 2, "measured");
  // This text came with SetRows, so the comparison covers texts set by whole rows too.
  table.SetCell(0, 2, "no figure yet");
  EXPECT_EQ(Of(table).CallsOf("SetCell"),
            (std::vector<Arguments>{{"1", "1", "2,396 MHz"}, {"1", "2", "measured"}}));
  EXPECT_EQ(table.Cell(1, 1), "2,396 MHz");
  EXPECT_THROW(table.SetCell(2, 0, "x"), std::out_of_range);
  EXPECT_THROW(table.SetCell(0, 3, "x"), std::out_of_range);
  // Still two: the calls that threw never reached the native.
  EXPECT_EQ(Of(table).CountOf("SetCell"), 2);
}

TEST_F(TableRulesTest, OnSelectRunsWhenTheSelectedRowChangesByTheUserOrFromCodeAndOnlyThen) {
  table.SetRows({{"0"}, {"1"}, {"2"}, {"3"}});
  EXPECT_EQ(table.SelectedRow(), -1);
  struct Step {
    const char* what;
    std::function<void()> act;
    int selected;
    // Cumulative, since selections is not cleared between steps; the steps depend on their order.
    std::vector<int> seen;
  };
  const std::vector<Step> steps = {
      {"from code", [&] { table.SetSelectedRow(2); }, 2, {2}},
      {"the same again", [&] { table.SetSelectedRow(2); }, 2, {2}},
      {"the user moves down", [&] { UserSelectRow(table, 3); }, 3, {2, 3}},
      {"the user clicks it again", [&] { UserSelectRow(table, 3); }, 3, {2, 3}},
      {"new rows that still have it",
       [&] {
         // The selection goes by index, not by text: row 3 exists among five rows, so OnSelect
         // stays quiet.
         table.SetRows({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});
       },
       3,
       {2, 3}},
      {"new rows without it",
       [&] {
         // Only rows 0 and 1 remain, so row 3 falls back to -1 with one OnSelect.
         table.SetRows({{"a"}, {"b"}});
       },
       -1,
       {2, 3, -1}},
      {"the user selects", [&] { UserSelectRow(table, 0); }, 0, {2, 3, -1, 0}},
      {"the user clears it", [&] { UserSelectRow(table, -1); }, -1, {2, 3, -1, 0, -1}},
      {"new columns",
       [&] {
         // Row 1 is valid because two rows are left from above; selecting it logs 1, and the new
         // columns then log -1.
         table.SetSelectedRow(1);
         table.SetColumns({{"CPU", 40}});
       },
       -1,
       {2, 3, -1, 0, -1, 1, -1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(table.SelectedRow(), step.selected);
    EXPECT_EQ(selections, step.seen);
  }
  // The last step left no rows, so even 0 is out of range. -1 means no selection and is allowed;
  // -2 is not.
  EXPECT_THROW(table.SetSelectedRow(0), std::out_of_range);
  EXPECT_THROW(table.SetSelectedRow(-2), std::out_of_range);
}

TEST_F(TableRulesTest, TheNativeShowsTheSelectionFromCodeAndAfterNewRowsButIsNotToldItsOwn) {
  table.SetRows({{"0"}, {"1"}, {"2"}});
  table.SetSelectedRow(1);
  UserSelectRow(table, 2);  // the native shows it already
  EXPECT_EQ(Of(table).CallsOf("SetSelectedRow"), (std::vector<Arguments>{{"1"}}));
  table.SetRows({{"a"}, {"b"}, {"c"}});  // its selection went with its rows
  // The selection must be sent after the rows, and it is the user's row 2, not the 1 last sent
  // from code.
  EXPECT_EQ(Of(table).Calls().back(), (recording::Call{"SetSelectedRow", {"2"}}));
  table.SetSelectedRow(-1);
  EXPECT_EQ(Of(table).Last("SetSelectedRow"), (Arguments{"-1"}));
}

TEST_F(TableRulesTest, AnExceptionInOnSelectIsShownAndTheSelectionStays) {
  table.SetRows({{"0"}, {"1"}});
  table.OnSelect = [] { throw std::runtime_error("probe gone"); };
  UserSelectRow(table, 1);
  // The row is already stored when the handler throws, and the exception ends up in Messages()
  // instead of leaving UserSelectRow.
  EXPECT_EQ(table.SelectedRow(), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"probe gone"});
}

TEST_F(TableRulesTest, AMemosTextReachesItsNativeOnlyWhenItChanges) {
  Memo memo(*form);
  const std::string text =
      "The core clock is the rate at which a core runs its instructions.\nIt moves with the load.";
  memo.SetText(text);
  memo.SetText(text);
  EXPECT_EQ(memo.Text(), text);
  EXPECT_EQ(Of(memo).CallsOf("SetText"), (std::vector<Arguments>{{text}}));
}

}  // namespace
}  // namespace tarvo::gui
