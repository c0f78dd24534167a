// A band as pixel columns, the one shape both backends fill: interpolated
// between points, widened to every point within a column, within the columns
// asked for and the planned points only.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/chart/chart_model.h"
#include "platform/chart/chart_view.h"

namespace tarvo::chart {

// Lets a failed comparison print a column as "1: 75..85" instead of raw bytes. It stands outside
// the unnamed namespace because GoogleTest finds it by argument-dependent lookup in the namespace
// of BandColumn.
void PrintTo(const BandColumn& column, std::ostream* os) {
  *os << column.column << ": " << column.top << ".." << column.bottom;
}

namespace {

struct BandPoint {
  double x, low, high;
};

struct BandCase {
  const char* name;
  std::vector<BandPoint> points;
  PointSpan span;  // empty: all points
  // Both ends count: 1 and 3 ask for columns 1, 2 and 3.
  int first, last;
  std::vector<BandColumn> expected;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class BandColumnsTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandColumnsTest, FollowThePointsColumnByColumn) {
  const BandCase& c = GetParam();
  Chart chart;
  // The second argument gives the series its band; the test at the end leaves it out.
  LineSeries& series = chart.AddSeries(SeriesKind::Timed, true);
  for (const BandPoint& p : c.points) series.AddXY(p.x, (p.low + p.high) / 2, p.low, p.high);
  // The span's ends are inclusive, hence the - 1: five points give {0, 4}, and {1, 3} leaves out
  // the first and the fifth.
  const PointSpan span =
      c.span.Empty() ? PointSpan{0, static_cast<std::ptrdiff_t>(c.points.size()) - 1} : c.span;
  // X in pixels as it is; values upwards, as on a screen: pixel 100 - value.
  std::vector<BandColumn> columns{{99, 0, 0}};  // cleared first
  // The second map turns the axis over, so the high value becomes the top: 10 to 20 gives top 80
  // and bottom 90.
  BandColumns(series, span, PixelMap{0, 1}, PixelMap{100, -1}, c.first, c.last, columns);
  EXPECT_EQ(columns, c.expected);
}

// In the first row, x = 1 is a quarter of the way, so the band runs from 15 to 25, pixels 85 to
// 75. In the spike row, three points share column 0 and the high of 90 pulls its top to 10. From
// 0.3 to 2.6 just columns 1 and 2 lie between the points.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BandColumnsTest,
    ::testing::Values(
        BandCase{"interpolated",
                 {{0, 10, 20}, {4, 30, 40}},
                 {},
                 -100,
                 100,
                 {{0, 80, 90}, {1, 75, 85}, {2, 70, 80}, {3, 65, 75}, {4, 60, 70}}},
        BandCase{"a spike within a pixel",
                 {{0, 10, 20}, {0.2, 10, 90}, {0.4, 10, 20}, {2, 10, 20}},
                 {},
                 -100,
                 100,
                 {{0, 10, 90}, {1, 80, 90}, {2, 80, 90}}},
        BandCase{"within the columns asked for",
                 {{0, 10, 20}, {4, 30, 40}},
                 {},
                 1,
                 3,
                 {{1, 75, 85}, {2, 70, 80}, {3, 65, 75}}},
        BandCase{
            "from between pixels", {{0.3, 10, 20}, {2.6, 10, 20}}, {}, -100, 100, {{1, 80, 90}, {2, 80, 90}}},
        BandCase{"a low above its high",
                 {{0, 20, 10}, {2, 20, 10}},
                 {},
                 -100,
                 100,
                 {{0, 80, 90}, {1, 80, 90}, {2, 80, 90}}},
        BandCase{"the planned points only",
                 {{0, 0, 99}, {1, 10, 20}, {2, 10, 20}, {3, 10, 20}, {4, 0, 99}},
                 {1, 3},
                 -100,
                 100,
                 {{1, 80, 90}, {2, 80, 90}, {3, 80, 90}}},
        BandCase{"one point", {{0, 10, 20}}, {}, -100, 100, {}},
        BandCase{"outside the columns asked for", {{0, 10, 20}, {4, 30, 40}}, {}, 10, 20, {}}),
    [](const auto& param_info) {
      // GoogleTest takes letters, digits and underscores in these names, so "one point" becomes
      // "one_point". Names must still differ after that.
      std::string name = param_info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(BandColumnsTest, NothingForASeriesWithoutABand) {
  Chart chart;
  LineSeries& series = chart.AddSeries(SeriesKind::Timed);
  series.AddXY(0, 10);
  series.AddXY(4, 20);
  // Holds a column beforehand, so an empty result shows that the call cleared it.
  std::vector<BandColumn> columns{{1, 2, 3}};
  BandColumns(series, {0, 1}, PixelMap{0, 1}, PixelMap{100, -1}, -100, 100, columns);
  EXPECT_TRUE(columns.empty());
}

}  // namespace
}  // namespace tarvo::chart
