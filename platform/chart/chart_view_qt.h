// The plot that draws a chart view with Qt, for tests that look at it.
#pragma once

class QCustomPlot;

namespace tarvo::chart {

class ChartView;

// The QCustomPlot widget of a view, or null when it has none.
QCustomPlot* PlotOf(const ChartView& view);

}  // namespace tarvo::chart
