// The view on QCustomPlot: what the plot shows follows the model, repaints are
// coalesced and wait for room, each replot takes the points in view, the keys
// reach the view, and assistive technology sees a chart. (The view's own
// rules: tests/platform/chart/rules.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <qcustomplot.h>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/chart/chart_view.h"
#include "platform/chart/chart_view_qt.h"
#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::chart {
namespace {

class ChartViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::testing::TestApplication();
    form = std::make_unique<gui::Form>();
    form->SetBounds(0, 0, 408, 327);
    view = std::make_unique<ChartView>(*form);
    view->SetAlign(gui::Align::Client);
    plot = PlotOf(*view);
    QObject::connect(plot, &QCustomPlot::afterReplot, [this] { ++replots; });
  }
  void TearDown() override {
    view.reset();
    form.reset();
  }

  QCPGraph* Graph() const { return plot->graph(0); }

  std::unique_ptr<gui::Form> form;
  std::unique_ptr<ChartView> view;
  QCustomPlot* plot = nullptr;
  int replots = 0;
};

TEST_F(ChartViewTest, PlotMirrorsTheSeries) {
  view->Series().Add(600);
  view->Series().Add(650);
  ASSERT_EQ(Graph()->dataCount(), 2);  // appended at once, before any repaint
  EXPECT_EQ(Graph()->data()->at(1)->key, 1.0);
  EXPECT_EQ(Graph()->data()->at(1)->value, 650.0);

  view->Series().Clear();
  view->Series().Add(700);
  view->Repaint();
  ASSERT_EQ(Graph()->dataCount(), 1);
  EXPECT_EQ(Graph()->data()->at(0)->value, 700.0);
}

TEST_F(ChartViewTest, AxesShowTheModelsRangesTitlesAndStep) {
  Chart& chart = view->Model();
  chart.SetTitle("TARVO CPU Clock Speed");
  view->LeftAxis().SetTitle("MHz");
  view->LeftAxis().SetMinMax(0, 660);
  view->BottomAxis().SetTitle("Sample number x 1 second(s)");
  view->BottomAxis().SetMinMax(0, 60);
  view->BottomAxis().SetIncrement(5);
  view->Repaint();

  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 60));
  EXPECT_EQ(plot->yAxis->range(), QCPRange(0, 660));
  EXPECT_EQ(plot->xAxis->label(), QString("Sample number x 1 second(s)"));
  EXPECT_EQ(plot->yAxis->label(), QString("MHz"));
  auto fixed = plot->xAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->tickStep(), 5.0);
  EXPECT_FALSE(plot->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>());
  auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString("TARVO CPU Clock Speed"));

  view->BottomAxis().SetIncrement(10);
  view->BottomAxis().SetAutomatic(true);
  view->Series().Add(600);
  view->Series().Add(610);
  view->Repaint();
  EXPECT_EQ(plot->xAxis->ticker().dynamicCast<QCPAxisTickerFixed>()->tickStep(), 10.0);
  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 1));

  view->BottomAxis().SetIncrement(0);
  view->Repaint();
  EXPECT_FALSE(plot->xAxis->ticker().dynamicCast<QCPAxisTickerFixed>());
}

TEST_F(ChartViewTest, StyleOfTheWindowsChart) {
  const QImage drawn = plot->toPixmap(400, 300).toImage();
  EXPECT_EQ(drawn.pixelColor(1, 1), QColor(255, 255, 255));  // the corner, outside the axes
  EXPECT_EQ(Graph()->pen().color(), QColor(255, 0, 0));
  EXPECT_FALSE(plot->legend->visible());
  EXPECT_EQ(plot->interactions(), QCP::Interactions());  // the model alone moves the view
  for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
    EXPECT_EQ(axis->labelFont().family(), QString("Arial"));
    EXPECT_EQ(axis->labelFont().pixelSize(), 11);
    EXPECT_EQ(axis->labelColor(), QColor(0, 0, 255));
    EXPECT_EQ(axis->basePen().style(), Qt::NoPen);
    EXPECT_EQ(axis->tickPen().color(), QColor(0, 0, 0));
  }
  ChartStyle style;
  style.legend = true;
  style.series_color = gui::clBlue;
  view->SetStyle(style);
  EXPECT_TRUE(plot->legend->visible());
  EXPECT_EQ(Graph()->pen().color(), QColor(0, 0, 255));
}

TEST_F(ChartViewTest, ManyChangesMakeOneRepaint) {
  view->Repaint();
  QCoreApplication::processEvents();  // whatever set-up had asked for
  const int before = replots;
  for (int i = 0; i < 100; ++i) view->Series().Add(600 + i);
  view->BottomAxis().Scroll(60, false);
  view->LeftAxis().SetMinMax(0, 770);
  EXPECT_EQ(replots, before);  // nothing painted yet
  QApplication::sendPostedEvents();
  ASSERT_TRUE(gui::testing::ProcessEventsUntil([&] { return replots > before; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(replots, before + 1);
  EXPECT_EQ(plot->yAxis->range(), QCPRange(0, 770));
}

TEST_F(ChartViewTest, AChartWithoutRoomDrawsNothingUntilItHasRoomAgain) {
  form->Show();
  view->Repaint();
  QCoreApplication::processEvents();
  std::vector<std::string> messages;
  static std::vector<std::string>* seen = nullptr;
  seen = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { seen->push_back(text.toStdString()); });
  const int before = replots;
  form->SetHeight(gui::Form::kFrameHeight);  // the user shrinks the window to its title bar
  ASSERT_EQ(view->Height(), 0);
  view->Series().Add(600);
  view->LeftAxis().SetMinMax(0, 660);
  view->Repaint();
  QApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  qInstallMessageHandler(previous);
  EXPECT_EQ(replots, before);
  EXPECT_EQ(messages, std::vector<std::string>{});

  form->SetHeight(327);
  ASSERT_TRUE(gui::testing::ProcessEventsUntil([&] { return replots > before; }));
  EXPECT_EQ(plot->yAxis->range(), QCPRange(0, 660));
  EXPECT_EQ(Graph()->dataCount(), 1);
  form->Close();
}

// The plot holds every point and draws those in view, which each replot
// takes from the view (the view's count of them: tests/platform/chart/rules).
TEST_F(ChartViewTest, EachReplotTakesThePointsInView) {
  view->Model().SetMaxPointsPerPage(60);
  view->BottomAxis().SetMinMax(0, 60);
  for (int i = 0; i < 1000; ++i) view->Series().Add(600 + (i % 50));
  view->BottomAxis().Scroll(60, false);
  view->Repaint();
  EXPECT_EQ(Graph()->dataCount(), 1000);
  EXPECT_EQ(view->PointsDrawn(), 61u);  // samples 60 to 120
  view->BottomAxis().SetMinMax(990, 1050);
  view->Repaint();
  EXPECT_EQ(view->PointsDrawn(), 10u);
}

TEST_F(ChartViewTest, ButtonsSitOnThePlot) {
  gui::Button left(*view);
  left.SetBounds(0, 0, 17, 17);
  gui::Button right(*view);
  right.SetBounds(16, 0, 17, 17);
  EXPECT_EQ(gui::WidgetOf(left)->parentWidget(), plot);
  EXPECT_EQ(gui::WidgetOf(right)->geometry(), QRect(16, 0, 17, 17));
  EXPECT_EQ(view->Width(), 400);
  EXPECT_EQ(view->Height(), 300);
}

// The mouse on the plot: chart_mouse_test.cpp, shared with the Win32 backend.

// --- The keyboard and assistive technology ----------------------------------------

struct ChartKeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  std::pair<double, double> bottom;  // from 0-60
  std::pair<double, double> left;    // from 0-1000
};

void PrintTo(const ChartKeyCase& c, std::ostream* os) { *os << c.name; }

class ChartKeyTest : public ChartViewTest, public ::testing::WithParamInterface<ChartKeyCase> {
 protected:
  // A key as the toolkit delivers it to the focused plot; whether the plot
  // took it (else it goes on to the window).
  bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(plot, &press);
    return press.isAccepted();
  }
};

TEST_P(ChartKeyTest, KeysZoomPanAndUnzoomThroughTheModel) {
  view->BottomAxis().SetMinMax(0, 60);
  view->LeftAxis().SetMinMax(0, 1000);
  for (int i = 0; i < 10; ++i) view->Series().Add(500 + i);
  EXPECT_TRUE(Press(GetParam().key, GetParam().modifiers));
  EXPECT_EQ(view->BottomAxis().VisibleRange(), GetParam().bottom);
  EXPECT_EQ(view->LeftAxis().VisibleRange(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChartKeyTest,
    ::testing::Values(ChartKeyCase{"Plus", Qt::Key_Plus, Qt::ShiftModifier, {15, 45}, {250, 750}},
                      ChartKeyCase{"KeypadPlus", Qt::Key_Plus, Qt::KeypadModifier, {15, 45}, {250, 750}},
                      ChartKeyCase{"Equals", Qt::Key_Equal, Qt::NoModifier, {15, 45}, {250, 750}},
                      ChartKeyCase{"Minus", Qt::Key_Minus, Qt::NoModifier, {-30, 90}, {-500, 1500}},
                      ChartKeyCase{"Zero", Qt::Key_0, Qt::NoModifier, {0, 9}, {500, 509}},
                      ChartKeyCase{"Home", Qt::Key_Home, Qt::NoModifier, {0, 9}, {500, 509}},
                      ChartKeyCase{"Left", Qt::Key_Left, Qt::NoModifier, {-6, 54}, {0, 1000}},
                      ChartKeyCase{"Right", Qt::Key_Right, Qt::NoModifier, {6, 66}, {0, 1000}},
                      ChartKeyCase{"Up", Qt::Key_Up, Qt::NoModifier, {0, 60}, {100, 1100}},
                      ChartKeyCase{"Down", Qt::Key_Down, Qt::NoModifier, {0, 60}, {-100, 900}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ChartKeyTest, OtherKeysGoOnToTheWindow) {
  view->BottomAxis().SetMinMax(0, 60);
  int changes = 0;
  QObject::connect(plot, &QCustomPlot::beforeReplot, [&] { ++changes; });
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_A, Qt::Key_Space}) {
    EXPECT_FALSE(Press(key)) << key;
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(view->BottomAxis().VisibleRange(), std::make_pair(0.0, 60.0));
}

TEST_F(ChartViewTest, TakesTheFocusByTabOrClickAndShowsIt) {
  EXPECT_EQ(plot->focusPolicy(), Qt::StrongFocus);
  form->Show();
  plot->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  ASSERT_TRUE(plot->hasFocus());
  // The focus frame is drawn over the plot: its edge differs from the plot's
  // background, and it goes with the focus.
  const QColor background = plot->grab().toImage().pixelColor(1, plot->height() / 2);
  plot->clearFocus();
  QCoreApplication::processEvents();
  const QColor without = plot->grab().toImage().pixelColor(1, plot->height() / 2);
  EXPECT_EQ(without, QColor(Qt::white));
  EXPECT_NE(background, without);
}

TEST_F(ChartViewTest, IsAChartToAssistiveTechnologyAndDescribesItsLatestPoint) {
  view->SetAccessibleName("CPU clock speed chart");
  view->Series().SetTitle("CPU Clock Speed");
  view->BottomAxis().SetMinMax(0, 60);
  view->LeftAxis().SetMinMax(0, 2640);
  view->LeftAxis().SetTitle("MHz");
  view->Series().Add(2394);
  form->Show();
  view->Repaint();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(plot);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Chart);
  EXPECT_TRUE(iface->state().focusable);
  EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "CPU clock speed chart");
  EXPECT_EQ(iface->text(QAccessible::Description).toStdString(),
            "CPU Clock Speed: latest 2394 MHz at 0. In view: 0 to 60, MHz 0 to 2640.");

  // Each replot brings it up to date.
  view->Series().Add(2401);
  view->Repaint();
  EXPECT_EQ(iface->text(QAccessible::Description).toStdString(),
            "CPU Clock Speed: latest 2401 MHz at 1. In view: 0 to 60, MHz 0 to 2640.");
}

}  // namespace
}  // namespace tarvo::chart
