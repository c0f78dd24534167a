#include "coreclock/estimator.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace tarvo::coreclock {

namespace {

// Clean windows lie within this share of the shortest clean one, or within
// this many steps of the clock, whichever is wider: undisturbed windows of one
// block differ by a few steps (42 ticks in 14,400 were seen), a disturbance
// stretches one by a microsecond or more (the host's interruptions on a
// shared machine add about 9 us).
constexpr double kCleanShare = 0.005;
constexpr double kCleanSteps = 4.0;

}  // namespace

CleanWindows SelectClean(const std::vector<std::uint64_t>& lengths, std::uint64_t tick_step) {
  CleanWindows result;
  result.total = static_cast<int>(lengths.size());
  if (lengths.empty()) return result;
  std::vector<double> sorted(lengths.begin(), lengths.end());
  result.elapsed_ticks = std::accumulate(sorted.begin(), sorted.end(), 0.0);
  std::sort(sorted.begin(), sorted.end());
  const auto width = [&](double from) {
    return std::max(kCleanSteps * static_cast<double>(tick_step), kCleanShare * from);
  };

  // The lowest window with company: a disturbance only ever lengthens a
  // window, so the undisturbed ones are the shortest, however many of the
  // others a busy host stretched. One window alone below the rest is a
  // glitch of the clock, not the clock.
  const std::size_t n = sorted.size();
  const std::size_t company = n < 2 ? 1 : std::max<std::size_t>(2, (n + 3) / 4);
  double low = sorted[n / 2];
  double high = low + width(low);
  for (std::size_t i = 0; i + company <= n; ++i) {
    const double upper = sorted[i] + width(sorted[i]);
    const auto end = std::upper_bound(sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.end(), upper);
    if (static_cast<std::size_t>(end - sorted.begin()) - i >= company) {
      low = sorted[i];
      high = upper;
      break;
    }
  }

  double sum = 0;
  double lowest = 0;
  double highest = 0;
  result.counted.reserve(lengths.size());
  for (const std::uint64_t length : lengths) {
    const double value = static_cast<double>(length);
    result.counted.push_back(value >= low && value <= high);
    if (!result.counted.back()) continue;
    if (result.clean == 0 || value < lowest) lowest = value;
    if (result.clean == 0 || value > highest) highest = value;
    sum += value;
    ++result.clean;
  }
  result.mean_ticks = sum / result.clean;  // the lowest window with company is always clean
  result.range_ticks = highest - lowest;
  double squares = 0;
  for (const std::uint64_t length : lengths) {
    const double value = static_cast<double>(length);
    if (value > high) result.stalled_ticks += value - result.mean_ticks;
    if (value >= low && value <= high) squares += (value - result.mean_ticks) * (value - result.mean_ticks);
  }
  if (result.clean > 1) result.deviation_ticks = std::sqrt(squares / (result.clean - 1));
  return result;
}

WindowsEstimate EstimateFromWindows(const ProbeWindows& windows, double ticks_per_second) {
  WindowsEstimate estimate;
  if (!(ticks_per_second > 0)) return estimate;
  const std::uint64_t step = std::max<std::uint64_t>(1, windows.step_ticks);
  const CleanWindows first = SelectClean(windows.first_long_ticks, step);
  const CleanWindows second = SelectClean(windows.second_long_ticks, step);
  const CleanWindows shorter = SelectClean(windows.short_ticks, step);
  const CleanWindows addition = SelectClean(windows.addition_ticks, step);

  estimate.elapsed_seconds =
      (first.elapsed_ticks + second.elapsed_ticks + shorter.elapsed_ticks + addition.elapsed_ticks) /
      ticks_per_second;
  estimate.stalled_seconds =
      (first.stalled_ticks + second.stalled_ticks + shorter.stalled_ticks + addition.stalled_ticks) /
      ticks_per_second;
  if (first.clean == 0 || second.clean == 0 || shorter.clean == 0) return estimate;

  // The long windows' mean at the middle of the probe.
  const double long_ticks = (first.mean_ticks + second.mean_ticks) / 2.0;
  const double cycles = windows.long_cycles - windows.short_cycles;
  const double ticks = long_ticks - shorter.mean_ticks;
  if (!(cycles > 0) || !(ticks > 0)) return estimate;

  const double ticks_per_cycle = ticks / cycles;
  estimate.valid = true;
  estimate.hz = ticks_per_second / ticks_per_cycle;
  estimate.fixed_ticks = shorter.mean_ticks - ticks_per_cycle * windows.short_cycles;
  estimate.multiplication_windows = first.clean + second.clean;
  estimate.multiplication_spread =
      std::max(first.range_ticks / first.mean_ticks, second.range_ticks / second.mean_ticks);
  estimate.drift = (second.mean_ticks - first.mean_ticks) / long_ticks;

  // The error of each mean: the clean windows' scatter over their number, and
  // the rounding of the clock at the two ends of the block.
  const double step_variance = static_cast<double>(step) * static_cast<double>(step) / 6.0;
  const auto mean_variance = [&](const CleanWindows& block) {
    const double n = block.clean;
    return block.deviation_ticks * block.deviation_ticks / n + step_variance / (n * n);
  };
  const double long_variance = (mean_variance(first) + mean_variance(second)) / 4.0;
  const double statistical = (long_variance + mean_variance(shorter)) / (ticks * ticks);
  estimate.relative_deviation = std::sqrt(statistical + estimate.drift * estimate.drift / 4.0);
  estimate.resolution = static_cast<double>(step) / (long_ticks * estimate.multiplication_windows);

  const double addition_ticks = addition.mean_ticks - estimate.fixed_ticks;
  if (addition.clean > 0 && addition_ticks > 0) {
    estimate.addition_hz = ticks_per_second * windows.addition_cycles / addition_ticks;
    // The fixed cost is the short windows' mean less their cycles' share of
    // the slope: its error is that mean's and the slope's share of it.
    const double slope_share = windows.short_cycles / cycles;
    const double fixed_variance = (1 + slope_share) * (1 + slope_share) * mean_variance(shorter) +
                                  slope_share * slope_share * long_variance;
    estimate.addition_relative_deviation =
        std::sqrt(mean_variance(addition) + fixed_variance) / addition_ticks;
    estimate.addition_windows = addition.clean;
    estimate.addition_spread = addition.range_ticks / addition.mean_ticks;
  }
  return estimate;
}

double CountedHz(const std::vector<std::uint64_t>& long_ticks, const std::vector<std::uint64_t>& long_counts,
                 const std::vector<std::uint64_t>& short_ticks,
                 const std::vector<std::uint64_t>& short_counts, double ticks_per_second,
                 std::uint64_t step_ticks) {
  if (!(ticks_per_second > 0) || long_ticks.size() != long_counts.size() ||
      short_ticks.size() != short_counts.size()) {
    return 0;
  }
  const std::uint64_t step = std::max<std::uint64_t>(1, step_ticks);
  // Mean ticks and mean counted cycles over the clean windows of one length.
  const auto means = [&](const std::vector<std::uint64_t>& ticks, const std::vector<std::uint64_t>& counts) {
    const CleanWindows clean = SelectClean(ticks, step);
    double tick_sum = 0;
    double count_sum = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      if (!clean.counted[i]) continue;
      tick_sum += static_cast<double>(ticks[i]);
      count_sum += static_cast<double>(counts[i]);
    }
    const double n = clean.clean;
    return std::pair{n > 0 ? tick_sum / n : 0.0, n > 0 ? count_sum / n : 0.0};
  };
  if (long_ticks.empty() || short_ticks.empty()) return 0;
  const auto [long_mean_ticks, long_mean_counts] = means(long_ticks, long_counts);
  const auto [short_mean_ticks, short_mean_counts] = means(short_ticks, short_counts);
  const double ticks = long_mean_ticks - short_mean_ticks;
  const double cycles = long_mean_counts - short_mean_counts;
  if (!(ticks > 0) || !(cycles > 0)) return 0;
  return cycles / (ticks / ticks_per_second);
}

}  // namespace tarvo::coreclock
