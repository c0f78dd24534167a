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
class QCPTextElement;
class QMouseEvent;
class QObject;
class QRubberBand;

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

// The model is the one source of truth: the plot's own mouse interactions are
// off, and a left drag (a rubber band) zooms or unzooms through the model, a
// right drag pans it. Changes of the model repaint on the next pass of the
// event loop, several changes in one repaint; a hidden chart does not repaint
// until it is shown. The bottom axis's increment is the smallest label step:
// where labels would collide, every 2nd, 5th, 10th, ... step is labelled.
class ChartView : public gui::Container {
 public:
  explicit ChartView(gui::Container& parent);
  ~ChartView() override;

  Chart& Model() { return model_; }
  LineSeries& Series() { return model_.Series(); }
  Axis& LeftAxis() { return model_.LeftAxis(); }
  Axis& BottomAxis() { return model_.BottomAxis(); }

  void SetStyle(const ChartStyle& style);
  const ChartStyle& Style() const { return style_; }
  QCustomPlot* Plot() const { return plot_; }
  // Draw now (normally the view repaints on the next pass of the event loop).
  // A chart that cannot be seen (hidden, or without room) draws nothing; it
  // draws its latest state when it is shown again.
  void Repaint();
  // Whether the chart would be seen once its window is: visible and not empty.
  bool Drawable() const;
  // How many points the last repaint handed to the painter (for tests and
  // the benchmark).
  std::size_t PointsDrawn() const { return points_drawn_; }

 private:
  // Brings the plot in line with the model; runs before every replot.
  void Sync();
  void ScheduleRepaint();
  void MousePress(QMouseEvent* event);
  void MouseMove(QMouseEvent* event);
  void MouseRelease(QMouseEvent* event);

  Chart model_;
  ChartStyle style_;
  QCustomPlot* plot_ = nullptr;
  QCPGraph* graph_ = nullptr;
  QCPTextElement* title_ = nullptr;
  QRubberBand* rubber_band_ = nullptr;
  QObject* context_ = nullptr;  // receiver of our connections; goes first
  std::size_t points_drawn_ = 0;
  bool repaint_pending_ = false;  // the model changed since the last drawing
  bool repaint_queued_ = false;   // a repaint waits for the event loop
  enum class Drag { None, Zoom, Pan } drag_ = Drag::None;
  int drag_x0_ = 0, drag_y0_ = 0;  // where the drag started (zoom) or was last (pan)
};

}  // namespace tarvo::chart
