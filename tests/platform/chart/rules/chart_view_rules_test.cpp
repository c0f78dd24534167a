// The chart view's own rules, on the recording backend: a left drag zooms or
// unzooms and a right drag pans, through the model and by the pixels of the
// last drawing; the keys work through the model; every change of the model
// and the style reaches the native; a drawing takes the points in view and
// brings the description for assistive technology up to date.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"
#include "tests/fakes/recording_chart.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::chart {
namespace {

using gui::recording::Arguments;
using gui::recording::Call;
using recording::Of;
using recording::Pixel;
using recording::PixelOf;
using recording::UserDrag;
using recording::UserMove;
using recording::UserPress;
using recording::UserRelease;

using Range = std::pair<double, double>;

class ChartViewRulesTest : public gui::testing::RulesTest {
 protected:
  ChartViewRulesTest() : view(*form) {
    form->SetBounds(0, 0, 408, 327);
    view.SetAlign(gui::Align::Client);  // 400 x 300
    for (int i = 0; i < 100; ++i) view.Series().Add(500 + i);
    view.BottomAxis().SetMinMax(0, 60);
    view.LeftAxis().SetMinMax(0, 1000);
    view.Repaint();
  }

  // The data point under a pixel, by the last drawing.
  std::pair<double, double> DataAt(Pixel p) const { return Of(view).ToData(p.x, p.y); }
  Range Bottom() const { return view.Model().BottomAxis().VisibleRange(); }
  Range Left() const { return view.Model().LeftAxis().VisibleRange(); }

  ChartView view;
};

TEST_F(ChartViewRulesTest, ADrawingMapsTheWholeViewToTheAxesRanges) {
  ASSERT_TRUE(Of(view).LastDrawing().has_value());
  EXPECT_EQ(Of(view).Geometry(), (gui::recording::Box{0, 0, 400, 300}));
  EXPECT_EQ(DataAt({0, 300}), std::make_pair(0.0, 0.0));
  EXPECT_EQ(DataAt({400, 0}), std::make_pair(60.0, 1000.0));
  EXPECT_EQ(PixelOf(view, 30, 500).x, 200);
  EXPECT_EQ(PixelOf(view, 30, 500).y, 150);
}

TEST_F(ChartViewRulesTest, ALeftDragRightwardsZoomsToItsRectangleAndLeftwardsUnzooms) {
  const Pixel from = PixelOf(view, 10, 800);
  const Pixel to = PixelOf(view, 30, 200);
  Of(view).ClearCalls();
  UserDrag(view, MouseButton::Left, from, to);
  const auto [x0, y0] = DataAt(from);
  const auto [x1, y1] = DataAt(to);
  EXPECT_EQ(Bottom(), Range(x0, x1));
  EXPECT_EQ(Left(), Range(y1, y0));
  EXPECT_FALSE(view.BottomAxis().Automatic());
  EXPECT_FALSE(view.LeftAxis().Automatic());
  // The rectangle follows the mouse from where the press was, and goes with
  // the release.
  const Pixel middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
  const auto corners = [&](Pixel a, Pixel b) {
    return Arguments{std::to_string(a.x), std::to_string(a.y), std::to_string(b.x), std::to_string(b.y)};
  };
  EXPECT_EQ(Of(view).CallsOf("ShowZoomRectangle"),
            (std::vector<Arguments>{corners(from, from), corners(from, middle), corners(from, to)}));
  EXPECT_EQ(Of(view).CountOf("HideZoomRectangle"), 1);
  EXPECT_FALSE(Of(view).ZoomRectangle().has_value());

  view.Repaint();
  UserDrag(view, MouseButton::Left, PixelOf(view, 25, 300), PixelOf(view, 15, 700));
  EXPECT_TRUE(view.BottomAxis().Automatic());
  EXPECT_TRUE(view.LeftAxis().Automatic());
}

TEST_F(ChartViewRulesTest, ADragOfLessThanThreePixelsBothWaysIsAClick) {
  struct Case {
    int dx, dy;
    bool zooms;
  };
  // Three pixels one way and none the other is a drag, but a rectangle without
  // height (or width) zooms nothing (the model's rule).
  const Case cases[] = {{0, 0, false}, {2, 2, false},  {-2, 2, false}, {2, -2, false},
                        {3, 0, false}, {0, -3, false}, {3, 3, true}};
  const Pixel at = PixelOf(view, 20, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    view.BottomAxis().SetMinMax(0, 60);
    view.LeftAxis().SetMinMax(0, 1000);
    view.Repaint();
    UserDrag(view, MouseButton::Left, at, Pixel{at.x + c.dx, at.y + c.dy});
    EXPECT_EQ(Bottom() != Range(0, 60), c.zooms);
    EXPECT_FALSE(view.BottomAxis().Automatic());
    EXPECT_FALSE(Of(view).ZoomRectangle().has_value());
  }
}

TEST_F(ChartViewRulesTest, ARightDragPansWithTheMouse) {
  const Pixel from = PixelOf(view, 30, 500);
  const Pixel to = PixelOf(view, 20, 600);
  const auto [fx, fy] = DataAt(from);
  const auto [tx, ty] = DataAt(to);
  Of(view).ClearCalls();
  UserDrag(view, MouseButton::Right, from, to);
  // Dragging the content 10 samples to the left shows 10 samples further on.
  const auto [x0, x1] = Bottom();
  const auto [y0, y1] = Left();
  EXPECT_NEAR(x0, fx - tx, 1e-9);
  EXPECT_NEAR(x1, 60 + fx - tx, 1e-9);
  EXPECT_NEAR(y0, fy - ty, 1e-9);
  EXPECT_NEAR(y1, 1000 + fy - ty, 1e-9);
  EXPECT_NEAR(x0, 10, 0.2);
  EXPECT_NEAR(y0, -100, 4);
  EXPECT_EQ(Of(view).CountOf("ShowZoomRectangle"), 0);
  EXPECT_GE(Of(view).CountOf("ModelChanged"), 2);  // panned with each move
}

TEST_F(ChartViewRulesTest, OtherButtonsAndReleasesOfTheOtherButtonDoNothing) {
  const Pixel a = PixelOf(view, 10, 800);
  const Pixel b = PixelOf(view, 30, 200);
  UserDrag(view, MouseButton::Other, a, b);
  UserRelease(view, MouseButton::Left, b);  // no press before it
  UserMove(view, a);
  EXPECT_EQ(Bottom(), Range(0, 60));
  EXPECT_EQ(Left(), Range(0, 1000));

  // A zoom drag goes on through a release of the right button.
  UserPress(view, MouseButton::Left, a);
  UserMove(view, b);
  UserRelease(view, MouseButton::Right, b);
  EXPECT_TRUE(Of(view).ZoomRectangle().has_value());
  EXPECT_EQ(Bottom(), Range(0, 60));
  UserRelease(view, MouseButton::Left, b);
  EXPECT_NE(Bottom(), Range(0, 60));
  EXPECT_FALSE(Of(view).ZoomRectangle().has_value());

  // And a pan through a release of the left one.
  view.Repaint();
  const Range zoomed = Bottom();
  UserPress(view, MouseButton::Right, a);
  UserRelease(view, MouseButton::Left, a);
  UserMove(view, b);
  EXPECT_NE(Bottom(), zoomed);
}

TEST_F(ChartViewRulesTest, KeysWorkThroughTheModel) {
  struct Case {
    ViewKey key;
    Range bottom;
    Range left;
  };
  const Case cases[] = {{ViewKey::ZoomIn, {15, 45}, {250, 750}},
                        {ViewKey::PanLeft, {-6, 54}, {0, 1000}},
                        {ViewKey::Unzoom, {0, 99}, {500, 599}}};
  for (const Case& c : cases) {
    view.BottomAxis().SetMinMax(0, 60);
    view.LeftAxis().SetMinMax(0, 1000);
    recording::UserKey(view, c.key);
    EXPECT_EQ(Bottom(), c.bottom);
    EXPECT_EQ(Left(), c.left);
  }
}

TEST_F(ChartViewRulesTest, EveryChangeReachesTheNativeAndANewPointFirstOfAll) {
  Of(view).ClearCalls();
  view.Series().Add(600);
  view.BottomAxis().SetMinMax(0, 120);
  view.Model().SetTitle("TARVO CPU Clock Speed");
  EXPECT_EQ(
      Of(view).Calls(),
      (std::vector<Call>{
          {"PointAdded", {"0", "100"}}, {"ModelChanged", {}}, {"ModelChanged", {}}, {"ModelChanged", {}}}));
  Of(view).ClearCalls();
  ChartStyle style;
  style.series_color = gui::clBlue;
  view.SetStyle(style);
  EXPECT_EQ(view.Style().series_color, gui::clBlue);
  view.Repaint();
  EXPECT_EQ(Of(view).Calls().at(0), (Call{"StyleChanged", {}}));
  EXPECT_EQ(Of(view).Calls().at(1), (Call{"RepaintNow", {}}));
  EXPECT_EQ(Of(view).Calls().at(2), (Call{"Draw", {}}));
}

TEST_F(ChartViewRulesTest, AChartThatCannotBeSeenDrawsNothing) {
  struct Case {
    const char* what;
    std::function<void()> hide;
    std::function<void()> show;
  };
  const Case cases[] = {
      {"hidden", [&] { view.SetVisible(false); }, [&] { view.SetVisible(true); }},
      {"without room", [&] { form->SetHeight(gui::Form::kFrameHeight); }, [&] { form->SetHeight(327); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.hide();
    EXPECT_FALSE(view.Drawable());
    Of(view).ClearCalls();
    view.Series().Add(700);
    view.Repaint();
    EXPECT_EQ(Of(view).CountOf("Draw"), 0);
    c.show();
    EXPECT_TRUE(view.Drawable());
    view.Repaint();
    EXPECT_EQ(Of(view).CountOf("Draw"), 1);
  }
  // Within a hidden window it is still drawable: it is drawn when shown.
  form->SetVisible(false);
  EXPECT_TRUE(view.Drawable());
}

TEST_F(ChartViewRulesTest, ADrawingTakesThePointsInViewAndTheirNeighboursOnly) {
  view.Model().SetMaxPointsPerPage(60);
  for (int i = 100; i < 1000; ++i) view.Series().Add(600 + (i % 50));
  struct Case {
    const char* what;
    std::function<void()> act;
    std::size_t drawn;
    std::pair<std::ptrdiff_t, std::ptrdiff_t> points;
  };
  const Case cases[] = {
      // The points in view are counted; the drawing takes a neighbour on each
      // side as well, so that the line runs to the edges.
      {"scrolled a page on", [&] { view.BottomAxis().Scroll(60, false); }, 61, {59, 121}},
      {"the newest points and beyond", [&] { view.BottomAxis().SetMinMax(990, 1050); }, 10, {989, 999}},
      {"unzoomed: the page", [&] { view.Model().Unzoom(); }, 60, {0, 60}},
      {"nothing in view", [&] { view.BottomAxis().SetMinMax(2000, 2060); }, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    view.Repaint();
    EXPECT_EQ(view.PointsDrawn(), c.drawn);
    const auto& drawing = Of(view).LastDrawing();
    ASSERT_TRUE(drawing.has_value());
    if (c.drawn > 0) {
      EXPECT_EQ(drawing->points, c.points);
    }
  }
}

TEST_F(ChartViewRulesTest, EachDrawingBringsTheDescriptionUpToDate) {
  ChartView chart(*form);
  chart.SetAccessibleName("CPU clock speed chart");
  chart.SetBounds(0, 0, 400, 300);
  chart.Series().SetTitle("CPU Clock Speed");
  chart.BottomAxis().SetMinMax(0, 60);
  chart.LeftAxis().SetMinMax(0, 2640);
  chart.LeftAxis().SetTitle("MHz");
  chart.Series().Add(2394);
  chart.Repaint();
  EXPECT_EQ(chart.AccessibleDescription(),
            "CPU Clock Speed: latest 2394 MHz at 0. In view: 0 to 60, MHz 0 to 2640.");
  // With at most two decimals; a drawing that changes nothing announces nothing.
  chart.Series().Add(2401.256);
  chart.Model().Apply(ViewKey::ZoomIn);
  chart.Repaint();
  chart.Repaint();
  EXPECT_EQ(Of(chart).CallsOf("SetAccessibleDescription"),
            (std::vector<Arguments>{
                {"CPU Clock Speed: latest 2394 MHz at 0. In view: 0 to 60, MHz 0 to 2640."},
                {"CPU Clock Speed: latest 2401.26 MHz at 1. In view: 15 to 45, MHz 660 to 1980."}}));
  EXPECT_EQ(Of(chart).Last("SetAccessibleName"), (Arguments{"CPU clock speed chart"}));
}

TEST_F(ChartViewRulesTest, ButtonsSitOnTheChartAndTheViewLetsGoOfItsNativeFirst) {
  auto chart = std::make_unique<ChartView>(*form);
  gui::Button left(*chart);
  left.SetBounds(0, 0, 17, 17);
  EXPECT_EQ(gui::testing::Of(left).ParentNative(), &Of(*chart));
  const std::string name = Of(*chart).Name();
  const std::size_t start = gui::testing::TheBackend().Log().size();
  chart.reset();
  const auto& log = gui::testing::TheBackend().Log();
  ASSERT_GT(log.size(), start);
  EXPECT_EQ(log[start], (gui::recording::Entry{name, {"Release", {}}}));
  EXPECT_FALSE(left.HasWindow());  // its window went with the chart's
}

}  // namespace
}  // namespace tarvo::chart
