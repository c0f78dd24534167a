// The core clock in continuous use (the window, a monitor): one CPU per sample
// in turn, within a budget of processor time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "coreclock/core_clock.h"
#include "coreclock/probe.h"

namespace tarvo::coreclock {

struct SamplerSettings {
  ProbeSettings probe;
  // The share of one core that the probes may take over time: 0.003 is 0.3 %.
  // Waking for each sample and pinning cost the thread more than the probes
  // count (0.51 % in all was measured with 0.4 % here at ten samples a
  // second), so this leaves a margin under 0.5 %.
  double budget = 0.003;
  // Probing time that may be spent ahead of the budget, so that the first
  // samples after a start each get a figure (two or three probes).
  double burst_seconds = 0.005;
};

// Probes the CPUs this thread may run on, one per `Sample` in turn, as long as
// the processor time of the probes stays within the budget (a token bucket that
// fills at `budget` seconds per second of the high-resolution clock, up to
// `burst_seconds`, and that each probe empties by the processor time it used).
// A probe takes about 1.0 to 1.5 ms of processor time: at one sample a second
// every sample probes; at ten a second about one in three or four does.
// `Sample` belongs to one thread; the readers may be called from any thread.
class CoreClockSampler {
 public:
  explicit CoreClockSampler(CoreClockServices services = {}, SamplerSettings settings = {});

  // Probes the next CPU when the budget allows; the result, or nothing when it
  // did not probe.
  std::optional<CoreClockResult> Sample();

  // The result of the probe that ended last.
  std::optional<CoreClockResult> Newest() const;
  // The latest result of every CPU probed so far, in CPU order.
  std::vector<CoreClockResult> Latest() const;
  // Processor seconds spent probing, and seconds since the first sample.
  double SpentSeconds() const;
  double ElapsedSeconds() const;

  bool HardwareCounterAvailable() const;
  // Every result since the last call, oldest first (at most kKeptResults).
  std::vector<CoreClockResult> TakeNew();
  static constexpr std::size_t kKeptResults = 4096;

 private:
  CoreClockServices services_;
  SamplerSettings settings_;
  CoreClockProbe probe_;
  std::int64_t frequency_ = 0;
  bool started_ = false;
  std::int64_t first_ = 0;
  std::int64_t last_ = 0;
  double credit_ = 0;
  std::vector<int> round_;  // the CPUs of the current round
  std::size_t next_ = 0;

  mutable std::mutex mutex_;
  std::optional<CoreClockResult> newest_;
  std::vector<CoreClockResult> latest_;
  std::vector<CoreClockResult> new_;
  double spent_ = 0;
  double elapsed_ = 0;
  bool hardware_counter_ = false;
};

// One worker thread that runs one piece of work at a time: the probing of the
// window, so that the window's own thread never waits for a probe.
class BackgroundRunner {
 public:
  BackgroundRunner();
  ~BackgroundRunner();
  BackgroundRunner(const BackgroundRunner&) = delete;
  BackgroundRunner& operator=(const BackgroundRunner&) = delete;

  // Hands `work` to the thread; false (and nothing done) while earlier work is still running.
  bool Post(std::function<void()> work);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> work_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tarvo::coreclock
