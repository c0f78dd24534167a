// The mouse on the chart view, on each backend: a left drag rightwards zooms
// to its rectangle and leftwards unzooms, a click changes nothing, and a right
// drag pans; all of it through the model.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"
#include "tests/platform/chart/chart_test_support.h"

namespace tarvo::chart {
namespace {

using testing::Pixel;

// Mouse drags on the chart, in the pixels of its latest drawing.
class ChartMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SharedTestApplication();
    form = std::make_unique<gui::Form>();
    form->SetBounds(0, 0, 408, 327);
    view = std::make_unique<ChartView>(*form);
    view->SetAlign(gui::Align::Client);
    for (int i = 0; i < 100; ++i) view->Series().Add(500 + i);
    view->BottomAxis().SetMinMax(0, 60);
    view->LeftAxis().SetMinMax(0, 1000);
    mouse = testing::DrawnWithMouse(*form, *view);
    ASSERT_GT(mouse->PlotWidth(), 100);
    ASSERT_GT(mouse->PlotHeight(), 100);
  }
  void TearDown() override {
    mouse.reset();
    view.reset();
    form.reset();
  }

  Pixel At(double x, double y) const { return mouse->At(x, y); }

  std::unique_ptr<gui::Form> form;
  std::unique_ptr<ChartView> view;
  std::unique_ptr<testing::MouseOnChart> mouse;
};

TEST_F(ChartMouseTest, LeftDragRightwardsZoomsLeftwardsUnzooms) {
  mouse->Drag(MouseButton::Left, At(10, 800), At(30, 200));
  const auto [x0, x1] = view->BottomAxis().VisibleRange();
  const auto [y0, y1] = view->LeftAxis().VisibleRange();
  // Within a pixel's worth of data.
  EXPECT_NEAR(x0, 10, 0.5);
  EXPECT_NEAR(x1, 30, 0.5);
  EXPECT_NEAR(y0, 200, 10);
  EXPECT_NEAR(y1, 800, 10);
  EXPECT_FALSE(view->BottomAxis().Automatic());

  mouse->Drag(MouseButton::Left, At(25, 300), At(15, 700));
  EXPECT_TRUE(view->BottomAxis().Automatic());
  EXPECT_TRUE(view->LeftAxis().Automatic());
  EXPECT_EQ(mouse->BottomRangeDrawn().first, 0);
  EXPECT_EQ(mouse->BottomRangeDrawn().second, 99);
}

TEST_F(ChartMouseTest, ClickWithoutDragChangesNothing) {
  const Pixel at = At(20, 500);
  mouse->Drag(MouseButton::Left, at, Pixel{at.x + 1, at.y + 1});
  EXPECT_EQ(view->BottomAxis().VisibleRange(), std::make_pair(0.0, 60.0));
  EXPECT_FALSE(view->BottomAxis().Automatic());
}

TEST_F(ChartMouseTest, RightDragPansWithTheMouse) {
  // Dragging the content 10 samples to the left shows 10 samples further on.
  mouse->Drag(MouseButton::Right, At(30, 500), At(20, 600));
  const auto [x0, x1] = view->BottomAxis().VisibleRange();
  const auto [y0, y1] = view->LeftAxis().VisibleRange();
  EXPECT_NEAR(x0, 10, 0.5);
  EXPECT_NEAR(x1, 70, 0.5);
  EXPECT_NEAR(y0, -100, 10);
  EXPECT_NEAR(y1, 900, 10);
}

}  // namespace
}  // namespace tarvo::chart
