// Several series in one chart, without painting: indexed and timed points,
// bands, replacing all points at once, automatic axes and the limit check over
// the visible series, the description, and the distinct styles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/chart/chart_model.h"

namespace tarvo::chart {
namespace {

using Range = std::pair<double, double>;
// Every ordering comparison with NaN is false, so a check that X does not fall would let it
// through unless it is tested for separately.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Plain(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// A timed series with a band from (x, y) pairs, the band y - 10 .. y + 10.
LineSeries& TimedWithBand(Chart& chart, const std::vector<Range>& points) {
  // The reference is to the series inside the chart. It stays good when more series are added, but
  // not beyond the chart's life.
  LineSeries& series = chart.AddSeries(SeriesKind::Timed, true);
  for (const auto& [x, y] : points) series.AddXY(x, y, y - 10, y + 10);
  return series;
}

// A chart starts with one indexed series without a band, at index 0, so the count is 1 + 2 + 50 =
// 53 and index 53 is the first that throws. Comparing addresses shows that growth moves no series,
// which callers holding references rely on.
TEST(SeveralSeriesTest, SeriesAreAddedInOrderAndTheFirstStaysTheFirst) {
  Chart chart;
  LineSeries& first = chart.Series();
  first.Add(600);
  LineSeries& cpu0 = chart.AddSeries(SeriesKind::Timed, true);
  LineSeries& reference = chart.AddSeries(SeriesKind::Timed);
  for (int i = 0; i < 50; ++i) chart.AddSeries();  // the vector of series grows: references stay
  EXPECT_EQ(chart.SeriesCount(), 53u);
  EXPECT_EQ(&chart.Series(), &first);
  EXPECT_EQ(&chart.SeriesAt(0), &first);
  EXPECT_EQ(&chart.SeriesAt(1), &cpu0);
  EXPECT_EQ(&chart.SeriesAt(2), &reference);
  EXPECT_EQ(cpu0.Index(), 1u);
  EXPECT_EQ(cpu0.Kind(), SeriesKind::Timed);
  EXPECT_TRUE(cpu0.HasBand());
  EXPECT_FALSE(reference.HasBand());
  EXPECT_EQ(first.Kind(), SeriesKind::Indexed);
  EXPECT_FALSE(first.HasBand());
  EXPECT_THROW(chart.SeriesAt(53), std::out_of_range);
  EXPECT_EQ(first.YValue(0), 600.0);
}

// Kind and band together leave exactly one of the four calls valid. The others must throw and add
// nothing, which the count of 1 after all four calls confirms.
TEST(SeveralSeriesTest, EachSeriesTakesOnlyThePointsOfItsKind) {
  // Which of the four ways of adding a point each kind of series accepts.
  struct Case {
    SeriesKind kind;
    bool band;
    bool add, add_band, add_xy, add_xy_band;
  };
  const Case cases[] = {
      {SeriesKind::Indexed, false, true, false, false, false},
      {SeriesKind::Indexed, true, false, true, false, false},
      {SeriesKind::Timed, false, false, false, true, false},
      {SeriesKind::Timed, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.kind == SeriesKind::Timed ? "timed" : "indexed") << (c.band ? " with band" : ""));
    Chart chart;
    LineSeries& series = chart.AddSeries(c.kind, c.band);
    // The band calls take the value first, then low, then high: 5, 4, 6. The lambdas hold the
    // series by reference and run below, in this order.
    const std::vector<std::pair<bool, std::function<void()>>> calls = {
        {c.add, [&] { series.Add(5); }},
        {c.add_band, [&] { series.Add(5, 4, 6); }},
        {c.add_xy, [&] { series.AddXY(1, 5); }},
        {c.add_xy_band, [&] { series.AddXY(1, 5, 4, 6); }},
    };
    for (const auto& [accepted, call] : calls) {
      if (accepted) {
        EXPECT_NO_THROW(call());
      } else {
        // EXPECT_THROW also accepts classes derived from logic_error, such as invalid_argument, so
        // this does not fix the exact type.
        EXPECT_THROW(call(), std::logic_error);
      }
    }
    EXPECT_EQ(series.Count(), 1u);  // the one call that fits
    if (c.band) {
      EXPECT_EQ(series.LowValue(0), 4.0);
      EXPECT_EQ(series.HighValue(0), 6.0);
    } else {
      // Index 0 is valid here; what makes the call fail is that the series has no band.
      EXPECT_THROW(series.LowValue(0), std::logic_error);
    }
  }
}

// X may repeat but not fall, and it must be finite. The bisection on X depends on that order. A
// refused point leaves the series as it was: after three failures the count is still 3.
TEST(SeveralSeriesTest, TimedPointsKeepTheirXWhichNeverFalls) {
  Chart chart;
  LineSeries& series = chart.AddSeries(SeriesKind::Timed);
  series.AddXY(0.5, 3400);
  series.AddXY(0.5, 3410);  // the same moment again is allowed
  series.AddXY(120.25, 3390);
  EXPECT_THROW(series.AddXY(120, 3000), std::invalid_argument);
  EXPECT_THROW(series.AddXY(kNaN, 3000), std::invalid_argument);
  EXPECT_THROW(series.AddXY(std::numeric_limits<double>::infinity(), 3000), std::invalid_argument);
  ASSERT_EQ(series.Count(), 3u);
  EXPECT_EQ(series.XValue(1), 0.5);
  EXPECT_EQ(series.XValue(2), 120.25);
  EXPECT_EQ(series.YValue(2), 3390.0);
  EXPECT_THROW(series.XValue(3), std::out_of_range);
}

// Points held already would not fit another kind, so SetKind throws until Clear has emptied the
// series.
TEST(SeveralSeriesTest, TheKindChangesOnlyWhileTheSeriesIsEmpty) {
  Chart chart;
  LineSeries& series = chart.Series();
  series.SetKind(SeriesKind::Timed, true);
  series.AddXY(1, 2, 1, 3);
  EXPECT_THROW(series.SetKind(SeriesKind::Indexed), std::logic_error);
  EXPECT_EQ(series.Kind(), SeriesKind::Timed);
  series.Clear();
  // Leaving out the second argument also drops the band, so the plain Add below is accepted, and
  // it numbers its point from 0 again.
  series.SetKind(SeriesKind::Indexed);
  EXPECT_EQ(series.Add(7), 0u);
}

// The index passed on counts within the series, not across the chart, so both series start at 0.
// Each point brings one on_changed as well: four points, four changes.
TEST(SeveralSeriesTest, ListenersHearWhichSeriesGainedAPoint) {
  Chart chart;
  LineSeries& timed = chart.AddSeries(SeriesKind::Timed, true);
  std::vector<std::pair<std::size_t, std::size_t>> added;
  int changes = 0;
  chart.on_point_added = [&](std::size_t series, std::size_t index) { added.emplace_back(series, index); };
  chart.on_changed = [&] { ++changes; };
  chart.Series().Add(1);
  timed.AddXY(0, 1, 0, 2);
  timed.AddXY(1, 1, 0, 2);
  chart.Series().Add(2);
  EXPECT_EQ(added, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(changes, 4);
}

// --- Replacing all points --------------------------------------------------------

TEST(ReplacePointsTest, AssignReplacesEveryPointInOneChange) {
  Chart chart;
  LineSeries& series = TimedWithBand(chart, {{0, 3000}, {1, 3100}, {2, 3200}, {3, 3300}});
  const std::uint64_t before = series.Generation();
  int changes = 0;
  int added = 0;
  chart.on_changed = [&] { ++changes; };
  chart.on_point_added = [&](std::size_t, std::size_t) { ++added; };
  // The older half thinned to one point, as a bounded history does.
  series.Assign({{0.5, 2, 3}, {3050, 3200, 3300}, {3040, 3190, 3290}, {3060, 3210, 3310}});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(added, 0);
  EXPECT_NE(series.Generation(), before);
  ASSERT_EQ(series.Count(), 3u);
  EXPECT_EQ(series.XValue(0), 0.5);
  EXPECT_EQ(series.YValue(0), 3050.0);
  EXPECT_EQ(series.LowValue(2), 3290.0);
  EXPECT_EQ(series.HighValue(1), 3210.0);
  // Points go on from there.
  series.AddXY(4, 3400, 3390, 3410);
  EXPECT_EQ(series.Count(), 4u);
  EXPECT_EQ(added, 1);
}

// Assign checks everything before it touches the series. For a timed series X must be as long as
// the values and must not fall; an indexed series takes no X; low and high must both match the
// values in length, or both be empty where there is no band.
TEST(ReplacePointsTest, PointsThatDoNotFitTheSeriesChangeNothing) {
  struct Case {
    const char* name;
    SeriesKind kind;
    bool band;
    SeriesPoints points;
  };
  const std::vector<Case> cases = {
      {"an X short", SeriesKind::Timed, false, {{1}, {5, 6}, {}, {}}},
      {"X falling", SeriesKind::Timed, false, {{2, 1}, {5, 6}, {}, {}}},
      {"X not a number", SeriesKind::Timed, false, {{1, kNaN}, {5, 6}, {}, {}}},
      {"X for an indexed series", SeriesKind::Indexed, false, {{1, 2}, {5, 6}, {}, {}}},
      {"no band for a series with one", SeriesKind::Timed, true, {{1, 2}, {5, 6}, {}, {}}},
      {"a high short", SeriesKind::Indexed, true, {{}, {5, 6}, {4, 5}, {6}}},
      {"a band for a series without", SeriesKind::Indexed, false, {{}, {5, 6}, {4, 5}, {6, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart;
    LineSeries& series = chart.AddSeries(c.kind, c.band);
    // Each series first gets one point of value 1, so that a refused Assign can be seen to have
    // kept it.
    if (c.kind == SeriesKind::Timed) {
      c.band ? series.AddXY(0, 1, 0, 2) : series.AddXY(0, 1);
    } else {
      c.band ? series.Add(1, 0, 2) : series.Add(1);
    }
    // Read after the first point and before the listener is attached, so that the checks below
    // concern Assign alone.
    const std::uint64_t generation = series.Generation();
    int changes = 0;
    chart.on_changed = [&] { ++changes; };
    EXPECT_THROW(series.Assign(c.points), std::invalid_argument);
    EXPECT_EQ(series.Count(), 1u);
    EXPECT_EQ(series.YValue(0), 1.0);
    EXPECT_EQ(series.Generation(), generation);
    EXPECT_EQ(changes, 0);
  }
}

// A reader that remembers the generation and the count can tell appended points, where the old
// ones still hold, from a series whose points were taken away or replaced.
TEST(ReplacePointsTest, TheGenerationChangesWhenPointsAreTakenAwayNotWhenAdded) {
  Chart chart;
  LineSeries& series = chart.Series();
  std::set<std::uint64_t> seen{series.Generation()};
  series.Add(1);
  series.Add(2);
  EXPECT_EQ(seen.count(series.Generation()), 1u);
  // insert reports true only for a value not seen before, so this asks for more than a difference
  // from the last one: no earlier generation may come back.
  const auto changed = [&] { return seen.insert(series.Generation()).second; };
  series.Clear();
  EXPECT_TRUE(changed());
  series.Assign({{}, {1, 2, 3}, {}, {}});
  EXPECT_TRUE(changed());
  series.Clear();
  EXPECT_TRUE(changed());
  // The series is already empty here, yet changing its kind still gives a new generation.
  series.SetKind(SeriesKind::Timed);
  EXPECT_TRUE(changed());
}

// --- Bisection on X ------------------------------------------------------------------

TEST(SeriesSearchTest, FindsTheFirstPointAtOrAfterAndAfterAnX) {
  Chart chart;
  LineSeries& timed = chart.AddSeries(SeriesKind::Timed);
  for (double x : {0.0, 0.5, 1.5, 3.0, 3.0, 4.0}) timed.AddXY(x, 1);
  LineSeries& indexed = chart.Series();
  for (int i = 0; i < 5; ++i) indexed.Add(1);  // X 0..4
  struct Case {
    double x;
    std::size_t timed_at_or_after, timed_after;
    std::size_t indexed_at_or_after, indexed_after;
  };
  const Case cases[] = {
      {-1, 0, 0, 0, 0},  {0, 0, 1, 0, 1}, {0.25, 1, 1, 1, 1}, {0.5, 1, 2, 1, 1},  {3, 3, 5, 3, 4},
      {3.5, 5, 5, 4, 4}, {4, 5, 6, 4, 5}, {9, 6, 6, 5, 5},    {kNaN, 6, 6, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(timed.FirstAtOrAfter(c.x), c.timed_at_or_after);
    EXPECT_EQ(timed.FirstAfter(c.x), c.timed_after);
    EXPECT_EQ(indexed.FirstAtOrAfter(c.x), c.indexed_at_or_after);
    EXPECT_EQ(indexed.FirstAfter(c.x), c.indexed_after);
  }
}

// --- Automatic axes over the visible series ----------------------------------------

// A series of a case: timed (x, y) points, a band of ±10 when asked, shown or
// hidden.
struct SeriesCase {
  std::vector<Range> points;
  // The defaults let a case list its points alone: a visible line without a band.
  bool band = false;
  bool visible = true;
};

void AddSeriesCase(Chart& chart, const SeriesCase& c) {
  LineSeries& series = chart.AddSeries(SeriesKind::Timed, c.band);
  for (const auto& [x, y] : c.points) c.band ? series.AddXY(x, y, y - 10, y + 10) : series.AddXY(x, y);
  // SetStyle gets a fresh style with only the visibility set, so the view's defaults apply to the
  // rest. Hiding a series does not keep points from being added to it.
  SeriesStyle style;
  style.visible = c.visible;
  series.SetStyle(style);
}

// The automatic bottom range joins the pages of all visible series; the left range then joins the
// values, or the band's low and high, of the points inside that bottom range.
TEST(SeveralSeriesAxesTest, AutomaticAxesCoverTheVisibleSeriesAndTheirBands) {
  struct Case {
    const char* name;
    std::vector<SeriesCase> series;  // after the chart's first series, which stays empty
    int per_page;
    std::optional<Range> bottom;  // manual, or automatic
    Range expected_bottom;
    Range expected_left;
  };
  // In the paging case the first two points of each line reach X 1 and X 7, so the bottom is 0 to
  // 7. The point at (2, 500) is off its page but within that range and counts for the left axis;
  // (9, 900) does not. With the bottom at 5 to 16, (15, 50) with its band gives the low of 40 and
  // (10, 300) the high.
  const std::vector<Case> cases = {
      {"none has points", {{}, {}}, 0, std::nullopt, {0, 1}, {0, 1}},
      {"two lines, all points",
       {{{{0, 100}, {10, 300}}}, {{{5, 200}, {20, 250}}}},
       0,
       std::nullopt,
       {0, 20},
       {100, 300}},
      {"bands widen the values",
       {{{{0, 100}, {10, 300}}, true}, {{{5, 200}}}},
       0,
       std::nullopt,
       {0, 10},
       {90, 310}},
      {"a hidden series counts for nothing",
       {{{{0, 100}, {10, 300}}}, {{{-50, 5000}, {50, 6000}}, true, false}},
       0,
       std::nullopt,
       {0, 10},
       {100, 300}},
      {"the page holds each series' first points",  // the values: all points in view
       {{{{0, 100}, {1, 110}, {2, 500}}}, {{{0.5, 120}, {7, 130}, {9, 900}}}},
       2,
       std::nullopt,
       {0, 7},
       {100, 500}},
      {"the values of the points in view",
       {{{{0, 100}, {10, 300}, {20, 400}}}, {{{15, 50}, {30, 60}}, true}},
       0,
       Range{5, 16},
       {5, 16},
       {40, 300}},
      {"one moment in all", {{{{3, 100}}}, {{{3, 100}}}}, 0, std::nullopt, {2, 4}, {99, 101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart;
    chart.SetMaxPointsPerPage(c.per_page);
    for (const SeriesCase& series : c.series) AddSeriesCase(chart, series);
    // Set after the points are in; without it the axis stays automatic.
    if (c.bottom) chart.BottomAxis().SetMinMax(c.bottom->first, c.bottom->second);
    EXPECT_EQ(chart.BottomAxis().VisibleRange(), c.expected_bottom);
    EXPECT_EQ(chart.LeftAxis().VisibleRange(), c.expected_left);
  }
}

// The margin is a share of the data's width added at each end: 2096 to 2510 is 414 wide, so a
// tenth adds 41.4 below and above. A range without width is opened by 1 each way first, so 2095 to
// 2097 gets 0.2.
TEST(SeveralSeriesAxesTest, AMarginKeepsWhatIsDrawnInViewOffTheFrame) {
  // A dashed reference at 2096 under a line with a band of ±10; a tenth of
  // the range's width as the margin.
  struct Case {
    const char* name;
    std::vector<SeriesCase> series;  // after the chart's first series, which stays empty
    std::optional<Range> bottom;     // manual, or automatic
    Range expected_left;
  };
  // With a margin set, lines and bands that cross an edge count with their value at that edge. At
  // X 15 the band's top is midway between 2510 and 2910, so 2710. At X 5, the left edge of the
  // other case, its bottom is midway between 1690 and 2490, so 2090.
  const std::vector<Case> cases = {
      {"the reference under the line",
       {{{{0, 2096}, {10, 2096}}}, {{{0, 2500}, {10, 2496}}, true}},
       std::nullopt,
       {2096 - 41.4, 2510 + 41.4}},
      {"the reference over the line",
       {{{{0, 2096}, {10, 2096}}}, {{{0, 1500}, {10, 1490}}, true}},
       std::nullopt,
       {1480 - 61.6, 2096 + 61.6}},
      {"all at one level: opened by 1 each way first",
       {{{{0, 2096}, {10, 2096}}}, {{{0, 2096}}}},
       std::nullopt,
       {2095 - 0.2, 2097 + 0.2}},
      {"the band runs up to a point beyond the right edge",  // at x = 15 halfway to 2900 + 10
       {{{{0, 2096}, {20, 2096}}}, {{{0, 2500}, {10, 2500}, {20, 2900}}, true}},
       Range{0, 15},
       {2096 - 61.4, 2710 + 61.4}},
      {"the band runs down to a point beyond the left edge",  // at x = 10 halfway to 1700 - 10
       {{{{0, 2096}, {20, 2096}}}, {{{0, 1700}, {10, 2500}, {20, 2500}}, true}},
       Range{5, 20},
       {2090 - 42, 2510 + 42}},
      {"a hidden series counts for nothing",
       {{{{0, 2096}, {10, 2096}}}, {{{0, 9000}, {10, 9000}}, true, false}, {{{0, 2196}}}},
       std::nullopt,
       {2096 - 10, 2196 + 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart;
    for (const SeriesCase& series : c.series) AddSeriesCase(chart, series);
    chart.LeftAxis().SetMargin(0.1);
    if (c.bottom) chart.BottomAxis().SetMinMax(c.bottom->first, c.bottom->second);
    const Range left = chart.LeftAxis().VisibleRange();
    // Compared to within a few units in the last place, as figures like 41.4 have no exact binary
    // form.
    EXPECT_DOUBLE_EQ(left.first, c.expected_left.first);
    EXPECT_DOUBLE_EQ(left.second, c.expected_left.second);
    // The plan must use the very range the axis reports, hence the exact comparison.
    EXPECT_EQ(chart.Plan().y, left);
    // Every point of a visible series in view, band included, lies inside by
    // at least the margin.
    const double margin = 0.1 / 1.2 * (left.second - left.first);
    const Range bottom = chart.BottomAxis().VisibleRange();
    for (std::size_t s = 0; s < chart.SeriesCount(); ++s) {
      const LineSeries& series = chart.SeriesAt(s);
      // Visibility stands in the loop's condition, so a hidden series is passed over without
      // looking at its points.
      for (std::size_t i = 0; series.Visible() && i < series.Count(); ++i) {
        if (series.XValue(i) < bottom.first || series.XValue(i) > bottom.second) continue;
        const double low = series.HasBand() ? series.LowValue(i) : series.YValue(i);
        const double high = series.HasBand() ? series.HighValue(i) : series.YValue(i);
        // The factor just below 1 leaves room for rounding where a point lies exactly one margin
        // from the edge.
        EXPECT_GE(low - left.first, margin * (1 - 1e-9)) << "series " << s << ", point " << i;
        EXPECT_GE(left.second - high, margin * (1 - 1e-9)) << "series " << s << ", point " << i;
      }
    }
  }
}

// Without a margin only points inside the bottom range count, with no value worked out at the
// edges: for 0 to 15 the top is 2510 from the points at 0 and 10, where a margin would bring in
// the band's rise towards 2910.
TEST(SeveralSeriesAxesTest, WithoutAMarginTheRangesAreTheDataAlone) {
  Chart chart;
  AddSeriesCase(chart, {{{0, 2096}, {20, 2096}}});
  AddSeriesCase(chart, {{{0, 2500}, {10, 2500}, {20, 2900}}, true});
  EXPECT_EQ(chart.LeftAxis().Margin(), 0.0);
  EXPECT_EQ(chart.BottomAxis().Margin(), 0.0);
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(2096, 2910));
  chart.BottomAxis().SetMinMax(0, 15);  // the band beyond the edge is not looked at
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(2096, 2510));
  chart.LeftAxis().SetMargin(-0.5);  // counts as none
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(2096, 2510));
  // Needed because SetMinMax made the axis manual. The margin of 0.25 on the data's 0 to 20 then
  // adds 5 at each end.
  chart.BottomAxis().SetAutomatic(true);
  chart.BottomAxis().SetMargin(0.25);  // an automatic bottom axis takes a margin too
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(-5, 25));
}

// The visible points run from 0 to 50, so 0 to 60 leaves nothing to scroll to on either side,
// while a maximum of 40 does. The hidden series, from -40 to 500, would allow both refused scrolls
// if it counted.
TEST(SeveralSeriesAxesTest, TheLimitCheckLooksAtThePagesOfTheVisibleSeries) {
  Chart chart;
  chart.SetMaxPointsPerPage(60);
  AddSeriesCase(chart, {{{0, 100}, {50, 200}}});
  AddSeriesCase(chart, {{{-40, 100}, {500, 200}}, true, false});  // hidden: beyond both ends
  Axis& bottom = chart.BottomAxis();
  bottom.SetMinMax(0, 60);
  bottom.Scroll(-30, true);  // nothing visible lies below 0
  EXPECT_EQ(bottom.VisibleRange(), Range(0, 60));
  bottom.Scroll(30, true);  // nor above 60
  EXPECT_EQ(bottom.VisibleRange(), Range(0, 60));
  bottom.SetMinMax(0, 40);
  bottom.Scroll(30, true);  // 50 lies above 40
  EXPECT_EQ(bottom.VisibleRange(), Range(30, 70));
}

// The visible values with the band run from 100 to 160, so 90 to 170 holds them all and both
// scrolls are refused. Against 155 only the band's top of 160 lies beyond; the line's own 150
// would not have allowed the move to 105 to 165.
TEST(SeveralSeriesAxesTest, TheLeftAxisLimitCheckLooksAtTheVisibleValuesWithTheirBands) {
  Chart chart;
  chart.SetMaxPointsPerPage(60);
  AddSeriesCase(chart, {{{0, 100}, {1, 150}}});
  AddSeriesCase(chart, {{{0, 150}}, true});                   // the band reaches 160
  AddSeriesCase(chart, {{{0, 0}, {1, 1000}}, false, false});  // hidden
  Axis& left = chart.LeftAxis();
  left.SetMinMax(90, 170);
  left.Scroll(10, true);
  left.Scroll(-10, true);
  EXPECT_EQ(left.VisibleRange(), Range(90, 170));
  left.SetMinMax(95, 155);
  left.Scroll(10, true);
  EXPECT_EQ(left.VisibleRange(), Range(105, 165));
}

// --- The description ------------------------------------------------------------------

TEST(SeveralSeriesDescriptionTest, TellsEachVisibleSeriesLatestFigureAndTheRangesInView) {
  struct Case {
    const char* name;
    std::string title;
    std::vector<std::tuple<std::string, std::vector<Range>, bool>> series;  // title, points, visible
    std::string expected;
  };
  const std::string in_view = " In view: Seconds 0 to 300, MHz 3000 to 3600.";
  const std::vector<Case> cases = {
      {"two CPUs",
       "Core clock by CPU",
       {{"CPU 0", {{119.5, 3400}, {120.5, 3421}}, true}, {"CPU 1", {{121, 3390}}, true}},
       "Core clock by CPU: CPU 0 latest 3421 MHz at 120.5, CPU 1 latest 3390 MHz at 121." + in_view},
      {"hidden and empty series are left out",
       "Core clock by CPU",
       {{"CPU 0", {{1, 3000}}, false}, {"CPU 1", {}, true}, {"Counter rate", {{2, 2096}}, true}},
       "Core clock by CPU: Counter rate latest 2096 MHz at 2." + in_view},
      {"nothing to tell",
       "Core clock by CPU",
       {{"CPU 0", {}, true}, {"CPU 1", {{1, 3000}}, false}},
       "No points yet." + in_view},
      {"no titles", "", {{"", {{1, 3000}}, true}}, "Series 2 latest 3000 MHz at 1." + in_view},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart;  // its first series stays empty
    chart.SetTitle(c.title);
    chart.BottomAxis().SetTitle("Seconds");
    chart.BottomAxis().SetMinMax(0, 300);
    chart.LeftAxis().SetTitle("MHz");
    chart.LeftAxis().SetMinMax(3000, 3600);
    for (const auto& [title, points, visible] : c.series) {
      AddSeriesCase(chart, {points, false, visible});
      // AddSeriesCase returns nothing, so the new series is reached as the last one in the chart.
      chart.SeriesAt(chart.SeriesCount() - 1).SetTitle(title);
    }
    EXPECT_EQ(chart.Describe(Plain), c.expected);
  }
}

// --- Distinct styles ---------------------------------------------------------------

TEST(DistinctStyleTest, EightColoursApartThenTheSameColoursWithOtherLines) {
  std::set<gui::Color> colours;
  std::set<std::pair<gui::Color, LineStyle>> looks;
  for (std::size_t n = 0; n < 32; ++n) {
    const SeriesStyle style = DistinctStyle(n);
    // Checked with ASSERT because the colour is dereferenced below, which is undefined for an
    // empty optional.
    ASSERT_TRUE(style.color.has_value());
    if (n < 8) {
      colours.insert(*style.color);
      EXPECT_EQ(style.line, LineStyle::Solid) << n;
    } else {
      EXPECT_EQ(style.color, DistinctStyle(n % 8).color) << n;
      EXPECT_NE(style.line, LineStyle::Solid) << n;
    }
    looks.insert({*style.color, style.line});
  }
  EXPECT_EQ(colours.size(), 8u);
  EXPECT_EQ(looks.size(), 32u);                             // no two of the first 32 alike
  EXPECT_EQ(DistinctStyle(0).color, gui::Color{0xB27200});  // Okabe-Ito blue, 0x00BBGGRR
}

}  // namespace
}  // namespace tarvo::chart
