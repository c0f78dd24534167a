// The widgets follow the layout of a form and its controls, the user's
// resizing reaches it, and a control owns its widget. (The layout's rules:
// tests/platform/gui/rules/layout_rules_test.cpp.)
#include <gtest/gtest.h>

#include <memory>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "tests/platform/gui/gui_test_support.h"
#include "tests/platform/gui/layout_window.h"

namespace tarvo::gui {
namespace {

using testing::Window;

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }
};

void ExpectPlaced(const Control& control, int top, int height, int width = 384) {
  testing::ExpectPlacedAnd(control, top, height, width, [&] {
    // The widget follows the model.
    EXPECT_EQ(WidgetOf(control)->geometry(), QRect(0, top, width, height));
  });
}

TEST_F(LayoutTest, DesignSizeStacksTopAndBottomAroundTheClientArea) {
  Window w;
  // Client area 384 x 531: 68 at the top, 24 + 40 + 24 at the bottom.
  EXPECT_EQ(WidgetOf(w)->size(), QSize(384, 531));
  ExpectPlaced(w.readout, 0, 21);
  ExpectPlaced(w.options, 21, 47);
  ExpectPlaced(w.status, 507, 24);
  ExpectPlaced(w.log, 467, 40);
  ExpectPlaced(w.via, 443, 24);
  ExpectPlaced(w.chart, 68, 375);
  // A new height from code resizes the window's client area.
  w.SetHeight(450);
  EXPECT_EQ(WidgetOf(w)->size(), QSize(384, 423));
  ExpectPlaced(w.status, 399, 24);
}

TEST_F(LayoutTest, UserResizingTheWindowUpdatesTheModel) {
  Window w;
  w.Show();
  WidgetOf(w)->resize(500, 400);
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return w.Width() == 508; }));
  EXPECT_EQ(w.Height(), 427);
  ExpectPlaced(w.chart, 68, 400 - 68 - 88, 500);
  ExpectPlaced(w.status, 376, 24, 500);
  w.Close();
}

TEST_F(LayoutTest, ControlOwnsItsWidgetAndSurvivesItsEarlyDeletion) {
  auto form = std::make_unique<Form>();
  QPointer<QWidget> label_widget;
  {
    Label label(*form);
    label_widget = WidgetOf(label);
    ASSERT_TRUE(label_widget);
    EXPECT_EQ(label_widget->parentWidget(), WidgetOf(*form));
  }
  EXPECT_TRUE(label_widget.isNull());

  // A panel made on the heap goes before its child: the child's widget went
  // with the panel's, and the child no longer has a parent.
  auto panel = std::make_unique<Panel>(*form);
  auto child = std::make_unique<Label>(*panel);
  QPointer<QWidget> child_widget = WidgetOf(*child);
  panel.reset();
  EXPECT_TRUE(child_widget.isNull());
  EXPECT_EQ(WidgetOf(*child), nullptr);
  EXPECT_EQ(child->Parent(), nullptr);
  child->SetCaption("still usable");
  child->SetVisible(false);
  child.reset();
  form.reset();
}

}  // namespace
}  // namespace tarvo::gui
