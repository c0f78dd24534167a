// The headless monitor: one sample every period, the counter rate over the
// period and what is known of every CPU's core clock, written as lines and,
// after every sample, as a metrics file.
//
// How it probes: with the core clock's one scheduler (coreclock/scheduler.h),
// the same budget and retry rule as the window's. Before the first interval it
// probes every CPU once, so the first sample has a figure for each; after
// that, each sample probes the CPUs most in need as far as 0.1 % of one core
// allows: at one sample a second two to four CPUs, at the service's 15 s
// about fifty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/stopwatch.h"
#include "coreclock/scheduler.h"
#include "monitor/clock.h"
#include "monitor/metrics_file.h"
#include "monitor/options.h"
#include "monitor/sample.h"
#include "platform/os/hardware_source.h"
#include "platform/text/format.h"

namespace tarvo::monitor {

class Monitor {
 public:
  // `scheduler` may be null: the samples then hold the counter rate alone.
  Monitor(os::HardwareSource& source, MonitorClock& clock, coreclock::ProbeScheduler* scheduler);

  // The CPUs the samples report, ascending (known after Begin; none without a scheduler).
  std::vector<int> Cpus() const;

  // Probes every CPU and opens the first interval.
  void Begin();
  // Closes the interval (the counter rate), opens the next one, lets the
  // scheduler probe what the budget allows and returns the sample.
  MonitorSample TakeSample();

 private:
  os::HardwareSource& source_;
  MonitorClock& clock_;
  coreclock::ProbeScheduler* scheduler_;
  TStopWatch watch_;
  std::int64_t interval_start_cycles_ = 0;
  std::optional<bool> counter_invariant_;
};

// Writes text to out and flushes it. When that fails (a full disk, a closed
// standard output) it says "<program_name>: cannot write to standard output",
// with the system's reason after ": " where the failed write left one, on
// err and returns false; the command then ends with status 1.
bool DeliverOutput(std::ostream& out, std::ostream& err, const std::string& program_name,
                   const std::string& text);

// Where each sample's figures go besides the lines: the metrics file, and
// `publish`, which gets the same text after every sample (the HTTP endpoint
// serves the latest one from memory). Either may be absent.
struct MonitorOutputs {
  const MetricsFile* metrics = nullptr;
  std::function<void(const std::string&)> publish;
};

// The counter of failed writes of the metrics file, in the Prometheus text
// format, as it follows the sample's figures when a metrics file is given.
std::string WriteFailuresText(std::uint64_t failures);

// Runs the monitor until options.count samples are written or a stop is
// requested: Begin, the CSV header when the lines are CSV, then wait for the
// next moment of the schedule, take a sample, write its line to `lines`,
// replace the metrics file and publish the figures. The schedule keeps to
// multiples of the period from the start; after a delay longer than a period
// (a suspended machine) it starts again from the late sample instead of
// catching up.
//
// A metrics file that cannot be replaced (a full disk, a folder removed or
// made read-only) does not end the run: the message, after
// "<program_name>: ", goes to `errors` once, and again only when it changes;
// the next sample tries again, and the first write that succeeds after
// failures says so on `errors`. The failed writes are counted in
// tarvo_cpu_speed_metrics_file_write_failures_total (WriteFailuresText).
// Returns 0 at the count or on a stop; 1 when a line cannot be written, with
// the message on `errors`. `version` goes into the figures' build information.
int RunMonitor(const MonitorOptions& options, Monitor& monitor, MonitorClock& clock,
               const MonitorOutputs& outputs, std::ostream& lines, std::ostream& errors,
               const text::FormatSettings& settings, const std::string& program_name = "CPUSpeed",
               const std::string& version = "");

}  // namespace tarvo::monitor
