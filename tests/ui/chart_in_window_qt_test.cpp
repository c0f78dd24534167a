// The chart as a person sees it in the window: the line stays in view after an
// unzoom, a hidden chart draws nothing and catches up when shown, the
// bottom-axis labels keep apart, and the line is solid red.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <qcustomplot.h>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>

#include "platform/chart/chart_view_qt.h"
#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

// Messages that the toolkit writes (warnings included) while it lives.
class ToolkitMessages {
 public:
  ToolkitMessages() {
    seen().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      seen().push_back(text.toStdString());
    });
  }
  ~ToolkitMessages() { qInstallMessageHandler(previous_); }
  static std::vector<std::string>& seen() {
    static std::vector<std::string> messages;
    return messages;
  }

 private:
  QtMessageHandler previous_;
};

class ChartInWindowTest : public WindowTest {
 protected:
  QCustomPlot* Plot() const { return chart::PlotOf(form->chartClockSpeed); }

  // The window, with its timers left to the test (the toolkit's own would
  // take samples of their own while the test lets events run).
  TfrmCPUSpeed& CreateQuiet(double estimate_mhz) {
    TfrmCPUSpeed& w = Create({}, estimate_mhz);
    w.tmrSpeedUpdate.SetEnabled(false);
    return w;
  }

  // `count` timed samples of `mhz` each.
  void Samples(int count, double mhz) {
    for (int i = 0; i < count; ++i) {
      QueueTimedTick(static_cast<long double>(mhz) * 1e6L);
      Tick();
    }
  }

  // A drag with a mouse button across the plot, from one point to another in
  // data coordinates, as the user does it.
  void Drag(Qt::MouseButton button, double x0, double y0, double x1, double y1) {
    QCustomPlot* plot = Plot();
    const auto at = [plot](double x, double y) {
      return QPoint(static_cast<int>(plot->xAxis->coordToPixel(x)),
                    static_cast<int>(plot->yAxis->coordToPixel(y)));
    };
    const QPoint from = at(x0, y0);
    const QPoint to = at(x1, y1);
    QMouseEvent press(QEvent::MouseButtonPress, from, plot->mapToGlobal(from), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(plot, &release);
  }

  // What the plot shows on screen now, inside its axes.
  QImage Shown() const {
    const QImage image = Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.copy(Plot()->axisRect()->rect());
  }

  static int Count(const QImage& image, const std::function<bool(QColor)>& wanted) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += wanted(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
  }
  static bool Red(QColor c) { return c == QColor(255, 0, 0); }
};

// After an unzoom both axes are automatic. Whatever comes next (a clock that
// fell below the first page's band, or one that rose above the ceiling), the
// samples in view are drawn inside the plot.
struct AfterUnzoom {
  const char* name;
  double mhz;      // the samples after the first page
  double ceiling;  // after a raise; 0 when there is none and the axis fits what is in view
};

void PrintTo(const AfterUnzoom& c, std::ostream* os) { *os << c.name; }

class UnzoomTest : public ChartInWindowTest, public ::testing::WithParamInterface<AfterUnzoom> {};

TEST_P(UnzoomTest, TheLineOfTheSamplesInViewIsDrawn) {
  TfrmCPUSpeed& w = CreateQuiet(1000.0);  // ceiling 1100
  w.Show();
  QueuePrimingTick();
  Tick();
  Samples(60, 1000.0);  // the first page, samples 0 to 59
  w.chartClockSpeed.Repaint();
  Drag(Qt::LeftButton, 40, 800, 10, 300);  // leftwards: unzoom
  ASSERT_TRUE(w.chartClockSpeed.LeftAxis().Automatic());
  ASSERT_TRUE(w.chartClockSpeed.BottomAxis().Automatic());

  Samples(20, GetParam().mhz);  // sample 60 moves the view on to the second page
  w.chartClockSpeed.Repaint();
  const chart::Axis& left = w.chartClockSpeed.LeftAxis();
  const auto [low, high] = left.VisibleRange();
  EXPECT_LE(low, GetParam().mhz);
  EXPECT_GE(high, GetParam().mhz);
  if (GetParam().ceiling > 0) {
    EXPECT_FALSE(left.Automatic());  // the range the chart settings give it
    EXPECT_EQ(left.VisibleRange(), std::make_pair(0.0, GetParam().ceiling));
  } else {
    EXPECT_TRUE(left.Automatic());
  }
  EXPECT_GT(Count(Shown(), Red), 50);  // 20 samples across a third of the plot
}

INSTANTIATE_TEST_SUITE_P(Clock, UnzoomTest,
                         ::testing::Values(AfterUnzoom{"FellBelowTheFirstPage", 500.0, 0.0},
                                           AfterUnzoom{"RoseAboveTheCeiling", 3000.0, 3300.0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ChartInWindowTest, AHiddenChartDrawsNothingAndShowsTheLatestStateAgain) {
  TfrmCPUSpeed& w = CreateQuiet(1000.0);
  w.Show();
  QueuePrimingTick();
  Tick();
  Samples(10, 1000.0);
  QCoreApplication::processEvents();
  int replots = 0;
  QObject::connect(Plot(), &QCustomPlot::afterReplot, [&replots] { ++replots; });

  {
    const ToolkitMessages messages;
    w.cboxGraph.SetChecked(true);  // "Graph" under "Hide:"
    ASSERT_FALSE(w.chartClockSpeed.Visible());
    w.tbTime.SetPosition(1);  // 0.1 s: a new axis title
    Samples(60, 1500.0);      // a ceiling raise and a page scroll
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(replots, 0);
    EXPECT_EQ(ToolkitMessages::seen(), std::vector<std::string>{});
  }

  w.cboxGraph.SetChecked(false);
  // The repaint comes on a later pass of the event loop.
  for (int pass = 0; pass < 100 && replots == 0; ++pass) QCoreApplication::processEvents();
  ASSERT_GT(replots, 0);
  QCustomPlot* plot = Plot();
  EXPECT_EQ(plot->graph(0)->dataCount(), 70);
  EXPECT_EQ(plot->xAxis->range(), QCPRange(60, 120));
  EXPECT_EQ(plot->yAxis->range(), QCPRange(0, 1650));
  EXPECT_EQ(plot->xAxis->label(), QString("Sample number x 0.1 second(s)"));
  EXPECT_GT(Count(Shown(), Red), 20);  // samples 60 to 69 at 1500 MHz
}

TEST_F(ChartInWindowTest, TheLineIsSolidRed) {
  TfrmCPUSpeed& w = CreateQuiet(1000.0);
  QueuePrimingTick();
  Tick();
  for (int i = 0; i < 60; ++i) Samples(1, 500.0 + 37.0 * (i % 9));  // slopes of every steepness
  w.chartClockSpeed.Repaint();
  const QImage shown = Shown();
  EXPECT_GT(Count(shown, Red), 300);
  // A smoothed red line leaves pale pink where it falls between pixel rows.
  EXPECT_EQ(Count(shown,
                  [](QColor c) {
                    return c.red() == 255 && c.green() == c.blue() && c.green() > 0 && c.green() < 255;
                  }),
            0);
}

// Bottom-axis labels at every width and sample number: never closer than a
// digit's width, and every label step a multiple of the increment.
struct LabelCase {
  int window_width;
  double first_sample;
  double increment;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << "width " << c.window_width << ", from sample " << c.first_sample << ", increment " << c.increment;
}

class BottomLabelsTest : public ChartInWindowTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(BottomLabelsTest, KeepApart) {
  const LabelCase& c = GetParam();
  TfrmCPUSpeed& w = CreateQuiet(1000.0);
  w.SetBounds(w.Left(), w.Top(), c.window_width, w.Height());
  w.Show();
  chart::Axis& bottom = w.chartClockSpeed.BottomAxis();
  bottom.SetMinMax(c.first_sample, c.first_sample + 60);
  bottom.SetIncrement(c.increment);
  w.chartClockSpeed.Repaint();

  QCPAxis* axis = Plot()->xAxis;
  const QVector<double> ticks = axis->tickVector();
  const QVector<QString> labels = axis->tickVectorLabels();
  ASSERT_GE(ticks.size(), 1);  // a narrow chart may have room for one label only
  if (ticks.size() >= 2) {
    EXPECT_EQ(std::fmod(ticks[1] - ticks[0], c.increment), 0.0) << ticks[1] - ticks[0];
  }
  const QFontMetrics metrics(axis->tickLabelFont());
  const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
  for (qsizetype i = 0; i + 1 < ticks.size(); ++i) {
    const double right_end = axis->coordToPixel(ticks[i]) + metrics.horizontalAdvance(labels[i]) / 2.0;
    const double left_end = axis->coordToPixel(ticks[i + 1]) - metrics.horizontalAdvance(labels[i + 1]) / 2.0;
    EXPECT_GE(left_end - right_end, digit) << labels[i].toStdString() << " " << labels[i + 1].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, BottomLabelsTest,
                         ::testing::Values(LabelCase{392, 0, 10}, LabelCase{392, 0, 5},
                                           LabelCase{392, 120, 5}, LabelCase{392, 9960, 5},
                                           LabelCase{392, 99960, 5}, LabelCase{250, 120, 5},
                                           LabelCase{250, 99960, 10}, LabelCase{900, 120, 5},
                                           LabelCase{900, 99960, 5}));

TEST_F(ChartInWindowTest, TheIncrementIsTheLabelStepWhileLabelsFit) {
  TfrmCPUSpeed& w = CreateQuiet(1000.0);
  w.Show();
  chart::Axis& bottom = w.chartClockSpeed.BottomAxis();
  bottom.SetMinMax(0, 60);
  bottom.SetIncrement(5);
  w.chartClockSpeed.Repaint();
  const QVector<double> ticks = Plot()->xAxis->tickVector();
  ASSERT_GE(ticks.size(), 2);
  EXPECT_EQ(ticks[1] - ticks[0], 5.0);  // two-digit labels fit every 5 samples
  w.SetBounds(w.Left(), w.Top(), 900, w.Height());
  bottom.SetMinMax(120, 180);
  w.chartClockSpeed.Repaint();
  EXPECT_EQ(Plot()->xAxis->tickVector()[1] - Plot()->xAxis->tickVector()[0],
            5.0);  // and three-digit ones here
}

}  // namespace
}  // namespace tarvo::testing
