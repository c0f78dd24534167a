/*
 * Runs the headless monitor: RunMonitor waits for each moment of the schedule, has Monitor close a
 * counter interval and gather the figures, then hands the sample to the output line, the metrics
 * file and the publish callback, in that order. Begin has to come before the first TakeSample,
 * since it sets the interval start that each TakeSample reads and sets anew. A line that cannot be
 * written ends the run, while a failed metrics file is counted and tried again.
 */
#include "monitor/monitor.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>

#include "common/counter_interval.h"
#include "monitor/exposition.h"
#include "monitor/lines.h"

namespace tarvo::monitor {

bool DeliverOutput(std::ostream& out, std::ostream& err, const std::string& program_name,
                   const std::string& text) {
  // The stream keeps no reason of its own; the write under it leaves one in
  // errno, so errno is cleared first to tell a reason from an old value.
  errno = 0;
  out << text << std::flush;
  if (out) return true;
  // Kept before anything goes to err, as that write may change errno. A stream that had already
  // failed writes nothing, so errno stays 0 and the message gives no reason.
  const int reason = errno;
  err << program_name << ": cannot write to standard output";
  if (reason != 0) err << ": " << std::strerror(reason);
  err << "\n" << std::flush;
  return false;
}

Monitor::Monitor(os::HardwareSource& source, MonitorClock& clock, coreclock::ProbeScheduler* scheduler)
    : source_(source), clock_(clock), scheduler_(scheduler), watch_(source) {
  if (!watch_.FHiResAvailable) watch_.SetMode(smTickCount);
}

std::vector<int> Monitor::Cpus() const {
  std::vector<int> cpus;
  if (scheduler_ == nullptr) return cpus;
  for (const coreclock::CpuRecord& record : scheduler_->Records()) cpus.push_back(record.cpu);
  return cpus;
}

void Monitor::Begin() {
  if (scheduler_ != nullptr) {
    const coreclock::CounterInvariance invariance = coreclock::ReadCounterInvariance(source_);
    // Stays empty when the invariance is not known, which keeps "unknown" apart from "not
    // invariant".
    if (invariance.known) counter_invariant_ = invariance.invariant;
    scheduler_->ProbeAll();
  }
  // Opened after ProbeAll, so that the first probes do not lengthen the first interval.
  StartCounterInterval(source_, watch_, interval_start_cycles_);
}

MonitorSample Monitor::TakeSample() {
  MonitorSample sample;
  std::int64_t end_cycles = 0;
  const CounterSpan span = StopCounterInterval(source_, watch_, interval_start_cycles_, end_cycles);
  sample.unix_time = clock_.UnixTime();
  sample.interval_seconds = static_cast<double>(span.seconds);
  // 4,191,868,246 cycles over 2.0 s give 2,095,934,123 Hz; an interval of no length skips the
  // division.
  if (span.seconds > 0.0L) {
    sample.counter_rate_hz = static_cast<double>(static_cast<long double>(span.cycles) / span.seconds);
  }
  // The next interval opens before the scheduler probes, so the time spent probing belongs to it
  // and no long gap is left between intervals.
  StartCounterInterval(source_, watch_, interval_start_cycles_);

  sample.counter_invariant = counter_invariant_;
  if (scheduler_ != nullptr) {
    // Sample comes before Records, so that the copied records include the probes just made.
    sample.probed = scheduler_->Sample().size();
    sample.cpus = scheduler_->Records();
  }
  return sample;
}

std::string WriteFailuresText(std::uint64_t failures) {
  return "# HELP tarvo_cpu_speed_metrics_file_write_failures_total Writes of the metrics file that failed "
         "since the monitor started.\n"
         "# TYPE tarvo_cpu_speed_metrics_file_write_failures_total counter\n"
         "tarvo_cpu_speed_metrics_file_write_failures_total " +
         std::to_string(failures) + "\n";
}

int RunMonitor(const MonitorOptions& options, Monitor& monitor, MonitorClock& clock,
               const MonitorOutputs& outputs, std::ostream& lines, std::ostream& errors,
               const text::FormatSettings& settings, const std::string& program_name,
               const std::string& version) {
  const auto put = [&](const std::string& line) { return DeliverOutput(lines, errors, program_name, line); };

  monitor.Begin();
  // Taken once, so that the CSV header and every row share the same columns.
  const std::vector<int> cpus = monitor.Cpus();
  if (options.format == LineFormat::Csv && !put(CsvHeader(cpus))) return 1;
  std::uint64_t failures = 0;           // failed writes of the metrics file since the start
  std::uint64_t failures_in_a_row = 0;  // since the last write that succeeded
  std::string last_failure;             // the message of the last one, said once
  double deadline = clock.Steady() + options.period_seconds;
  for (std::uint64_t taken = 0; !options.count || taken < *options.count;) {
    if (!clock.WaitUntil(deadline)) break;
    const MonitorSample sample = monitor.TakeSample();
    ++taken;

    std::string line;
    switch (options.format) {
      case LineFormat::Text:
        line = TextLine(sample, settings);
        break;
      case LineFormat::Csv:
        line = CsvLine(sample, cpus);
        break;
      case LineFormat::Json:
        line = JsonLine(sample);
        break;
    }
    if (!put(line)) return 1;
    std::string figures = ExpositionText(sample, version);
    if (outputs.metrics != nullptr) {
      // This write's own outcome is not known yet, so the file holds the failures before it: if
      // the third write fails after two others, its text said 2 and the published text says 3.
      figures += WriteFailuresText(failures);
      try {
        outputs.metrics->Replace(figures);
        if (failures_in_a_row > 0) {
          errors << program_name << ": the metrics file '" << outputs.metrics->Path()
                 << "' is written again, after " << failures_in_a_row << " failed "
                 << (failures_in_a_row == 1 ? "write" : "writes") << "\n"
                 << std::flush;
        }
        failures_in_a_row = 0;
        // Forgetting the message lets the same failure be reported again if it returns after a
        // success.
        last_failure.clear();
      } catch (const Exception& failure) {
        ++failures;
        ++failures_in_a_row;
        if (failure.Message != last_failure) {
          errors << program_name << ": " << failure.Message << "; trying again every period\n" << std::flush;
          last_failure = failure.Message;
        }
        // What is served counts this failure too.
        figures = ExpositionText(sample, version) + WriteFailuresText(failures);
      }
    }
    if (outputs.publish) outputs.publish(figures);

    // With a period of 1 s and a deadline of 10.0, work done by 10.3 leaves the next deadline at
    // 11.0, so small delays do not add up. Work done at 14.2 has passed 11.0, and the next one
    // becomes 15.2.
    deadline += options.period_seconds;
    const double now = clock.Steady();
    if (deadline <= now) deadline = now + options.period_seconds;
  }
  return 0;
}

}  // namespace tarvo::monitor
