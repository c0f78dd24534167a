// The aligned layout of a form and its controls, on the recording backend: the
// model's geometry and what reaches the native controls.
#include <gtest/gtest.h>

#include "platform/gui/controls.h"
#include "tests/platform/gui/layout_window.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using testing::Box;
using testing::Of;
using testing::Window;

class LayoutRulesTest : public testing::RulesTest {};

void ExpectPlaced(const Control& control, int top, int height, int width = 384) {
  testing::ExpectPlacedAnd(control, top, height, width, [&] {
    // The native control follows the model.
    EXPECT_EQ(Of(control).Geometry(), (Box{0, top, width, height}));
  });
}

TEST_F(LayoutRulesTest, DesignSizeStacksTopAndBottomAroundTheClientArea) {
  Window w;
  // Client area 384 x 531: 68 at the top, 24 + 40 + 24 at the bottom. The
  // window's native takes the size of its client area.
  EXPECT_EQ(Of(w).Geometry(), (Box{0, 0, 384, 531}));
  ExpectPlaced(w.readout, 0, 21);
  ExpectPlaced(w.options, 21, 47);
  ExpectPlaced(w.status, 507, 24);
  ExpectPlaced(w.log, 467, 40);
  ExpectPlaced(w.via, 443, 24);
  ExpectPlaced(w.chart, 68, 375);
}

TEST_F(LayoutRulesTest, WindowAtStartUpHeightWithoutTheViaPanel) {
  Window w;
  w.SetHeight(450);
  w.via.SetVisible(false);
  EXPECT_EQ(Of(w).Geometry(), (Box{0, 0, 384, 423}));
  ExpectPlaced(w.chart, 68, 450 - 27 - 68 - 64);
  ExpectPlaced(w.status, 399, 24);
  ExpectPlaced(w.log, 359, 40);

  // The VIA panel comes back between the chart and the log panel.
  w.via.SetVisible(true);
  ExpectPlaced(w.via, 335, 24);
  ExpectPlaced(w.chart, 68, 267);
}

TEST_F(LayoutRulesTest, ShownPanelSitsDirectlyUnderTheChart) {
  Window w;
  w.SetHeight(450);
  w.via.SetVisible(false);
  w.get_speed.SetVisible(true);
  w.SetHeight(w.Height() + 230);
  ExpectPlaced(w.get_speed, 68 + 291, 230);
  ExpectPlaced(w.chart, 68, 291);
  w.get_speed.SetVisible(false);
  w.SetHeight(w.Height() - 230);
  ExpectPlaced(w.chart, 68, 291);
}

TEST_F(LayoutRulesTest, HidingTheGraphLeavesItNoHeightAndItComesBack200High) {
  Window w;
  w.SetHeight(450);
  w.via.SetVisible(false);
  ASSERT_EQ(w.chart.Height(), 291);

  w.ShowGraph(false);
  EXPECT_EQ(w.Height(), 450 - 291 - 47);
  EXPECT_EQ(w.chart.Height(), 0);  // the space left was negative
  EXPECT_FALSE(w.chart.Visible());
  // Read-out and bottom panels fill the window.
  ExpectPlaced(w.status, 112 - 27 - 24, 24);

  w.ShowGraph(true);
  EXPECT_EQ(w.Height(), 112 + 200 + 47);
  ExpectPlaced(w.options, 21, 47);
  ExpectPlaced(w.chart, 68, 200);
}

TEST_F(LayoutRulesTest, ChangingAlignmentOrHeightRealigns) {
  Window w;
  w.options.SetHeight(60);
  ExpectPlaced(w.chart, 81, 531 - 81 - 88);
  w.options.SetAlign(Align::None);  // no longer takes space; keeps its place
  ExpectPlaced(w.chart, 21, 531 - 21 - 88);
  EXPECT_EQ(w.options.Top(), 21);
  w.log.SetAlign(Align::Top);  // stacks after the top ones made before it
  ExpectPlaced(w.log, 21, 40);
  ExpectPlaced(w.chart, 61, 531 - 61 - 48);
}

TEST_F(LayoutRulesTest, TheUsersResizingReachesTheModelAndItsOwnEchoIsIgnored) {
  Window w;
  recording::UserResize(w, 500, 400);
  EXPECT_EQ(w.Width(), 508);
  EXPECT_EQ(w.Height(), 427);
  ExpectPlaced(w.chart, 68, 400 - 68 - 88, 500);
  ExpectPlaced(w.status, 376, 24, 500);
  // A resize that the window reports for the size the model already has (the
  // echo of the form's own resizing) changes nothing.
  const std::size_t calls = Of(w.chart).Calls().size();
  recording::UserResize(w, 500, 400);
  EXPECT_EQ(Of(w.chart).Calls().size(), calls);
  // A window shrunk below its frame has an empty client area, never a
  // negative one.
  w.SetBounds(0, 0, 4, 10);
  EXPECT_EQ(Of(w).Geometry(), (Box{0, 0, 0, 0}));
  ExpectPlaced(w.chart, 68, 0, 0);
}

}  // namespace
}  // namespace tarvo::gui
