// What the GDI chart view drew last, for tests that look at it through the
// Windows API (a drawing is asked for with WM_PRINTCLIENT or comes with
// WM_PAINT).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/chart/chart_view.h"

namespace tarvo::chart::win32 {

struct DrawnChart {
  RECT plot{};  // the plotting area, in the chart's pixels
  double x_low = 0.0, x_high = 0.0;
  double y_low = 0.0, y_high = 0.0;
  std::vector<double> x_labels;      // the values labelled on the bottom axis
  std::vector<double> y_labels;      // and on the left axis
  std::vector<std::string> x_texts;  // the labels as written, value by value
  std::vector<std::string> y_texts;
  RECT legend{};  // the legend's box; empty without one
};

// How often the view drew itself whole on the screen; a repaint for which
// only points were added draws the strip where the lines grew.
int WholeDrawings(const ChartView& view);

// Nothing before the first drawing.
std::optional<DrawnChart> LastDrawing(const ChartView& view);

// The pixel of a data point by the last drawing's axes.
POINT PixelOf(const DrawnChart& drawn, double x, double y);

}  // namespace tarvo::chart::win32
