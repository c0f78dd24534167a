// The axes' labels on each backend: plain by default, and with the style's
// grouping as the program writes figures for people (the user's thousands and
// decimal separators).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/chart/axis_ticks.h"
#include "platform/chart/chart_view.h"
#include "platform/text/format.h"
#include "tests/fakes/locale_settings.h"
#include "tests/platform/chart/chart_test_support.h"

namespace tarvo::chart {
namespace {

struct LabelCase {
  const char* name;
  bool grouped;
  text::FormatSettings settings;
  char thousands;  // the separator every label of 1,000 and more holds; none: 0
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class ChartLabelsTest : public testing::ChartOnFormTest, public ::testing::WithParamInterface<LabelCase> {
 protected:
  void TearDown() override {
    text::SetFormatSettings(text::FormatSettings::Default());
    ChartOnFormTest::TearDown();
  }
};

// Clocks of 3,400 to 3,900 MHz over 1,000 to 5,000 seconds, the bottom axis
// with a label step of 500 and the left one without.
TEST_P(ChartLabelsTest, EachLabelIsWrittenAsTheStyleSays) {
  const LabelCase& c = GetParam();
  text::SetFormatSettings(c.settings);
  ChartStyle style = view->Style();
  style.grouped_labels = c.grouped;
  view->SetStyle(style);
  view->BottomAxis().SetMinMax(1000, 5000);
  view->BottomAxis().SetIncrement(500);
  view->LeftAxis().SetMinMax(3400, 3900);
  const testing::LabelsDrawn drawn = testing::DrawnLabels(*form, *view);
  for (const std::vector<testing::AxisLabel>* axis : {&drawn.bottom, &drawn.left}) {
    SCOPED_TRACE(axis == &drawn.bottom ? "bottom" : "left");
    ASSERT_GE(axis->size(), 2U);
    const double step = (*axis)[1].value - (*axis)[0].value;
    for (const testing::AxisLabel& label : *axis) {
      SCOPED_TRACE(label.text);
      ASSERT_GE(label.value, 1000.0);
      if (c.grouped) {
        EXPECT_EQ(label.text, GroupedLabel(label.value, step, c.settings));
        EXPECT_NE(label.text.find(c.thousands), std::string::npos);
      } else {
        // Plain digits, as the main window's chart writes them.
        EXPECT_EQ(label.text.find_first_not_of("0123456789"), std::string::npos);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ChartLabelsTest,
    ::testing::Values(LabelCase{"Plain", false, tarvo::testing::EnglishSettings(), 0},
                      LabelCase{"GroupedEnglish", true, tarvo::testing::EnglishSettings(), ','},
                      LabelCase{"GroupedGerman", true, tarvo::testing::GermanSettings(), '.'}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tarvo::chart
