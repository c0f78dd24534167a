// The core clock for a display that shows it continuously (the window): ask for
// the next sample, take the results that came in since. The probing itself may run on
// another thread, so a request returns at once.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "coreclock/core_clock.h"
#include "coreclock/probe.h"
#include "coreclock/scheduler.h"

namespace tarvo::coreclock {

class CoreClockFeed {
 public:
  virtual ~CoreClockFeed() = default;
  // Asks for the next sample: the CPUs most in need, within the budget.
  virtual void Request() = 0;
  // Every result since the last call, oldest first (each with its
  // probed_unix_time): what a history of the figures is built from. Results
  // that nobody takes are kept up to a bound, the oldest dropped first.
  virtual std::vector<CoreClockResult> TakeNew() = 0;
  // The budget from here on (Background at first).
  virtual void SetRate(ProbeRate rate) = 0;
};

// Probes on a thread of its own: Request only hands the work over (and is
// ignored while a sample is still being probed). The thread ends with the
// feed, after the probe it may be running.
std::unique_ptr<CoreClockFeed> MakeBackgroundFeed(CoreClockServices services = {},
                                                  ScheduleSettings settings = {});

// Probes on the caller's thread, inside Request.
std::unique_ptr<CoreClockFeed> MakeInlineFeed(CoreClockServices services, ScheduleSettings settings = {});

}  // namespace tarvo::coreclock
