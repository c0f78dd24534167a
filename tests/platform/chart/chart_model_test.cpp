// The chart's behaviour without painting: pages, axis ranges, scrolling,
// zooming and panning.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/chart_model.h"

namespace tarvo::chart {
namespace {

using Range = std::pair<double, double>;

// The values cycle through first_y to first_y + 6, so seven or more points in a row span exactly
// 500 to 506 by default. A second call starts the cycle again while the X numbering goes on.
void AddPoints(Chart& chart, std::size_t count, double first_y = 500.0) {
  for (std::size_t i = 0; i < count; ++i) chart.Series().Add(first_y + static_cast<double>(i % 7));
}

// The window's chart: 60 points to a page, the bottom axis manual at 0-60.
class PagedChart : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the bottom axis is made manual here. The left one stays automatic until a test sets it.
    chart.SetMaxPointsPerPage(60);
    chart.BottomAxis().SetMinMax(0, 60);
  }
  Chart chart;
};

// The presses run on one axis, each starting where the one before left it, so their order matters.
// A checked scroll to the left moves only while the page has a point below the minimum: from 60
// and from 30 point 0 is still below, at 0 nothing is, and the view stays at 0 to 60. Unchecked
// scrolls to the right go on past the data.
TEST_F(PagedChart, ScrollButtonsMoveTheViewAsTheWindowExpects) {
  AddPoints(chart, 150);
  Axis& bottom = chart.BottomAxis();
  bottom.Scroll(60, false);  // the 61st sample
  ASSERT_EQ(bottom.VisibleRange(), Range(60, 120));

  struct Press {
    const char* button;
    double offset;
    bool check_limits;
    Range expected;
  };
  const Press presses[] = {
      {"<", -30, true, {30, 90}},   {"<", -30, true, {0, 60}},    {"<", -30, true, {0, 60}},
      {"<", -30, true, {0, 60}},    {">", 30, false, {30, 90}},   {">", 30, false, {60, 120}},
      {">", 30, false, {90, 150}},  {">", 30, false, {120, 180}},  // past the newest point
      {">", 30, false, {150, 210}}, {"<", -30, true, {120, 180}},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(::testing::Message() << press.button << " to " << press.expected.first);
    bottom.Scroll(press.offset, press.check_limits);
    EXPECT_EQ(bottom.VisibleRange(), press.expected);
    // On a manual axis the stored ends and the visible range are the same pair.
    EXPECT_EQ(std::make_pair(bottom.Minimum(), bottom.Maximum()), press.expected);
    EXPECT_FALSE(bottom.Automatic());
  }
}

// The check compares the page's largest X with the axis maximum before the move, and the offset is
// then applied whole, even if it carries the view past that point: 9 > 5 lets 0 to 5 become 30 to
// 35.
TEST_F(PagedChart, PositiveScrollWithLimitCheckNeedsAPointBeyondTheMaximum) {
  Axis& bottom = chart.BottomAxis();
  AddPoints(chart, 10);  // page 0-9
  bottom.SetMinMax(0, 5);
  bottom.Scroll(30, true);  // point 9 lies beyond 5
  EXPECT_EQ(bottom.VisibleRange(), Range(30, 35));
  bottom.Scroll(30, true);  // nothing on the page beyond 35
  EXPECT_EQ(bottom.VisibleRange(), Range(30, 35));

  // The series now holds 100 points, but the page ends at 59. That is not beyond 60, so the first
  // scroll is refused; it is beyond 58.5, so the second goes through.
  AddPoints(chart, 90);  // the page is points 0-59 whatever the series holds
  bottom.SetMinMax(0, 60);
  bottom.Scroll(30, true);
  EXPECT_EQ(bottom.VisibleRange(), Range(0, 60));
  bottom.SetMinMax(0, 58.5);
  bottom.Scroll(30, true);
  EXPECT_EQ(bottom.VisibleRange(), Range(30, 88.5));
  // A zero offset is neither: nothing happens with the check on.
  bottom.SetAutomatic(true);
  // A scroll that did anything would have made the axis manual, so an axis still automatic shows
  // that the call had no effect.
  bottom.Scroll(0, true);
  EXPECT_TRUE(bottom.Automatic());
}

// With no points there is nothing beyond either end, so a checked scroll is refused both ways. A
// refused scroll also leaves the automatic mode alone and does not call on_changed.
TEST_F(PagedChart, LimitCheckOnAnEmptySeriesDoesNothing) {
  int changes = 0;
  chart.on_changed = [&] { ++changes; };
  for (double offset : {-30.0, 30.0}) {
    chart.BottomAxis().Scroll(offset, true);
    chart.LeftAxis().Scroll(offset, true);
  }
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(0, 60));
  EXPECT_TRUE(chart.LeftAxis().Automatic());
  EXPECT_EQ(changes, 0);
  // Without the check the offset always applies.
  chart.BottomAxis().Scroll(-30, false);
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(-30, 30));
  EXPECT_EQ(changes, 1);
}

// On this axis the check uses the Y values: the lowest, 650, is not below 0, so scrolling down is
// refused, while 720 above 700 allows scrolling up.
TEST_F(PagedChart, LeftAxisLimitCheckLooksAtTheValuesOnThePage) {
  chart.Series().Add(650);
  chart.Series().Add(720);
  Axis& left = chart.LeftAxis();
  left.SetMinMax(0, 700);
  left.Scroll(-100, true);  // nothing below 0
  EXPECT_EQ(left.VisibleRange(), Range(0, 700));
  left.Scroll(100, true);  // 720 lies above 700
  EXPECT_EQ(left.VisibleRange(), Range(100, 800));
}

// The automatic range 0 to 9 becomes the starting point and the axis turns manual, giving 5 to 14.
// Starting from stored ends instead would make the view jump.
TEST(AxisTest, ScrollingAnAutomaticAxisStartsFromWhatItShows) {
  Chart chart;
  AddPoints(chart, 10);
  Axis& bottom = chart.BottomAxis();
  ASSERT_TRUE(bottom.Automatic());
  bottom.Scroll(5, false);
  EXPECT_FALSE(bottom.Automatic());
  EXPECT_EQ(bottom.VisibleRange(), Range(5, 14));
}

TEST(AxisTest, SetMinMaxSetsBothEndsAndStopsAutomaticScaling) {
  Chart chart;
  AddPoints(chart, 3);
  Axis& left = chart.LeftAxis();
  left.SetMinMax(0, 660);
  EXPECT_FALSE(left.Automatic());
  EXPECT_EQ(left.VisibleRange(), Range(0, 660));
  left.SetMaximum(770);  // one end alone keeps the mode
  EXPECT_FALSE(left.Automatic());
  EXPECT_EQ(left.VisibleRange(), Range(0, 770));
  // Going automatic changes what VisibleRange returns but not the stored ends, so Maximum and
  // VisibleRange can disagree while the axis is automatic.
  left.SetAutomatic(true);
  EXPECT_EQ(left.VisibleRange(), Range(500, 502));  // the data
  EXPECT_EQ(left.Maximum(), 770);                   // kept for when it is manual again
}

// The left axis follows the bottom one: with two points to a page, 5 and 3 are in view and 9 is
// not, so it shows 3 to 5. An axis with no points shows 0 to 1, and a single value v shows v - 1
// to v + 1, so a range always has width.
TEST(AxisTest, AutomaticRangesFollowThePagesPoints) {
  struct Case {
    std::vector<double> ys;
    int per_page;
    Range bottom;
    Range left;
  };
  const std::vector<Case> cases = {
      {{}, 0, {0, 1}, {0, 1}},
      {{}, 60, {0, 1}, {0, 1}},
      {{600}, 0, {-1, 1}, {599, 601}},  // no width: opened by 1 each way
      {{5, 3, 9}, 0, {0, 2}, {3, 9}},
      {{5, 3, 9}, 2, {0, 1}, {3, 5}},
      {{5, 3, 9, 1}, 60, {0, 3}, {1, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ys.size() << " points, " << c.per_page << " per page");
    Chart chart;
    chart.SetMaxPointsPerPage(c.per_page);
    for (double y : c.ys) chart.Series().Add(y);
    EXPECT_EQ(chart.BottomAxis().VisibleRange(), c.bottom);
    EXPECT_EQ(chart.LeftAxis().VisibleRange(), c.left);
  }
}

// What counts is the bottom axis's range, not the page: the page stays at points 0 to 59, yet a
// bottom range of 100 to 160 fits the left axis to points 100 to 119.
TEST(AxisTest, AnAutomaticLeftAxisFitsThePointsTheBottomAxisShows) {
  struct Case {
    Range bottom;  // manual; the points are 0..99 at 500 + i % 7, then 100..119 at 900 + i % 3
    Range left;
  };
  const Case cases[] = {
      {{0, 60}, {500, 506}},   {{100, 160}, {900, 902}},
      {{90, 110}, {500, 902}}, {{99.5, 100.5}, {899, 901}},  // one point: opened by 1 each way
      {{120, 180}, {0, 1}},                                  // nothing in view
      {{-30, -1}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bottom " << c.bottom.first << " to " << c.bottom.second);
    Chart chart;
    chart.SetMaxPointsPerPage(60);
    AddPoints(chart, 100);
    // These points take the X values 100 to 119, since the series numbers them on from the 100
    // already there.
    for (int i = 0; i < 20; ++i) chart.Series().Add(900 + i % 3);
    chart.BottomAxis().SetMinMax(c.bottom.first, c.bottom.second);
    ASSERT_TRUE(chart.LeftAxis().Automatic());
    EXPECT_EQ(chart.LeftAxis().VisibleRange(), c.left);
  }
}

// Both ends of the pair are inclusive, and {0, -1} stands for no points, which is why the type is
// signed. Ends between points round inwards: 10.5 to 20.5 holds points 11 to 20.
TEST(ChartTest, PointsInViewAreThoseWithinTheBottomRange) {
  struct Case {
    std::size_t count;
    Range bottom;
    std::pair<std::ptrdiff_t, std::ptrdiff_t> points;
  };
  const Case cases[] = {
      {0, {0, 60}, {0, -1}},         {10, {0, 60}, {0, 9}},      {100, {60, 120}, {60, 99}},
      {100, {10.5, 20.5}, {11, 20}}, {100, {120, 180}, {0, -1}}, {100, {-10, 5}, {0, 5}},
      {100, {30, 10}, {10, 30}},  // ends the wrong way round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.count << " points, bottom " << c.bottom.first << " to " << c.bottom.second);
    Chart chart;
    AddPoints(chart, c.count);
    chart.BottomAxis().SetMinMax(c.bottom.first, c.bottom.second);
    EXPECT_EQ(chart.PointsInView(), c.points);
  }
}

// The page starts at the first point and ends at the last or at the page size, whichever comes
// first: 100 points at 60 a page give 0 to 59. A size of 0 or below means no limit.
TEST(ChartTest, PageOneHoldsTheFirstPoints) {
  struct Case {
    std::size_t count;
    int per_page;
    std::pair<std::ptrdiff_t, std::ptrdiff_t> points;
  };
  const Case cases[] = {
      {0, 60, {0, -1}},  {0, 0, {0, -1}},    {1, 60, {0, 0}},   {10, 60, {0, 9}},
      {60, 60, {0, 59}}, {100, 60, {0, 59}}, {100, 0, {0, 99}}, {100, -5, {0, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " points, " << c.per_page << " per page");
    Chart chart;
    chart.SetMaxPointsPerPage(c.per_page);
    AddPoints(chart, c.count);
    EXPECT_EQ(chart.Page(), 1);
    EXPECT_EQ(chart.PagePoints(), c.points);
  }
}

// The arguments are the X and Y of the start, then those of the end, in data units. X alone
// decides between zooming and unzooming; the Y ends are put in ascending order, so 506 down to 501
// becomes 501 to 506.
TEST(ChartTest, DraggingRightZoomsAndDraggingLeftUnzooms) {
  Chart chart;
  AddPoints(chart, 100);
  chart.SetMaxPointsPerPage(60);
  // Dragged from top left to bottom right: y falls as the mouse goes down.
  chart.ZoomDrag(10, 506, 20, 501);
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(10, 20));
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(501, 506));
  EXPECT_FALSE(chart.BottomAxis().Automatic());
  EXPECT_FALSE(chart.LeftAxis().Automatic());

  // The Y values differ here, but without a change in X the drag is ignored on both axes.
  chart.ZoomDrag(15, 503, 15, 400);  // no width: nothing
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(10, 20));

  chart.ZoomDrag(20, 501, 10, 506);  // leftwards
  EXPECT_TRUE(chart.BottomAxis().Automatic());
  EXPECT_TRUE(chart.LeftAxis().Automatic());
  // Back to the automatic ranges: the page of 60 points, and the values on it.
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(0, 59));
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(500, 506));
}

TEST(ChartTest, PanningMovesBothAxesByTheOffset) {
  Chart chart;
  AddPoints(chart, 10);
  chart.LeftAxis().SetMinMax(0, 660);
  // The offsets are in data units and are added to both ends, so the widths stay 9 and 660. An
  // automatic axis becomes manual, starting from the range it shows.
  chart.Pan(-2.5, 100);
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(-2.5, 6.5));  // from the automatic 0-9
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(100, 760));
  EXPECT_FALSE(chart.BottomAxis().Automatic());
}

// --- The keyboard -------------------------------------------------------------------

struct KeyCase {
  // Also the last part of the test's name, so it must consist of letters, digits or underscores
  // and be unique in the suite.
  const char* name;
  ViewKey key;
  Range bottom;  // from 0-60
  Range left;    // from 0-2640
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// PagedChart already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ViewKeyTest : public PagedChart, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ViewKeyTest, ZoomsAndPansAboutTheViewOnBothAxes) {
  AddPoints(chart, 20);
  chart.LeftAxis().SetMinMax(0, 2640);
  int changes = 0;
  // Attached after the axes are set up, so that only the key's own change is counted. A zoom
  // alters two axes but must be heard once.
  chart.on_changed = [&] { ++changes; };
  chart.Apply(GetParam().key);
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), GetParam().bottom);
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), GetParam().left);
  EXPECT_FALSE(chart.BottomAxis().Automatic());
  EXPECT_FALSE(chart.LeftAxis().Automatic());
  EXPECT_EQ(changes, 1);  // one repaint
}

// Zooming in halves the width about the middle and zooming out doubles it: 0 to 60 has its middle
// at 30, giving 15 to 45 or -30 to 90. Panning moves one axis by a tenth of its width, 6 across or
// 264 up, and leaves the other where it was.
INSTANTIATE_TEST_SUITE_P(Keys, ViewKeyTest,
                         ::testing::Values(KeyCase{"ZoomIn", ViewKey::ZoomIn, {15, 45}, {660, 1980}},
                                           KeyCase{"ZoomOut", ViewKey::ZoomOut, {-30, 90}, {-1320, 3960}},
                                           KeyCase{"PanLeft", ViewKey::PanLeft, {-6, 54}, {0, 2640}},
                                           KeyCase{"PanRight", ViewKey::PanRight, {6, 66}, {0, 2640}},
                                           KeyCase{"PanUp", ViewKey::PanUp, {0, 60}, {264, 2904}},
                                           KeyCase{"PanDown", ViewKey::PanDown, {0, 60}, {-264, 2376}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PagedChart, KeysStartFromWhatAnAutomaticAxisShowsAndUnzoomMakesThemAutomatic) {
  AddPoints(chart, 11);  // automatic: 0-10 across, 500-506 up
  // The fixture made this axis manual; the test needs both automatic.
  chart.BottomAxis().SetAutomatic(true);
  chart.Apply(ViewKey::ZoomIn);
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(2.5, 7.5));
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(501.5, 504.5));
  chart.Apply(ViewKey::ZoomIn);
  chart.Apply(ViewKey::PanRight);
  // The second zoom leaves 3.75 to 6.25, a width of 2.5, so the pan step is now 0.25: steps shrink
  // with the view.
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(3.75 + 0.25, 6.25 + 0.25));

  chart.Apply(ViewKey::Unzoom);
  EXPECT_TRUE(chart.BottomAxis().Automatic());
  EXPECT_TRUE(chart.LeftAxis().Automatic());
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(0, 10));
  EXPECT_EQ(chart.LeftAxis().VisibleRange(), Range(500, 506));
}

// Each factor is a way past a simpler check: infinity is greater than zero, and every ordering
// comparison with NaN is false. A refused factor must not call on_changed either.
TEST(ChartTest, ZoomByAFactorThatIsNotPositiveAndFiniteChangesNothing) {
  Chart chart;
  chart.BottomAxis().SetMinMax(0, 60);
  int changes = 0;
  chart.on_changed = [&] { ++changes; };
  for (const double factor :
       {0.0, -2.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    chart.Zoom(factor);
  }
  EXPECT_EQ(chart.BottomAxis().VisibleRange(), Range(0, 60));
  EXPECT_EQ(changes, 0);
}

// --- The description -----------------------------------------------------------------

std::string Plain(double value) {
  // to_string writes six decimals, so 2401.5 arrives as 2401.500000 and loses its trailing zeros.
  // For 60 the stripping stops at the point, which keeps the zero of 60, and the point is dropped
  // afterwards.
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// Describe formats every number through the function passed in. Parts without a title are left
// out, and the sentence opens with a capital "Latest" only when no series title stands before it.
// The figure after "at" is the point's X, here 1 for the second point.
TEST_F(PagedChart, DescriptionTellsTheLatestPointAndTheRangesInView) {
  chart.LeftAxis().SetMinMax(0, 2640);
  EXPECT_EQ(chart.Describe(Plain), "No points yet. In view: 0 to 60, 0 to 2640.");

  chart.BottomAxis().SetTitle("Sample number x 1 second(s)");
  chart.LeftAxis().SetTitle("MHz");
  chart.Series().Add(2394);
  chart.Series().Add(2401.5);
  EXPECT_EQ(chart.Describe(Plain),
            "Latest 2401.5 MHz at 1. In view: Sample number x 1 second(s) 0 to 60, MHz 0 to 2640.");

  chart.Series().SetTitle("CPU Clock Speed");
  chart.Apply(ViewKey::ZoomIn);
  EXPECT_EQ(chart.Describe(Plain),
            "CPU Clock Speed: latest 2401.5 MHz at 1. In view: Sample number x 1 second(s) 15 to 45, MHz 660 "
            "to 1980.");
}

// For a new point, on_point_added comes before on_changed, and the point is already counted when
// it is called: "added 0 of 1". The title, increment, axis title and clearing give one "changed"
// each, with nothing said about the points removed.
TEST(ChartTest, ListenersHearEveryChangeAndEveryNewPoint) {
  Chart chart;
  std::vector<std::string> heard;
  chart.on_changed = [&] { heard.push_back("changed"); };
  chart.on_point_added = [&](std::size_t series, std::size_t index) {
    heard.push_back("added " + std::to_string(index) + " of " +
                    std::to_string(chart.SeriesAt(series).Count()) +
                    (series == 0 ? "" : " to series " + std::to_string(series)));
  };
  chart.Series().Add(600);
  chart.Series().Add(700);
  chart.SetTitle("TARVO CPU Clock Speed");
  chart.BottomAxis().SetIncrement(5);
  chart.LeftAxis().SetTitle("MHz");
  chart.Series().Clear();
  EXPECT_EQ(heard, (std::vector<std::string>{"added 0 of 1", "changed", "added 1 of 2", "changed", "changed",
                                             "changed", "changed", "changed"}));
  EXPECT_EQ(chart.Series().Count(), 0u);
  EXPECT_EQ(chart.Title(), "TARVO CPU Clock Speed");
  EXPECT_EQ(chart.BottomAxis().Increment(), 5);
}

// Indices start at 0 and YRange includes both ends, so (2, 2) is the one value 700. Index 3 is
// past the three points, and ends in the wrong order throw rather than being swapped.
TEST(LineSeriesTest, PointsAreNumberedAndRangesChecked) {
  Chart chart;
  LineSeries& series = chart.Series();
  EXPECT_EQ(series.Add(600), 0u);
  EXPECT_EQ(series.Add(550), 1u);
  EXPECT_EQ(series.Add(700), 2u);
  EXPECT_EQ(series.XValue(2), 2.0);
  EXPECT_EQ(series.YValue(1), 550.0);
  EXPECT_EQ(series.YRange(0, 2), Range(550, 700));
  EXPECT_EQ(series.YRange(2, 2), Range(700, 700));
  EXPECT_THROW(series.YRange(1, 3), std::out_of_range);
  EXPECT_THROW(series.YRange(2, 1), std::out_of_range);
  EXPECT_THROW(series.YValue(3), std::out_of_range);
}

}  // namespace
}  // namespace tarvo::chart
