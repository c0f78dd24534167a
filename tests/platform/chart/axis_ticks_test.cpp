// Where the axes put their labels: the increment as the smallest step, every
// 2nd, 5th, 10th, ... of it where labels would collide, round steps without one.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/chart/axis_ticks.h"
#include "tests/fakes/locale_settings.h"

namespace tarvo::chart {
namespace {

struct StepCase {
  const char* what;
  double low, high, increment, length;
  double step;
};

// Labels 16 pixels wide, 8 apart at least: 24 pixels a label.
class LabelStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(LabelStepTest, SmallestMultipleOfTheIncrementThatKeepsTheLabelsApart) {
  const StepCase& c = GetParam();
  EXPECT_DOUBLE_EQ(LabelStep(c.low, c.high, c.increment, c.length, 8, [](double) { return 16.0; }), c.step);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelStepTest,
    ::testing::Values(
        // One page of 60 samples, 5 apart, on a wide chart: every increment.
        StepCase{"page, room for all", 0, 60, 5, 360, 5},
        // Narrower: labels 24 px apart need 4 samples a label, so every 2nd increment.
        StepCase{"page, every 2nd", 0, 60, 5, 180, 10}, StepCase{"page, every 5th", 0, 60, 5, 60, 25},
        StepCase{"page, every 10th", 0, 60, 5, 30, 50},
        // No room for two labels: a step as wide as the range.
        StepCase{"one label at most", 0, 60, 5, 10, 100},
        // A long unzoomed range: multiples of the increment by 1, 2, 5 x 10^n.
        StepCase{"a day of samples", 0, 864'000, 10, 360, 100'000},
        // Nothing to measure: the increment.
        StepCase{"no room", 0, 60, 5, 0, 5}, StepCase{"empty range", 5, 5, 5, 100, 5},
        StepCase{"infinite range", 0, std::numeric_limits<double>::infinity(), 5, 100, 5}),
    [](const ::testing::TestParamInfo<StepCase>& param_info) {
      std::string name = param_info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(LabelStepTest, EachStepIsMeasuredWithItsOwnLabels) {
  // Labels with decimals (steps below 10) are wider.
  std::vector<double> asked;
  const auto room = [&asked](double step) {
    asked.push_back(step);
    return step < 10 ? 40.0 : 16.0;
  };
  EXPECT_EQ(LabelStep(0, 60, 5, 360, 8, room), 10);
  EXPECT_EQ(asked, (std::vector<double>{5, 10}));
}

struct RoundCase {
  const char* what;
  double low, high, length, spacing;
  double step;
};

class RoundLabelStepTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundLabelStepTest, SmallestRoundStepThatKeepsTheLabelsApart) {
  const RoundCase& c = GetParam();
  EXPECT_DOUBLE_EQ(RoundLabelStep(c.low, c.high, c.length, c.spacing), c.step);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundLabelStepTest,
                         ::testing::Values(RoundCase{"MHz to 770", 0, 770, 200, 17, 100},
                                           RoundCase{"MHz to 3300", 0, 3300, 300, 17, 200},
                                           RoundCase{"a small range", 0, 1, 100, 20, 0.2},
                                           RoundCase{"exactly a round step", 0, 100, 100, 10, 10},
                                           RoundCase{"nothing to measure", 0, 0, 100, 10, 1}),
                         [](const ::testing::TestParamInfo<RoundCase>& param_info) {
                           std::string name = param_info.param.what;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(LabelValuesTest, MultiplesOfTheStepWithinTheRange) {
  EXPECT_EQ(LabelValues(0, 60, 10), (std::vector<double>{0, 10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(LabelValues(60, 120, 25), (std::vector<double>{75, 100}));
  EXPECT_EQ(LabelValues(-7, 7, 5), (std::vector<double>{-5, 0, 5}));
  EXPECT_EQ(LabelValues(120, 60, 30), (std::vector<double>{60, 90, 120}));  // either order
  // Rounding noise at the ends does not lose a label.
  EXPECT_EQ(LabelValues(1e-12, 60 - 1e-12, 20), (std::vector<double>{0, 20, 40, 60}));
  EXPECT_FALSE(std::signbit(LabelValues(-1, 1, 1)[1]));  // 0, not -0
}

TEST(LabelValuesTest, NothingForAStepOrRangeThatCannotBeLabelled) {
  EXPECT_TRUE(LabelValues(0, 60, 0).empty());
  EXPECT_TRUE(LabelValues(0, 60, -5).empty());
  EXPECT_TRUE(LabelValues(0, std::numeric_limits<double>::infinity(), 5).empty());
  EXPECT_TRUE(LabelValues(0.2, 0.8, 1).empty());
  EXPECT_EQ(LabelValues(0, 1e12, 1).size(), static_cast<std::size_t>(kMaxLabels));
}

TEST(GroupedLabelTest, WritesTheValueAsTheFiguresBesideTheChartAreWritten) {
  struct Case {
    double value, step;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {3750, 250, "3,750", "3.750"},
      {3628, 1, "3,628", "3.628"},
      {2096, 2, "2,096", "2.096"},
      {999, 1, "999", "999"},
      {0, 500, "0", "0"},
      {-1500, 500, "-1,500", "-1.500"},
      {1234567, 1000, "1,234,567", "1.234.567"},
      {3750.5, 0.5, "3,750.5", "3.750,5"},
      {2.25, 0.25, "2.25", "2,25"},
      {0.4, 0.2, "0.4", "0,4"},
      {12000.3, 0.1, "12,000.3", "12.000,3"},  // a step of 0.1 in binary is not quite 0.1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " at a step of " << c.step);
    EXPECT_EQ(GroupedLabel(c.value, c.step, testing::EnglishSettings()), c.english);
    EXPECT_EQ(GroupedLabel(c.value, c.step, testing::GermanSettings()), c.german);
  }
}

TEST(GroupedLabelTest, TheDecimalsAreThoseTheStepNeeds) {
  struct Case {
    double step;
    int decimals;
  };
  const Case cases[] = {{1000, 0}, {5, 0},    {1, 0},    {0.5, 1}, {0.2, 1}, {0.1, 1},         {0.25, 2},
                        {0.05, 2}, {1e-3, 3}, {1e-9, 6}, {0, 0},   {-1, 0},  {std::nan(""), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(LabelDecimals(c.step), c.decimals);
  }
}

}  // namespace
}  // namespace tarvo::chart
