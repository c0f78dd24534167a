// The mouse on the chart view, on each backend: the presses, moves and
// releases of both buttons reach the view at the pixels of the drawing, and
// those pixels map to the data drawn there (a left drag zooms to its
// rectangle, a right drag pans by what it covered). (The view's rules for the
// mouse: tests/platform/chart/rules.)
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

TEST_F(ChartMouseTest, LeftDragZoomsToTheRectangleDrawnUnderIt) {
  mouse->Drag(MouseButton::Left, At(10, 800), At(30, 200));
  const auto [x0, x1] = view->BottomAxis().VisibleRange();
  const auto [y0, y1] = view->LeftAxis().VisibleRange();
  // Within a pixel's worth of data.
  EXPECT_NEAR(x0, 10, 0.5);
  EXPECT_NEAR(x1, 30, 0.5);
  EXPECT_NEAR(y0, 200, 10);
  EXPECT_NEAR(y1, 800, 10);
  // And the drawing shows the new range.
  EXPECT_NEAR(mouse->BottomRangeDrawn().first, 10, 0.5);
  EXPECT_NEAR(mouse->BottomRangeDrawn().second, 30, 0.5);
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
