// One sample of the monitor: the counter rate over the period that just ended
// and what is known of every CPU's core clock (the scheduler's records).
#pragma once

#include <optional>
#include <vector>

#include "coreclock/core_clock.h"
#include "coreclock/scheduler.h"

namespace tarvo::monitor {

struct MonitorSample {
  // When the sample was taken (the end of its interval), seconds since 1970.
  double unix_time = 0.0;
  // The length of the interval the counter rate was measured over.
  double interval_seconds = 0.0;
  // Time-stamp-counter cycles per second over that interval; none when the
  // interval could not be timed.
  std::optional<double> counter_rate_hz;
  // Whether the processor says that its counter ticks at one fixed rate; unknown when none.
  std::optional<bool> counter_invariant;
  // Every CPU known, in the order of the CPU numbers: its latest probe (none
  // before the first), its latest figure and its probes by outcome.
  std::vector<coreclock::CpuRecord> cpus;
  // How many CPUs this sample probed.
  std::size_t probed = 0;
};

// The latest results of the CPUs that have one, in CPU order.
std::vector<coreclock::CoreClockResult> LatestResults(const MonitorSample& sample);

}  // namespace tarvo::monitor
