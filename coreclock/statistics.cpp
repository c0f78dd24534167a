/*
 * Computes medians, interpolated quantiles and Student's t factors as pure functions without
 * shared state. The first two take their values by copy, so sorting does not disturb the caller's
 * order.
 */
#include "coreclock/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace tarvo::coreclock {

double Median(std::vector<double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  // For 10, 20, 30, 40 and q = 0.25 the position is 0.75, which gives 10 + 0.75 * 10 = 17.5.
  const double position = std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  // At q = 1 the position is the last element, and the limit keeps the index inside the vector.
  const std::size_t above = std::min(below + 1, values.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return values[below] + fraction * (values[above] - values[below]);
}

double StudentT975(double degrees) {
  // Exact to three decimals for 1 to 30 degrees of freedom.
  static constexpr double kTable[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                      2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                      2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
  // Written as a negation so that NaN also ends here and never becomes an index.
  if (!(degrees > 1)) return kTable[0];
  if (degrees <= 30) {
    const auto below = static_cast<std::size_t>(std::floor(degrees));
    const double fraction = degrees - static_cast<double>(below);
    // Exactly 30 has no next entry to interpolate towards.
    if (below >= 30) return kTable[29];
    // For 2.5 degrees this is halfway between 4.303 and 3.182, about 3.743.
    return kTable[below - 1] + fraction * (kTable[below] - kTable[below - 1]);
  }
  // Cornish-Fisher expansion about the normal distribution's 97.5 % point.
  const double z = kNormal975;
  return z + (z * z * z + z) / (4 * degrees) +
         (5 * std::pow(z, 5) + 16 * z * z * z + 3 * z) / (96 * degrees * degrees);
}

}  // namespace tarvo::coreclock
