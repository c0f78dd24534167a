// The widget that draws a chart model with QCustomPlot. It paints only the
// points in view, so its cost does not grow with the points held.
#pragma once

#include <memory>
#include <string>

#include "platform/chart/chart_model.h"
#include "platform/gui/color.h"
#include "platform/gui/controls.h"

class QCustomPlot;
class QCPGraph;

namespace tarvo::chart {

struct ChartStyle {
  gui::Color background = gui::clWhite;
  gui::Color series_color = gui::clRed;
  gui::Color axis_title_color = gui::clBlue;
  const char* axis_title_font = "Arial";
  int axis_title_pixel_height = 11;
  gui::Color tick_color = gui::clBlack;
  bool legend = false;
};

class ChartView : public gui::Container {
 public:
  explicit ChartView(gui::Container& parent);
  ~ChartView() override;

  Chart& Model() { return model_; }
  LineSeries& Series() { return model_.Series(); }
  Axis& LeftAxis() { return model_.LeftAxis(); }
  Axis& BottomAxis() { return model_.BottomAxis(); }

  void SetStyle(const ChartStyle& style);
  // Draw now (normally the view repaints on the next pass of the event loop).
  void Repaint();
  // How many points the last repaint handed to the painter (for tests and
  // the benchmark).
  std::size_t PointsDrawn() const { return points_drawn_; }

 private:
  void Sync();

  Chart model_;
  QCustomPlot* plot_ = nullptr;
  QCPGraph* graph_ = nullptr;
  std::size_t points_drawn_ = 0;
  bool repaint_pending_ = false;
};

}  // namespace tarvo::chart
