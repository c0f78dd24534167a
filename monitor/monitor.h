// The headless monitor: one sample every period, the counter rate over the
// period and the latest core clock of every CPU, written as lines and, after
// every sample, as a metrics file.
//
// How it probes. A probe keeps one CPU busy for a few milliseconds, so probing
// every CPU at every sample would cost (CPUs x probe) of processor time per
// period: 64 ms a second on a 16-CPU machine at 4 ms a probe, 6 % of a core.
// In continuous use the monitor spends at most kProbeShare of one core on it:
// at each sample it probes the CPUs in turn, as many as fit into
// kProbeShare x period at the mean cost measured so far (at least one), and
// reports every CPU's latest figure with the time it was taken. At one sample a
// second that is one CPU per sample; at the service's 15 s period a 3 ms probe
// allows 25 CPUs per sample, so most machines get every figure fresh at every
// sample. Before the first interval it probes every CPU (a one-off cost, with
// up to kStartAttempts tries for a CPU whose probe gives no figure, as a
// disturbance usually causes that), so the first sample already has a figure
// for each.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/stopwatch.h"
#include "monitor/clock.h"
#include "monitor/metrics_file.h"
#include "monitor/options.h"
#include "monitor/probe.h"
#include "monitor/sample.h"
#include "platform/os/hardware_source.h"
#include "platform/text/format.h"

namespace tarvo::monitor {

// The share of one core that core-clock probing may take in continuous use.
inline constexpr double kProbeShare = 0.005;
// Probes of one CPU at the start, at most, until one gives a figure.
inline constexpr int kStartAttempts = 3;

class Monitor {
 public:
  // `probe` may be null: the samples then hold the counter rate alone.
  Monitor(double period_seconds, os::HardwareSource& source, MonitorClock& clock, CpuProbe* probe);

  // The CPUs the samples report, ascending (none without a probe).
  const std::vector<int>& Cpus() const { return cpus_; }

  // Probes every CPU and opens the first interval.
  void Begin();
  // Closes the interval (the counter rate), opens the next one, probes the
  // next CPUs in turn within the budget and returns the sample.
  MonitorSample TakeSample();

  // How many CPUs the last TakeSample probed.
  std::size_t ProbesInLastSample() const { return probes_in_last_sample_; }

 private:
  void ProbeCpu(std::size_t index);

  double period_seconds_;
  os::HardwareSource& source_;
  MonitorClock& clock_;
  CpuProbe* probe_;
  TStopWatch watch_;
  std::int64_t interval_start_cycles_ = 0;
  std::vector<int> cpus_;
  std::vector<CpuClock> latest_;
  std::optional<bool> counter_invariant_;
  std::size_t next_cpu_ = 0;
  double probe_seconds_total_ = 0.0;
  std::size_t probe_count_ = 0;
  std::size_t probes_in_last_sample_ = 0;
};

// Runs the monitor until options.count samples are written or a stop is
// requested: Begin, then wait for the next moment of the schedule, take a
// sample, write its line to `lines` (CSV: the header first) and replace the
// metrics file (when given). The schedule keeps to multiples of the period
// from the start; after a delay longer than a period (a suspended machine) it
// starts again from the late sample instead of catching up. Returns 0 at the
// count or on a stop; 1 when a line or the metrics file cannot be written, with
// the message, after "<program_name>: ", on `errors`.
int RunMonitor(const MonitorOptions& options, Monitor& monitor, MonitorClock& clock,
               const MetricsFile* metrics, std::ostream& lines, std::ostream& errors,
               const text::FormatSettings& settings, const std::string& program_name = "CPUSpeed");

}  // namespace tarvo::monitor
