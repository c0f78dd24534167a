// The window system's side of the chart view, for the backends only: the Qt
// one over QCustomPlot (chart_view_qt.cpp) and the GDI one of Windows
// (chart_view_win32.cpp). The view (chart_view.h) keeps the mouse rules and
// decides what is drawn (ChartView::PlanDrawing, once per drawing); the
// backend draws exactly that.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/gui/native.h"

namespace tarvo::chart {

class ChartView;

// The view's kind of native control: what every control does, and the chart.
class NativeChart : public virtual gui::NativeControl {
 public:
  // The model changed: repaint on the next pass of the event loop.
  virtual void ModelChanged() = 0;
  // A point was added at the end of a series (by their indices).
  virtual void PointAdded(std::size_t series, std::size_t index) = 0;
  // The view's style changed.
  virtual void StyleChanged() = 0;
  // Draw now, if the chart can be seen.
  virtual void RepaintNow() = 0;
  // Visible within its window (which may itself be hidden) and not empty.
  virtual bool Drawable() const = 0;
  // The data coordinates (bottom axis, left axis) of a pixel of the chart's
  // area, by the axes' ranges as last drawn.
  virtual std::pair<double, double> ToData(int x, int y) const = 0;
  // The rectangle that a left drag spans, corners in any order; hidden again.
  virtual void ShowZoomRectangle(int x0, int y0, int x1, int y1) = 0;
  virtual void HideZoomRectangle() = 0;
};

std::unique_ptr<NativeChart> MakeNativeChart(gui::Container& parent, ChartView& owner);

}  // namespace tarvo::chart
