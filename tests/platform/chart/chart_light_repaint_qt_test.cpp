// A point added while the axes stay as they were redraws the lines alone and
// repaints only the strip of the window where the line grew; what the window
// shows is then what a whole drawing shows.
#include <gtest/gtest.h>

#include <memory>

#include <qcustomplot.h>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "platform/chart/chart_view.h"
#include "platform/chart/chart_view_qt.h"
#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "tests/platform/chart/chart_test_support.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::chart {
namespace {

class LightRepaintTest : public testing::ChartOnFormTest {
 protected:
  void SetUp() override {
    ChartOnFormTest::SetUp();
    plot = PlotOf(*view);
    QObject::connect(plot, &QCustomPlot::afterReplot, [this] { ++whole_drawings; });
    // The main window's chart: manual axes, a page of 60 samples.
    view->Model().SetMaxPointsPerPage(60);
    view->BottomAxis().SetMinMax(0, 60);
    view->BottomAxis().SetIncrement(10);
    view->LeftAxis().SetMinMax(0, 1000);
    form->Show();
    for (int i = 0; i < 10; ++i) view->Series().Add(400 + 30 * (i % 4));
    Settle();
  }

  // Runs the event loop until the window has been painted with what it was told.
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  // What the window shows on the screen (the offscreen platform's backing store).
  QImage Shown() const {
    QWidget* window = plot->window();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  QCustomPlot* plot = nullptr;
  int whole_drawings = 0;
};

TEST_F(LightRepaintTest, NewPointsRedrawTheLinesAloneAndTheWindowShowsWhatAWholeDrawingShows) {
  const QImage before = Shown();
  const int drawings = whole_drawings;
  for (int i = 10; i < 40; ++i) {
    view->Series().Add(400 + 30 * (i % 4) + (i == 25 ? 500 : 0));
    Settle();
  }
  EXPECT_EQ(whole_drawings, drawings) << "a new point within the axes drew the whole plot";
  const QImage grown = Shown();
  EXPECT_NE(grown, before) << "the new points are not on the screen";
  // The window painted again from the plot's buffers as they stand, as when
  // it was covered and is shown again.
  plot->update();
  Settle();
  const QImage from_buffers = Shown();
  // The same state drawn as a whole.
  view->Repaint();
  Settle();
  EXPECT_GT(whole_drawings, drawings);
  const QImage whole = Shown();
  ASSERT_EQ(grown.size(), whole.size());
  int differing = 0;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) differing += grown.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << "pixels that the strip repaint left stale";
  ASSERT_EQ(from_buffers.size(), whole.size());
  differing = 0;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x)
      differing += from_buffers.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << "pixels that the buffers hold stale";
}

// Whatever else changes is drawn as a whole: a range, a title, the style.
TEST_F(LightRepaintTest, AChangeBesidesNewPointsDrawsTheWholePlot) {
  struct Case {
    const char* what;
    std::function<void(ChartView&)> change;
  };
  const Case cases[] = {
      {"a point beyond the ceiling of an automatic axis",
       [](ChartView& v) {
         v.LeftAxis().SetAutomatic(true);
         v.Series().Add(5000);
       }},
      {"a scroll", [](ChartView& v) { v.BottomAxis().Scroll(60, false); }},
      {"an axis title", [](ChartView& v) { v.BottomAxis().SetTitle("Sample number x 2 second(s)"); }},
      {"the chart's title", [](ChartView& v) { v.Model().SetTitle("CPU Clock Speed"); }},
      {"the style",
       [](ChartView& v) {
         ChartStyle style = v.Style();
         style.series_color = gui::clBlue;
         v.SetStyle(style);
       }},
  };
  for (const Case& c : cases) {
    const int drawings = whole_drawings;
    c.change(*view);
    Settle();
    EXPECT_GT(whole_drawings, drawings) << c.what;
  }
}

}  // namespace
}  // namespace tarvo::chart
