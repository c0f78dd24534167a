/*
 * Chooses the distance between axis labels, lists the values to label and writes them as text. A
 * step from LabelStep or RoundLabelStep feeds LabelValues, and the same step given to GroupedLabel
 * sets decimals that suit the spacing. The functions keep no state.
 */
#include "platform/chart/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tarvo::chart {

namespace {

bool Measurable(double low, double high, double length) {
  const double range = std::abs(high - low);
  return std::isfinite(range) && range > 0.0 && length > 0.0;
}

}  // namespace

double LabelStep(double low, double high, double increment, double length, double gap,
                 const std::function<double(double step)>& room) {
  if (!Measurable(low, high, length)) return increment;
  const double range = std::abs(high - low);
  const double pixels_per_unit = length / range;
  for (double magnitude = 1.0;; magnitude *= 10.0) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      const double step = increment * factor * magnitude;
      if (step >= range) return step;  // one label at most
      // With an increment of 1, a range of 100 over 200 pixels, labels of 30 pixels and a gap of
      // 5, steps up to 10 give at most 20 pixels; 20 gives 40 and is taken.
      if (step * pixels_per_unit >= room(step) + gap) return step;
    }
  }
}

double RoundLabelStep(double low, double high, double length, double spacing) {
  if (!Measurable(low, high, length) || !(spacing > 0.0)) return 1.0;
  const double wanted = std::abs(high - low) * spacing / length;
  const double base = std::pow(10.0, std::floor(std::log10(wanted)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    // The tolerance keeps a rounding error from skipping a fitting step. A wanted step of 12 has
    // base 10 and yields 20.
    if (base * factor >= wanted * (1.0 - 1e-12)) return base * factor;
  }
  return base * 10.0;
}

std::vector<double> LabelValues(double low, double high, double step) {
  std::vector<double> values;
  if (!(step > 0.0) || !std::isfinite(low) || !std::isfinite(high)) return values;
  if (high < low) std::swap(low, high);
  // Rounding noise is allowed at both ends.
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  // Multiplying a whole number by the step keeps rounding errors from adding up. The cap also ends
  // the loop where i is too large for adding 1 to change it.
  for (double i = first; i <= last && static_cast<int>(values.size()) < kMaxLabels; i += 1.0) {
    const double value = i * step;
    values.push_back(value == 0.0 ? 0.0 : value);  // no negative zero
  }
  return values;
}

int LabelDecimals(double step) {
  constexpr int kMostDecimals = 6;
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  double scaled = step;
  for (int decimals = 0; decimals < kMostDecimals; ++decimals) {
    // Whole (and not zero) but for rounding noise.
    const double whole = std::round(scaled);
    if (whole >= 1.0 && std::abs(scaled - whole) <= 1e-9 * scaled) return decimals;
    scaled *= 10.0;
  }
  return kMostDecimals;
}

std::string GroupedLabel(double value, double step, const text::FormatSettings& settings) {
  const std::string format = "%." + std::to_string(LabelDecimals(step)) + "n";
  return text::Format(format, {static_cast<long double>(value)}, settings);
}

}  // namespace tarvo::chart
