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
#include "tests/platform/chart/chart_test_support.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::chart {
namespace {

// Changes a chart through its view or model and then inspects the QCustomPlot behind it: graphs,
// axes, legend, pixels, keys and accessible text. The fixture adds to the shared form and view a
// pointer to the plot and a count of finished replots, fed by the plot's signal. Tests get their
// drawing in different ways: Repaint when the result is read at once, the event loop when
// coalescing is the point, toPixmap or grab when pixels are compared. Tests that compare replot
// counts drain the event loop first, so that a repaint left over from set-up is not counted.
class ChartViewTest : public testing::ChartOnFormTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the view that PlotOf is given.
    ChartOnFormTest::SetUp();
    plot = PlotOf(*view);
    // afterReplot comes at the end of a replot, so the count holds finished ones. The lambda keeps
    // `this`, which is still there when TearDown destroys the view.
    QObject::connect(plot, &QCustomPlot::afterReplot, [this] { ++replots; });
  }

  // Graph 0 belongs to the view's own series, the one view->Series() returns; series added to the
  // model follow from index 1.
  QCPGraph* Graph() const { return plot->graph(0); }

  QCustomPlot* plot = nullptr;
  int replots = 0;
};

TEST_F(ChartViewTest, PlotMirrorsTheSeries) {
  view->Series().Add(600);
  view->Series().Add(650);
  ASSERT_EQ(Graph()->dataCount(), 2);  // appended at once, before any repaint
  // A value added without an X stands at its sample number, counted from 0, so the second one is
  // at 1.
  EXPECT_EQ(Graph()->data()->at(1)->key, 1.0);
  EXPECT_EQ(Graph()->data()->at(1)->value, 650.0);

  // Clear has to empty the plot's copy too: if the two points above stayed, the count below would
  // be 3.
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
  // An axis with an increment has a QCPAxisTickerFixed; one without has another kind of ticker,
  // for which dynamicCast gives null, as for the left axis below.
  auto fixed = plot->xAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->tickStep(), 5.0);
  EXPECT_FALSE(plot->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>());
  // The title takes the top cell of the layout; the cast gives null if something else, such as the
  // axis rectangle, is there.
  auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString("TARVO CPU Clock Speed"));

  view->BottomAxis().SetIncrement(10);
  // Making the range automatic leaves the increment alone: the step is 10 while the range shrinks
  // to the two samples, at 0 and 1.
  view->BottomAxis().SetAutomatic(true);
  view->Series().Add(600);
  view->Series().Add(610);
  view->Repaint();
  EXPECT_EQ(plot->xAxis->ticker().dynamicCast<QCPAxisTickerFixed>()->tickStep(), 10.0);
  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 1));

  // Zero means no fixed step, so the fixed ticker has to go again.
  view->BottomAxis().SetIncrement(0);
  view->Repaint();
  EXPECT_FALSE(plot->xAxis->ticker().dynamicCast<QCPAxisTickerFixed>());
}

TEST_F(ChartViewTest, StyleOfTheWindowsChart) {
  // toPixmap draws at the size it is given, so the form need not be shown.
  const QImage drawn = plot->toPixmap(400, 300).toImage();
  EXPECT_EQ(drawn.pixelColor(1, 1), QColor(255, 255, 255));  // the corner, outside the axes
  EXPECT_EQ(Graph()->pen().color(), QColor(255, 0, 0));
  EXPECT_FALSE(plot->legend->visible());
  EXPECT_EQ(plot->interactions(), QCP::Interactions());  // the model alone moves the view
  for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
    EXPECT_EQ(axis->labelFont().family(), QString("Arial"));
    EXPECT_EQ(axis->labelFont().pixelSize(), 11);
    EXPECT_EQ(axis->labelColor(), QColor(0, 0, 255));
    // The axis line itself is not drawn; the ticks still are, in black.
    EXPECT_EQ(axis->basePen().style(), Qt::NoPen);
    EXPECT_EQ(axis->tickPen().color(), QColor(0, 0, 0));
  }
  ChartStyle style;
  style.legend = true;
  // The graph already exists in red, so this checks that a new style recolours it and does not
  // only affect graphs made later.
  style.series_color = gui::clBlue;
  view->SetStyle(style);
  EXPECT_TRUE(plot->legend->visible());
  EXPECT_EQ(Graph()->pen().color(), QColor(0, 0, 255));
}

TEST_F(ChartViewTest, ALegendBelowThePlotIsDrawnWholeInsideTheWidget) {
  testing::AddBandsAndADashedLine(*view);
  plot->toPixmap(400, 300);
  // The row count before the legend gets a place below the plot; the end of the test compares with
  // it.
  const int rows = plot->plotLayout()->rowCount();
  ChartStyle style;
  style.legend = true;
  style.legend_below = true;
  view->SetStyle(style);
  const QImage drawn = plot->toPixmap(400, 300).toImage();
  // Read after toPixmap, which lays the legend out for the 400 x 300 picture; before that its
  // rectangle would belong to an earlier layout.
  const QRect frame = plot->legend->outerRect();
  ASSERT_GT(frame.width(), 0);
  EXPECT_GE(frame.top(), plot->axisRect()->outerRect().bottom());
  // The frame's right and bottom lines fall one pixel past its rectangle;
  // both are inside the picture, in the frame's colour.
  const QColor border = plot->legend->borderPen().color();
  // These two are ASSERTs because the pixels read next must lie inside the image.
  ASSERT_LT(frame.x() + frame.width(), drawn.width());
  ASSERT_LT(frame.y() + frame.height(), drawn.height());
  EXPECT_EQ(drawn.pixelColor(frame.x() + frame.width(), frame.center().y()), border);
  EXPECT_EQ(drawn.pixelColor(frame.center().x(), frame.y() + frame.height()), border);
  EXPECT_EQ(drawn.pixelColor(frame.x(), frame.center().y()), border);

  // Back in the plot's corner, with no row left under the plot.
  style.legend_below = false;
  view->SetStyle(style);
  plot->toPixmap(400, 300);
  EXPECT_EQ(plot->legend->layout(), plot->axisRect()->insetLayout());
  EXPECT_EQ(plot->plotLayout()->rowCount(), rows);
}

TEST_F(ChartViewTest, ManyChangesMakeOneRepaint) {
  view->Repaint();
  QCoreApplication::processEvents();  // whatever set-up had asked for
  const int before = replots;
  for (int i = 0; i < 100; ++i) view->Series().Add(600 + i);
  view->BottomAxis().Scroll(60, false);
  view->LeftAxis().SetMinMax(0, 770);
  // The hundred samples and both axis changes have only asked for a repaint so far; the drawing
  // waits for the event loop.
  EXPECT_EQ(replots, before);  // nothing painted yet
  QApplication::sendPostedEvents();
  ASSERT_TRUE(gui::testing::ProcessEventsUntil([&] { return replots > before; }));
  // One more round of events, so that a surplus second replot would be counted before the
  // comparison.
  QCoreApplication::processEvents();
  EXPECT_EQ(replots, before + 1);
  EXPECT_EQ(plot->yAxis->range(), QCPRange(0, 770));
}

TEST_F(ChartViewTest, AChartWithoutRoomDrawsNothingUntilItHasRoomAgain) {
  form->Show();
  view->Repaint();
  QCoreApplication::processEvents();
  std::vector<std::string> messages;
  // Qt takes the message handler as a plain function pointer, so the lambda can capture nothing
  // and reaches the list through this static.
  static std::vector<std::string>* seen = nullptr;
  seen = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { seen->push_back(text.toStdString()); });
  const int before = replots;
  form->SetHeight(gui::Form::kFrameHeight);  // the user shrinks the window to its title bar
  ASSERT_EQ(view->Height(), 0);
  // Both changes and the explicit Repaint come while the height is 0: none may cause a replot, or
  // a message from Qt about a drawing without size.
  view->Series().Add(600);
  view->LeftAxis().SetMinMax(0, 660);
  view->Repaint();
  QApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // Put back before the checks, because `messages` is local and the handler writes into it.
  qInstallMessageHandler(previous);
  EXPECT_EQ(replots, before);
  EXPECT_EQ(messages, std::vector<std::string>{});

  // The returning room alone must bring the replot, with no call to Repaint, and it must show the
  // range and the sample set while there was none.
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
  // Moves the view from 0-60 to 60-120. Samples stand at whole numbers and both ends count as in
  // view, which makes 61 points, not 60.
  view->BottomAxis().Scroll(60, false);
  view->Repaint();
  EXPECT_EQ(Graph()->dataCount(), 1000);
  EXPECT_EQ(view->PointsDrawn(), 61u);  // samples 60 to 120
  // The last of the 1000 samples is at 999, so only 990 to 999 are in view: ten points, though the
  // range is 60 wide.
  view->BottomAxis().SetMinMax(990, 1050);
  view->Repaint();
  EXPECT_EQ(view->PointsDrawn(), 10u);
}

TEST_F(ChartViewTest, ButtonsSitOnThePlot) {
  gui::Button left(*view);
  left.SetBounds(0, 0, 17, 17);
  gui::Button right(*view);
  // Starts at 16, the last column of the first button, so the two overlap by a pixel; the plot
  // must keep that geometry and not lay its children out anew.
  right.SetBounds(16, 0, 17, 17);
  EXPECT_EQ(gui::WidgetOf(left)->parentWidget(), plot);
  EXPECT_EQ(gui::WidgetOf(right)->geometry(), QRect(16, 0, 17, 17));
  // The form is 408 x 327 and its frame takes 8 and 27 of that, which leaves 400 x 300. The
  // buttons must not reduce it.
  EXPECT_EQ(view->Width(), 400);
  EXPECT_EQ(view->Height(), 300);
}

// --- Several series -------------------------------------------------------------------

// The plot's graph of a series, found by its title, or null.
QCPGraph* LineNamed(QCustomPlot* plot, const QString& name) {
  // If two graphs share a name, the one with the lower index is returned.
  for (int i = 0; i < plot->graphCount(); ++i) {
    if (plot->graph(i)->name() == name) return plot->graph(i);
  }
  return nullptr;
}

// A gui::Color has red in its lowest byte, then green, then blue, while QColor takes them as
// separate arguments: 0x00FF00 becomes (0, 255, 0) and 0x0000FF becomes (255, 0, 0).
QColor Plain(gui::Color color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

TEST_F(ChartViewTest, EachSeriesIsAGraphWithItsPenAndItsPlaceInTheLegend) {
  Chart& chart = view->Model();
  view->Series().SetTitle("Counter");
  struct Made {
    const char* title;
    bool band;
    SeriesStyle style;
  };
  SeriesStyle wide = DistinctStyle(9);  // vermillion, dashed
  wide.width = 2;
  SeriesStyle reference;
  reference.color = gui::clBlack;
  reference.line = LineStyle::Dash;
  SeriesStyle hidden = DistinctStyle(2);
  hidden.visible = false;
  SeriesStyle unlisted = DistinctStyle(3);
  unlisted.in_legend = false;
  const Made made[] = {{"CPU 0", true, DistinctStyle(0)},
                       {"CPU 9", true, wide},
                       {"Counter rate", false, reference},
                       {"Hidden", true, hidden},
                       {"Kernel", false, unlisted}};
  for (const Made& m : made) {
    LineSeries& series = chart.AddSeries(SeriesKind::Timed, m.band);
    series.SetTitle(m.title);
    series.SetStyle(m.style);
    // Only a series made with a band is given a low and a high, here 2990 and 3010 around 3000.
    for (int i = 0; i < 10; ++i) m.band ? series.AddXY(i, 3000, 2990, 3010) : series.AddXY(i, 3000);
  }
  ChartStyle style;
  style.legend = true;
  view->SetStyle(style);
  view->Repaint();

  // The view's own series and the five made above. A hidden series has a graph too, which is
  // merely not visible.
  ASSERT_EQ(plot->graphCount(), 6);
  EXPECT_EQ(plot->graph(0), LineNamed(plot, "Counter"));  // the first series keeps the first graph
  struct Pen {
    const char* title;
    QColor color;
    Qt::PenStyle style;
    int width;
    bool visible;
  };
  // Kernel has no row here; what sets it apart is its absence from the legend, checked below.
  const Pen pens[] = {
      {"Counter", QColor(255, 0, 0), Qt::SolidLine, 1, true},
      {"CPU 0", QColor(0x00, 0x72, 0xB2), Qt::SolidLine, 1, true},
      {"CPU 9", QColor(0xD5, 0x5E, 0x00), Qt::DashLine, 2, true},
      {"Counter rate", QColor(0, 0, 0), Qt::DashLine, 1, true},
      {"Hidden", QColor(0x00, 0x9E, 0x73), Qt::SolidLine, 1, false},
  };
  for (const Pen& pen : pens) {
    SCOPED_TRACE(pen.title);
    QCPGraph* graph = LineNamed(plot, pen.title);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->pen().color(), pen.color);
    EXPECT_EQ(graph->pen().style(), pen.style);
    EXPECT_EQ(graph->pen().width(), pen.width);
    // Without antialiasing a line's pixels have exactly the pen's colour, which comparisons of
    // single pixels need.
    EXPECT_FALSE(graph->antialiased());
    EXPECT_EQ(graph->visible(), pen.visible);
  }

  // The bands are drawn on a layer of their own, under every line.
  ASSERT_NE(plot->layer("bands"), nullptr);
  EXPECT_LT(plot->layer("bands")->index(), plot->layer("main")->index());
  // Layers are drawn in rising order of index, so the bands also cover the grid.
  EXPECT_GT(plot->layer("bands")->index(), plot->layer("grid")->index());

  // The legend names the visible series that want a place in it.
  ASSERT_TRUE(plot->legend->visible());
  std::vector<std::string> listed;
  for (int i = 0; i < plot->legend->itemCount(); ++i) {
    auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i));
    ASSERT_NE(item, nullptr);
    listed.push_back(item->plottable()->name().toStdString());
  }
  // The legend keeps the order in which the series were made. Hidden is missing because it is not
  // visible, Kernel because its in_legend is false.
  EXPECT_EQ(listed, (std::vector<std::string>{"Counter", "CPU 0", "CPU 9", "Counter rate"}));

  // Shown again, the series is back in the legend.
  SeriesStyle again = chart.SeriesAt(4).Style();
  again.visible = true;
  chart.SeriesAt(4).SetStyle(again);
  view->Repaint();
  // The four listed before and Hidden; Kernel still stays out.
  EXPECT_EQ(plot->legend->itemCount(), 5);
  EXPECT_TRUE(LineNamed(plot, "Hidden")->visible());
}

TEST_F(ChartViewTest, ABandLiesUnderItsLineAndADashedLineHasGaps) {
  testing::AddBandsAndADashedLine(*view);
  form->Show();
  view->Repaint();
  // RGB32 has no alpha, so the pixels compare equal to opaque colours.
  const QImage image = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The colour drawn at a data point, found through the plot's own axes, so the checks below can
  // speak in the 0 to 100 of the model.
  const auto at = [&](double x, double y) {
    return image.pixelColor(static_cast<int>(plot->xAxis->coordToPixel(x)),
                            static_cast<int>(plot->yAxis->coordToPixel(y)));
  };
  // A band is expected in its line's colour mixed with white in the share kBandShare.
  const QColor band = Plain(Blend(gui::clBlue, gui::clWhite, kBandShare));
  // This point and the next lie between 30 and 70 but away from the line at 50.
  EXPECT_EQ(at(50, 40), band);
  EXPECT_EQ(at(20, 65), band);
  EXPECT_EQ(at(50, 50), QColor(0, 0, 255));      // the line over its band
  // 23 is below the blue band and above the green one, 77 between the blue band and the dashed
  // line. The hidden red band would cover both, so white also shows that it was not drawn.
  EXPECT_EQ(at(53, 23), QColor(255, 255, 255));  // off the grid
  EXPECT_EQ(at(53, 77), QColor(255, 255, 255));
  const QColor green_band = Plain(Blend(0x00FF00, gui::clWhite, kBandShare));
  // Sample 502 stands at 50.2 and its band reaches 25, while its neighbours stop at 15: 22 is
  // green here and white at 48. Several samples share a pixel column, so this fails if the drawing
  // thins them out and loses the highest one.
  EXPECT_EQ(at(50.2, 22), green_band);  // the spike
  EXPECT_EQ(at(48, 22), QColor(255, 255, 255));
  EXPECT_EQ(at(48, 12), green_band);
  const QColor red_band = Plain(Blend(gui::clRed, gui::clWhite, kBandShare));
  // Searches the whole picture, since the hidden band could show anywhere from 0 to 100.
  int hidden_pixels = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) hidden_pixels += image.pixelColor(x, y) == red_band;
  }
  EXPECT_EQ(hidden_pixels, 0);

  // Along the dashed line: black dashes with white gaps between them.
  const int row = static_cast<int>(plot->yAxis->coordToPixel(85));
  // The count runs from 10 to 90 and so keeps away from the ends of the plot.
  const int from = static_cast<int>(plot->xAxis->coordToPixel(10));
  const int to = static_cast<int>(plot->xAxis->coordToPixel(90));
  const testing::Dashes dashes =
      testing::DashesAlong(from, to, [&](int x) { return image.pixelColor(x, row) == QColor(0, 0, 0); });
  // A solid line would be a single run and almost all dark, failing here and at the upper limit.
  // For a stretch of 300 pixels the limits mean 101 to 269 dark pixels and, by the last check, at
  // least 30 dashes.
  EXPECT_GT(dashes.runs, 5);
  EXPECT_GT(dashes.dark, (to - from) / 3);
  EXPECT_LT(dashes.dark, (to - from) * 9 / 10);
  // Short dashes, the same on both systems: a legend's sample of 20 pixels
  // shows the gaps too.
  EXPECT_GE(dashes.runs, (to - from) / 10);
}

TEST_F(ChartViewTest, ReplacedPointsAreTakenInOneCopyBeforeTheNextDrawing) {
  for (int i = 0; i < 10; ++i) view->Series().Add(600 + i);
  view->Repaint();
  ASSERT_EQ(Graph()->dataCount(), 10);
  // As many points as before, other values; then one more.
  std::vector<double> values;
  // The count stays at ten, so a plot that looked only at the number of points would miss the
  // change and keep the old values.
  for (int i = 0; i < 10; ++i) values.push_back(700 + i);
  // The lists are X, values, lows and highs. X is left empty because this series numbers its
  // samples itself, and the other two because it has no band.
  view->Series().Assign({{}, values, {}, {}});
  // Added while the replacement still waits to be taken over: it must be neither lost nor doubled,
  // so ten and one make 11.
  view->Series().Add(800);
  view->Repaint();
  ASSERT_EQ(Graph()->dataCount(), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Graph()->data()->at(i)->value, 700.0 + i) << i;
  EXPECT_EQ(Graph()->data()->at(10)->value, 800.0);
  view->Series().Add(900);  // and appended at once again
  EXPECT_EQ(Graph()->dataCount(), 12);

  // A timed series' copy after thinning: fewer points, their own X.
  LineSeries& timed = view->Model().AddSeries(SeriesKind::Timed, true);
  for (int i = 0; i < 100; ++i) timed.AddXY(i, 3000, 2990, 3010);
  view->Repaint();
  // A hundred points become three with X of 0, 50 and 99. The plot must take over these X values
  // and not number the points 0, 1, 2, hence the check for 50 at index 1.
  timed.Assign({{0, 50, 99}, {3000, 3100, 3200}, {2990, 3090, 3190}, {3010, 3110, 3210}});
  view->Repaint();
  QCPGraph* line = plot->graph(1);
  ASSERT_EQ(line->dataCount(), 3);
  EXPECT_EQ(line->data()->at(1)->key, 50.0);
  EXPECT_EQ(line->data()->at(2)->value, 3200.0);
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

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const ChartKeyCase& c, std::ostream* os) { *os << c.name; }

// Serves the parameterized test and also a plain TEST_F below, which works as long as that one
// does not call GetParam.
class ChartKeyTest : public ChartViewTest, public ::testing::WithParamInterface<ChartKeyCase> {
 protected:
  // A key as the toolkit delivers it to the focused plot; whether the plot
  // took it (else it goes on to the window).
  bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // An event starts out accepted and a widget that does not want the key ignores it, so false
    // means that nothing took it.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(plot, &press);
    return press.isAccepted();
  }
};

TEST_P(ChartKeyTest, KeysZoomPanAndUnzoomThroughTheModel) {
  view->BottomAxis().SetMinMax(0, 60);
  view->LeftAxis().SetMinMax(0, 1000);
  // Samples at 0 to 9 with values 500 to 509: the ranges that Zero and Home are expected to show.
  for (int i = 0; i < 10; ++i) view->Series().Add(500 + i);
  EXPECT_TRUE(Press(GetParam().key, GetParam().modifiers));
  // Read from the model's axes, which the key changes at once, so no repaint is needed. The pairs
  // are compared exactly, without a tolerance.
  EXPECT_EQ(view->BottomAxis().VisibleRange(), GetParam().bottom);
  EXPECT_EQ(view->LeftAxis().VisibleRange(), GetParam().left);
}

// Plus halves each range around its middle: 0-60 becomes 15-45. Minus doubles it: the middle stays
// 30 and the width becomes 120, giving -30 to 90. An arrow moves one axis by a tenth of its range,
// 6 along the bottom and 100 on the left, and leaves the other as it was. Zero and Home fit both
// axes to the data.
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
  // Passing the key on is not enough; the range must be untouched as well.
  EXPECT_EQ(view->BottomAxis().VisibleRange(), std::make_pair(0.0, 60.0));
}

TEST_F(ChartViewTest, TakesTheFocusByTabOrClickAndShowsIt) {
  EXPECT_EQ(plot->focusPolicy(), Qt::StrongFocus);
  // A widget has the focus only in a shown, active window, so the form comes first and the events
  // are processed before hasFocus is asked.
  form->Show();
  plot->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  ASSERT_TRUE(plot->hasFocus());
  // The focus frame is drawn over the plot: its edge differs from the plot's
  // background, and it goes with the focus.
  const QColor background = plot->grab().toImage().pixelColor(1, plot->height() / 2);
  plot->clearFocus();
  QCoreApplication::processEvents();
  // The same pixel as before, column 1 at half the height, so that only the focus can account for
  // a difference.
  const QColor without = plot->grab().toImage().pixelColor(1, plot->height() / 2);
  EXPECT_EQ(without, QColor(Qt::white));
  // `background` was read while the plot had the focus, `without` after it had gone.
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
  // Qt keeps the interface and owns it, so it is not deleted here, and the same pointer serves for
  // both readings of the description.
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(plot);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Chart);
  EXPECT_TRUE(iface->state().focusable);
  EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "CPU clock speed chart");
  // The text is put together from the series' title, its latest value with the left axis's title
  // as the unit, that sample's X and both visible ranges. The first sample is at 0.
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
