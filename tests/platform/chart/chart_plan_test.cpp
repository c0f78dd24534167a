// The plan of a drawing, worked out by the model for every backend: the axes'
// ranges as drawn and, per series, the points to draw (those in view and one
// neighbour on each side).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/chart_model.h"

namespace tarvo::chart {

void PrintTo(const PointSpan& span, std::ostream* os) { *os << span.first << ".." << span.last; }

namespace {

using Range = std::pair<double, double>;

TEST(DrawingPlanTest, RangesAsDrawnAscendAndHaveWidth) {
  struct Case {
    const char* name;
    Range bottom;               // manual
    std::optional<Range> left;  // manual, or automatic over points 0..9 at 500 + i
    Range x;
    Range y;
  };
  const Case cases[] = {
      {"as set", {0, 60}, Range{0, 660}, {0, 60}, {0, 660}},
      {"the wrong way round", {60, 0}, Range{660, 0}, {0, 60}, {0, 660}},
      {"without width", {5, 5}, Range{700, 700}, {5, 6}, {700, 701}},
      {"automatic left over the points in view", {2.5, 6}, std::nullopt, {2.5, 6}, {503, 506}},
      {"automatic left, one point in view", {2.5, 3.5}, std::nullopt, {2.5, 3.5}, {502, 504}},
      {"automatic left, nothing in view", {20, 30}, std::nullopt, {20, 30}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart;
    for (int i = 0; i < 10; ++i) chart.Series().Add(500 + i);
    chart.BottomAxis().SetMinMax(c.bottom.first, c.bottom.second);
    if (c.left) chart.LeftAxis().SetMinMax(c.left->first, c.left->second);
    const DrawingPlan plan = chart.Plan();
    EXPECT_EQ(plan.x, c.x);
    EXPECT_EQ(plan.y, c.y);
  }
}

TEST(DrawingPlanTest, AutomaticAxesAreDrawnAsTheyAreSeen) {
  Chart chart;
  chart.SetMaxPointsPerPage(60);
  for (int i = 0; i < 100; ++i) chart.Series().Add(500 + i % 7);
  const DrawingPlan plan = chart.Plan();
  EXPECT_EQ(plan.x, chart.BottomAxis().VisibleRange());
  EXPECT_EQ(plan.x, Range(0, 59));
  EXPECT_EQ(plan.y, chart.LeftAxis().VisibleRange());
  EXPECT_EQ(plan.y, Range(500, 506));
  EXPECT_EQ(plan.points_in_view, 60u);
}

// The points to draw of one series (X 0..99: indexed, or timed at the same X)
// for a bottom range.
struct SpanCase {
  const char* name;
  Range bottom;
  PointSpan drawn;      // in view and a neighbour each side
  std::size_t in_view;  // counted
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

const SpanCase kSpanCases[] = {
    {"from the first point", {0, 60}, {0, 61}, 61},
    {"a later page", {60, 120}, {59, 99}, 40},
    {"between points", {10.5, 20.5}, {10, 21}, 10},
    {"within one gap", {3.2, 3.8}, {3, 4}, 0},  // the line from 3 to 4 crosses the view
    {"before the first", {-30, -1}, {}, 0},
    {"after the last", {120, 180}, {}, 0},
    {"reaching in from the left", {-10, 5}, {0, 6}, 6},
    {"the last point alone", {99, 130}, {98, 99}, 1},
    {"without width", {5, 5}, {4, 7}, 1},  // drawn as 5..6, seen as 5
};

class SpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanTest, IndexedSeries) {
  Chart chart;
  for (int i = 0; i < 100; ++i) chart.Series().Add(500);
  chart.BottomAxis().SetMinMax(GetParam().bottom.first, GetParam().bottom.second);
  const DrawingPlan plan = chart.Plan();
  ASSERT_EQ(plan.spans.size(), 1u);
  EXPECT_EQ(plan.spans[0], GetParam().drawn);
  EXPECT_EQ(plan.points_in_view, GetParam().in_view);
}

TEST_P(SpanTest, TimedSeries) {
  Chart chart;
  LineSeries& timed = chart.AddSeries(SeriesKind::Timed, true);
  for (int i = 0; i < 100; ++i) timed.AddXY(i, 500, 490, 510);
  chart.BottomAxis().SetMinMax(GetParam().bottom.first, GetParam().bottom.second);
  const DrawingPlan plan = chart.Plan();
  ASSERT_EQ(plan.spans.size(), 2u);
  EXPECT_EQ(plan.spans[0], PointSpan{});  // the chart's first series has no points
  EXPECT_EQ(plan.spans[1], GetParam().drawn);
  EXPECT_EQ(plan.points_in_view, GetParam().in_view);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SpanTest, ::testing::ValuesIn(kSpanCases), [](const auto& param_info) {
  std::string name = param_info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

TEST(DrawingPlanTest, EachSeriesHasItsOwnSpanAndHiddenOnesNone) {
  Chart chart;
  chart.BottomAxis().SetMinMax(100, 160);
  chart.LeftAxis().SetMinMax(0, 5000);
  // One point a second, one every 0.25 s, a series that ends before the view,
  // a hidden one, and the chart's first (indexed) series.
  LineSeries& seconds = chart.AddSeries(SeriesKind::Timed, true);
  LineSeries& quarters = chart.AddSeries(SeriesKind::Timed);
  LineSeries& ended = chart.AddSeries(SeriesKind::Timed);
  LineSeries& hidden = chart.AddSeries(SeriesKind::Timed);
  for (int i = 0; i <= 200; ++i) seconds.AddXY(i, 3000, 2990, 3010);
  for (int i = 0; i <= 800; ++i) quarters.AddXY(i * 0.25, 3100);
  for (int i = 0; i < 50; ++i) ended.AddXY(i, 3200);
  for (int i = 0; i <= 200; ++i) hidden.AddXY(i, 3300);
  SeriesStyle style;
  style.visible = false;
  hidden.SetStyle(style);
  for (int i = 0; i < 150; ++i) chart.Series().Add(2000);
  const DrawingPlan plan = chart.Plan();
  ASSERT_EQ(plan.spans.size(), 5u);
  EXPECT_EQ(plan.spans[0], (PointSpan{99, 149}));   // indexed 100..149, and 99
  EXPECT_EQ(plan.spans[1], (PointSpan{99, 161}));   // 100..160 s, and 99 and 161
  EXPECT_EQ(plan.spans[2], (PointSpan{399, 641}));  // 400..640 quarters
  EXPECT_EQ(plan.spans[3], PointSpan{});
  EXPECT_EQ(plan.spans[4], PointSpan{});
  EXPECT_EQ(plan.points_in_view, 50u + 61u + 241u);
}

TEST(DrawingPlanTest, AMillionPointsHeldPlanTheSameSpanAsAHundred) {
  // The span is found by bisection on X; it is the same whatever lies before.
  for (const int held : {400, 1'000'000}) {
    SCOPED_TRACE(held);
    Chart chart;
    LineSeries& series = chart.AddSeries(SeriesKind::Timed);
    for (int i = 0; i < held; ++i) series.AddXY(i * 0.1, 3000);
    const double newest = (held - 1) * 0.1;
    chart.BottomAxis().SetMinMax(newest - 29.95, newest + 0.05);
    const DrawingPlan plan = chart.Plan();
    EXPECT_EQ(plan.spans[1], (PointSpan{held - 301, held - 1}));
    EXPECT_EQ(plan.points_in_view, 300u);
  }
}

}  // namespace
}  // namespace tarvo::chart
