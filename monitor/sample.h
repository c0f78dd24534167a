// One sample of the monitor: the counter rate over the period that just ended
// and the latest core-clock figure of every CPU.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::monitor {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The latest figure of one logical CPU. A CPU that has not been probed yet, or
// whose probe gave no figure, has `hz` NaN.
struct CpuClock {
  int cpu = 0;
  // The effective core clock in Hz, and the spread of the windows it was taken
  // from relative to it (0.004 is 0.4 %).
  double hz = kNoValue;
  double spread = kNoValue;
  // How the figure was taken: a key for programs ("hardware_counter",
  // "addition_chain") and its name for people ("hardware counter"); empty without a figure.
  std::string method;
  std::string method_name;
  // Whether the probe's cross-check agreed (the two chains within 2 % of each
  // other, or the chains with the hardware counter); none before the first
  // probe. Where the chains alone measure and disagree there is no figure.
  std::optional<bool> agreement;
  // The kernel's own frequency figure for this CPU (cpufreq), NaN where there is none.
  double kernel_hz = kNoValue;
  // When the probe that gave the figure ran (seconds since 1970), NaN before the first probe.
  double probed_unix_time = kNoValue;
  // Why there is no figure, when a probe ran and gave none (for people; may be empty).
  std::string note;
};

struct MonitorSample {
  // When the sample was taken (the end of its interval), seconds since 1970.
  double unix_time = 0.0;
  // The length of the interval the counter rate was measured over.
  double interval_seconds = 0.0;
  // Time-stamp-counter cycles per second over that interval.
  double counter_rate_hz = 0.0;
  // Whether the processor says that its counter ticks at one fixed rate; unknown when none.
  std::optional<bool> counter_invariant;
  // One entry per CPU the monitor watches, in the order of the CPU numbers.
  std::vector<CpuClock> cpus;
};

// The lowest, median and highest core clock over the CPUs that have a figure.
struct ClockSpan {
  std::size_t count = 0;  // how many CPUs have a figure; the three values are NaN when none
  double lowest_hz = kNoValue;
  double median_hz = kNoValue;
  double highest_hz = kNoValue;
};

// The median of an even count is the mean of the two middle figures.
ClockSpan Summarize(const std::vector<CpuClock>& cpus);

}  // namespace tarvo::monitor
