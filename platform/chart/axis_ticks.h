// Where an axis puts its labels: the step between them and their values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/text/format.h"

namespace tarvo::chart {

// The label step of an axis with an increment (> 0) that shows low..high over
// `length` pixels: the increment is the smallest step, and where labels that
// far apart would overlap or nearly touch, the step grows to 2, 5, 10, 20,
// 50, ... times the increment, so that at least `gap` pixels lie between
// neighbouring labels. `room(step)` is what one label takes along the axis at
// that step (the widest of them), in pixels. A step as wide as the range (one
// label at most) ends the search; without room or range to measure, the
// increment is the step.
double LabelStep(double low, double high, double increment, double length, double gap,
                 const std::function<double(double step)>& room);

// The label step of an axis without an increment: the smallest 1, 2 or
// 5 × 10^n that keeps labels `spacing` pixels apart (1 when nothing can be
// measured).
double RoundLabelStep(double low, double high, double length, double spacing);

// The multiples of `step` from low to high (both included, either order), at
// most kMaxLabels of them; none for a step that is not positive or a range
// that is not finite.
inline constexpr int kMaxLabels = 1000;
std::vector<double> LabelValues(double low, double high, double step);

// The decimals that labels `step` apart need: none for a whole step, else as
// many as make the step whole (0.5 -> 1, 0.25 -> 2), at most 6.
int LabelDecimals(double step);

// A label as the program writes figures for people: LabelDecimals(step)
// decimals, the settings' decimal separator and thousands separator, so that
// the axis reads as the figures beside it do: 3750 -> "3,750" ("3.750" in
// German), 2.5 at a step of 0.5 -> "2.5", -1500 -> "-1,500".
std::string GroupedLabel(double value, double step, const text::FormatSettings& settings);

}  // namespace tarvo::chart
