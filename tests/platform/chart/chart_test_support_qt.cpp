// The shared chart tests' helpers on the Qt backend.
#include <qcustomplot.h>
#include <QApplication>
#include <QMouseEvent>

#include "platform/chart/chart_view_qt.h"
#include "tests/platform/chart/chart_test_support.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::chart::testing {

// Lets tests written against MouseOnChart work a chart view through its QCustomPlot widget.
// DrawnWithMouse shows the form and repaints first, so that the axes have their geometry before a
// test asks for a pixel. At and Drag then share the widget's own coordinates, and Drag ends with a
// repaint so that the ranges read next are those the gesture left. DrawnLabels prepares the view
// the same way but reads the ticks from the axes, not from pixels.
gui::Application& SharedTestApplication() { return gui::testing::TestApplication(); }

namespace {

class QtMouseOnChart final : public MouseOnChart {
 public:
  // A hidden plot is not drawn: the form is shown.
  QtMouseOnChart(gui::Form& form, ChartView& view) : view_(view), plot_(PlotOf(view)) {
    form.Show();
    view_.Repaint();  // lays the axes out
  }

  int PlotWidth() const override { return plot_->axisRect()->rect().width(); }
  int PlotHeight() const override { return plot_->axisRect()->rect().height(); }

  Pixel At(double x, double y) const override {
    // Truncated to whole pixels, so a position turned back into a value can be off by up to a
    // pixel's worth of the axis.
    return {static_cast<int>(plot_->xAxis->coordToPixel(x)), static_cast<int>(plot_->yAxis->coordToPixel(y))};
  }

  void Drag(MouseButton which, Pixel from_pixel, Pixel to_pixel) override {
    const Qt::MouseButton button = which == MouseButton::Left    ? Qt::LeftButton
                                   : which == MouseButton::Right ? Qt::RightButton
                                                                 : Qt::MiddleButton;
    const QPoint from(from_pixel.x, from_pixel.y);
    const QPoint to(to_pixel.x, to_pixel.y);
    QMouseEvent press(QEvent::MouseButtonPress, from, plot_->mapToGlobal(from), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(plot_, &press);
    const QPoint middle = (from + to) / 2;
    // A move has no button of its own: the held one stands only in the buttons argument. The press
    // names it in both places, and the release leaves the held set empty.
    QMouseEvent move1(QEvent::MouseMove, middle, plot_->mapToGlobal(middle), Qt::NoButton, button,
                      Qt::NoModifier);
    QApplication::sendEvent(plot_, &move1);
    QMouseEvent move2(QEvent::MouseMove, to, plot_->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(plot_, &move2);
    QMouseEvent release(QEvent::MouseButtonRelease, to, plot_->mapToGlobal(to), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(plot_, &release);
    view_.Repaint();
  }

  std::pair<double, double> BottomRangeDrawn() const override {
    return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
  }

 private:
  ChartView& view_;
  // Not owned here.
  QCustomPlot* plot_;
};

}  // namespace

std::unique_ptr<MouseOnChart> DrawnWithMouse(gui::Form& form, ChartView& view) {
  return std::make_unique<QtMouseOnChart>(form, view);
}

LabelsDrawn DrawnLabels(gui::Form& form, ChartView& view) {
  form.Show();
  view.Repaint();
  const QCustomPlot* plot = PlotOf(view);
  const auto labels = [](const QCPAxis* axis) {
    std::vector<AxisLabel> read;
    // Values and texts run in parallel; the loop stops at the shorter list.
    const QVector<double> values = axis->tickVector();
    const QVector<QString> texts = axis->tickVectorLabels();
    // The ticker keeps a tick beyond each end, which is not drawn.
    for (qsizetype i = 0; i < values.size() && i < texts.size(); ++i) {
      if (axis->range().contains(values[i])) read.push_back({values[i], texts[i].toStdString()});
    }
    return read;
  };
  return {labels(plot->xAxis), labels(plot->yAxis)};
}

}  // namespace tarvo::chart::testing
