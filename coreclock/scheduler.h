// The core clock in continuous use, for the window and the monitor alike: which
// CPU to probe when, within one budget of processor time, and what is known of
// every CPU so far.
//
// The budget. Probes are paid for in processor time, from a bucket that fills
// at a share of one core (0.1 % in the background, 0.5 % while someone
// watches every CPU) per second of the steady clock, up to a small burst over
// what the latest wait between samples earned, and that each sample empties by
// the processor time it used, pinning and all. A sample probes while the bucket is not empty, so over time
// the probes take the share and no more. A probe costs about 0.2 to 0.4 ms of processor time: at one sample a
// second the background share covers two to four CPUs a second, the watching share a dozen or more.
//
// Where the thread's processor time moves in coarse ticks (Windows: 10 to
// 16 ms, forty probes' worth), a sample reads as nothing or as a whole tick.
// The ticks add up to the true time, so the share holds over time; but with a
// bucket of 2 ms one tick emptied it for seconds, and most samples probed
// nothing. There the bucket holds two ticks instead, and the plan of how many
// probes a sample can pay for takes a probe's elapsed time as its cost.
//
// The retry rule. At each sample the CPUs are taken in order of need: those
// never probed first, then those whose latest probe was the first in a row to
// give no figure, then the one whose latest probe is oldest; no CPU twice in
// one sample. A CPU without a figure is therefore probed again at the next
// sample the budget allows, once; a CPU that keeps failing takes its turn with
// the others and cannot starve them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/core_clock.h"
#include "coreclock/recent_figures.h"
#include "coreclock/probe.h"

namespace tarvo::coreclock {

// How much the probes may take: in the background (a label, a monitor), or
// while someone watches every CPU (the core-clock window).
enum class ProbeRate : std::uint8_t { Background, Watching };

struct ScheduleSettings {
  ProbeSettings probe;
  RecentFiguresSettings recent;
  // Processor time the probes may take, as a share of one core.
  double background_share = 0.001;
  double watching_share = 0.005;
  // Processor seconds that may be spent ahead of the budget.
  double burst_seconds = 0.002;
  // How often the list of CPUs is read again (CPUs come online and go).
  double cpu_list_seconds = 60.0;
  // The scheduler has the thread to itself (the window's feed): the budget
  // counts all of its processor time, waking for each sample included, not
  // only the time inside Sample.
  bool thread_of_its_own = false;
  // Someone takes the results as they come (TakeNew: the window's history);
  // without such a reader (the monitor, a one-off measurement) none is kept.
  bool keep_new_results = false;
};

// How many probes of one CPU came to each outcome.
struct ProbeCounts {
  std::array<std::uint64_t, 4> by_outcome{};
  std::uint64_t Of(Outcome outcome) const { return by_outcome[static_cast<std::size_t>(outcome)]; }
  std::uint64_t Total() const;
};

// What is known of one CPU.
struct CpuRecord {
  int cpu = -1;
  std::optional<CoreClockResult> latest;       // the newest result; none before the first probe
  std::optional<CoreClockResult> last_figure;  // the newest result that gave a figure
  ProbeCounts probes;
  int failures_in_a_row = 0;  // latest probes without a figure, counting back from the newest
  double figures_hz_sum = 0;  // every figure so far added up (their count: probes.Of(Outcome::Figure))
};

class ProbeScheduler {
 public:
  explicit ProbeScheduler(CoreClockServices services = {}, ScheduleSettings settings = {});

  // At a sample: probes the CPUs in order of need while the budget allows
  // (none when it is spent) and returns their results.
  std::vector<CoreClockResult> Sample();
  // Probes every CPU once now, whatever the budget (a start, a one-off
  // measurement); the CPUs this thread may not run on are reported as not
  // allowed. A one-off: what it costs counts in SpentSeconds but not against
  // the budget of continuous use.
  std::vector<CoreClockResult> ProbeAll();

  void SetRate(ProbeRate rate);
  ProbeRate Rate() const;

  // The readers below may be called from any thread.

  // Every CPU known so far (online or allowed), in CPU order.
  std::vector<CpuRecord> Records() const;
  // The result of the probe that ended last.
  std::optional<CoreClockResult> Newest() const;
  // Every result since the last call, oldest first (at most kKeptResults;
  // none unless the settings ask to keep them).
  std::vector<CoreClockResult> TakeNew();
  static constexpr std::size_t kKeptResults = 4096;
  // Processor seconds the samples and probes took, and seconds since the first.
  double SpentSeconds() const;
  double ElapsedSeconds() const;
  std::size_t ProbeCount() const;
  bool HardwareCounterAvailable() const;
  std::string HardwareCounterNote() const;
  // The uncertainty of a figure that is the mean of `rounds` of this
  // scheduler's figures of `cpu` (RecentFigures::UncertaintyOfMean).
  double UncertaintyOfMean(int cpu, int rounds, double own_uncertainty) const;

 private:
  double SteadySeconds() const;
  void RefreshCpus(double now);
  // Probes the CPUs (those this thread may not run on are reported as not
  // allowed), stamps and records the results, in CPU order.
  std::vector<CoreClockResult> Probe(const std::vector<int>& cpus);
  // Completes the result from the recent figures and keeps it.
  void Record(CoreClockResult& result);
  void Refill(double now);
  // The most the bucket holds beyond what the latest wait earned.
  double BurstSeconds() const;

  CoreClockServices services_;
  ScheduleSettings settings_;
  CoreClockProbe probe_;
  double frequency_ = 0;

  // The probing thread's own state.
  bool started_ = false;
  double first_ = 0;
  double last_ = 0;
  double credit_ = 0;
  double cpus_read_at_ = 0;
  std::optional<double> processor_at_end_;  // the thread's processor time when the last sample ended
  double probe_cost_sum_ = 0;               // processor seconds of every probe so far
  double probe_elapsed_sum_ = 0;            // and their elapsed seconds
  std::size_t probe_cost_count_ = 0;
  bool cpus_read_ = false;
  std::vector<int> cpus_;     // online or allowed, ascending
  std::vector<int> allowed_;  // ascending

  mutable std::mutex mutex_;
  ProbeRate rate_ = ProbeRate::Background;
  std::vector<CpuRecord> records_;  // in CPU order
  std::optional<CoreClockResult> newest_;
  std::deque<CoreClockResult> new_;
  RecentFigures recent_;
  double spent_ = 0;
  double elapsed_ = 0;
  std::size_t probes_ = 0;
  bool hardware_counter_ = false;
  std::string hardware_counter_note_;
};

}  // namespace tarvo::coreclock
