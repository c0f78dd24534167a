// The statistics that the core clock, the load test and their writers share:
// medians and quantiles of figures, and the factors of 95 % intervals.
#pragma once

#include <vector>

namespace tarvo::coreclock {

// The median of the values (the mean of the middle two for an even count);
// NaN for none.
double Median(std::vector<double> values);

// The `q` quantile (0 to 1) of the values, interpolated linearly between the
// two nearest order statistics (the usual "type 7" definition); NaN for none.
double Quantile(std::vector<double> values, double q);

// The 97.5 % point of the normal distribution: the factor of a 95 % interval
// from a known standard deviation.
inline constexpr double kNormal975 = 1.959964;

// The 97.5 % point of Student's t distribution with `degrees` degrees of
// freedom (1.96 for very many): the factor of a 95 % interval from an
// estimated standard deviation.
double StudentT975(double degrees);

}  // namespace tarvo::coreclock
