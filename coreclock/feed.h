// The core clock for a display that shows it continuously (the window): ask for
// the next sample, read the newest figures. The probing itself may run on
// another thread, so a request returns at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "coreclock/core_clock.h"
#include "coreclock/probe.h"
#include "coreclock/sampler.h"

namespace tarvo::coreclock {

// How often a feed may probe: in the background (the read-out's label only),
// or while someone watches every CPU (the core-clock window), when every CPU
// may be probed at every sample within a larger share of one core.
enum class ProbeRate : std::uint8_t { Background, Watching };

class CoreClockFeed {
 public:
  virtual ~CoreClockFeed() = default;
  // Asks for the next sample: one CPU in turn, within the processor-time budget.
  virtual void Request() = 0;
  // The result of the probe that ended last, if any.
  virtual std::optional<CoreClockResult> Newest() const = 0;
  // The latest result of every CPU probed so far, in CPU order.
  virtual std::vector<CoreClockResult> Latest() const = 0;
  // Whether the probes have a hardware cycle counter (known after the first).
  virtual bool HardwareCounterAvailable() const = 0;
  // Every result since the last call, oldest first (each with its
  // probed_unix_time): what a history of the figures is built from. Results
  // that nobody takes are kept up to a bound, the oldest dropped first.
  virtual std::vector<CoreClockResult> TakeNew() = 0;
  // The budget from here on (Background at first).
  virtual void SetRate(ProbeRate rate) = 0;
};

// Probes on a thread of its own: Request only hands the work over (and is
// ignored while a probe is still running). The thread ends with the feed.
std::unique_ptr<CoreClockFeed> MakeBackgroundFeed(CoreClockServices services = {},
                                                  SamplerSettings settings = {});

// Probes on the caller's thread, inside Request.
std::unique_ptr<CoreClockFeed> MakeInlineFeed(CoreClockServices services, SamplerSettings settings = {});

}  // namespace tarvo::coreclock
