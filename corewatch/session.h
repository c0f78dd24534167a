// The window program's core clock in one place, without a window: the feed
// that probes, the history of every result since the start, and who wants
// which probing rate. The main window's label and the core-clock window hold
// the same session; each asks for samples at its own pace, and the probes run
// at the watching rate while anybody wants it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "coreclock/feed.h"
#include "coreclock/scheduler.h"
#include "corewatch/watch.h"

namespace tarvo::corewatch {

// Who looks at the core clock.
enum class Watcher : std::uint8_t {
  Label,            // the main window's read-out, one CPU a sample
  CoreClockWindow,  // every CPU's clock over time, while it is open
};

struct CoreClockSessionServices {
  // The feed. None makes one when first wanted that probes on a thread of its
  // own, at half the background share: the label shows one CPU a sample, and
  // a probe of one CPU a second is all it needs (a probe with the thread's
  // waking and moving costs 0.3 to 0.4 ms here), so the window takes less than
  // the monitor.
  std::shared_ptr<coreclock::CoreClockFeed> feed;
  // Seconds since 1970 (UTC) for the history; none reads the system clock.
  std::function<double()> unix_time;
};

class CoreClockSession {
 public:
  // The history starts now: the chart's time 0.
  explicit CoreClockSession(CoreClockSessionServices services = {});

  // `who` wants the probes at `rate` from now on. The feed runs at the
  // watching rate while anybody wants it, else in the background.
  void Want(Watcher who, coreclock::ProbeRate rate);
  coreclock::ProbeRate Rate() const;

  // Asks the feed for the next sample (it may run on another thread) and
  // takes into the history what the feed finished since the last time.
  void Sample();
  // Takes the feed's finished results into the history, asking for nothing.
  void Collect();
  // The counter rate of one of the main window's samples, ending now.
  void AddCounterRate(double hz);

  // Every CPU's core clock since the start.
  CoreClockWatch& History() { return history_; }
  const CoreClockWatch& History() const { return history_; }
  double UnixTimeNow() const;

 private:
  coreclock::CoreClockFeed& Feed();

  CoreClockSessionServices services_;
  CoreClockWatch history_;
  std::map<Watcher, coreclock::ProbeRate> wanted_;
};

}  // namespace tarvo::corewatch
