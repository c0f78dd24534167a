#include "monitor/monitor.h"

#include <cmath>
#include <ostream>

#include "common/cycle_counter.h"
#include "monitor/exposition.h"
#include "monitor/lines.h"

namespace tarvo::monitor {

Monitor::Monitor(double period_seconds, os::HardwareSource& source, MonitorClock& clock, CpuProbe* probe)
    : period_seconds_(period_seconds), source_(source), clock_(clock), probe_(probe), watch_(source) {
  if (!watch_.FHiResAvailable) watch_.SetMode(smTickCount);
  if (probe_ == nullptr) return;
  cpus_ = probe_->Cpus();
  latest_.resize(cpus_.size());
  for (std::size_t i = 0; i < cpus_.size(); ++i) latest_[i].cpu = cpus_[i];
}

void Monitor::ProbeCpu(std::size_t index) {
  const double unix_time = clock_.UnixTime();
  const double start = clock_.Steady();
  const ProbeResult result = probe_->Probe(cpus_[index]);
  probe_seconds_total_ += clock_.Steady() - start;
  ++probe_count_;

  CpuClock& figure = latest_[index];
  figure.hz = result.hz;
  figure.spread = result.spread;
  figure.method = result.method;
  figure.method_name = result.method_name;
  figure.agreement = result.agreement;
  figure.kernel_hz = result.kernel_hz;
  figure.note = result.note;
  figure.probed_unix_time = unix_time;
}

void Monitor::Begin() {
  if (probe_ != nullptr) {
    counter_invariant_ = probe_->CounterInvariant();
    for (std::size_t i = 0; i < cpus_.size(); ++i) {
      for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        ProbeCpu(i);
        if (std::isfinite(latest_[i].hz)) break;
      }
    }
  }
  interval_start_cycles_ = source_.ReadCycles();
  watch_.Start();
}

MonitorSample Monitor::TakeSample() {
  MonitorSample sample;
  const long double seconds = watch_.Stop();
  const std::int64_t cycles = source_.ReadCycles();
  sample.unix_time = clock_.UnixTime();
  sample.interval_seconds = static_cast<double>(seconds);
  sample.counter_rate_hz =
      seconds > 0.0L
          ? static_cast<double>(static_cast<long double>(cycles - interval_start_cycles_) / seconds)
          : kNoValue;
  interval_start_cycles_ = source_.ReadCycles();
  watch_.Start();

  probes_in_last_sample_ = 0;
  if (!cpus_.empty()) {
    // A hair over the share, so that probes that fill it exactly are not lost to rounding.
    const double budget = kProbeShare * period_seconds_ * (1.0 + 1e-9);
    double spent = 0.0;
    do {
      const double before = probe_seconds_total_;
      ProbeCpu(next_cpu_);
      spent += probe_seconds_total_ - before;
      next_cpu_ = (next_cpu_ + 1) % cpus_.size();
      ++probes_in_last_sample_;
    } while (probes_in_last_sample_ < cpus_.size() &&
             spent + probe_seconds_total_ / static_cast<double>(probe_count_) <= budget);
  }
  sample.counter_invariant = counter_invariant_;
  sample.cpus = latest_;
  return sample;
}

int RunMonitor(const MonitorOptions& options, Monitor& monitor, MonitorClock& clock,
               const MetricsFile* metrics, std::ostream& lines, std::ostream& errors,
               const text::FormatSettings& settings, const std::string& program_name) {
  const auto put = [&](const std::string& line) {
    lines << line << std::flush;
    if (lines) return true;
    errors << program_name << ": cannot write to standard output\n" << std::flush;
    return false;
  };

  if (options.format == LineFormat::Csv && !put(CsvHeader(monitor.Cpus()))) return 1;
  monitor.Begin();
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
        line = CsvLine(sample, monitor.Cpus());
        break;
      case LineFormat::Json:
        line = JsonLine(sample);
        break;
    }
    if (!put(line)) return 1;
    if (metrics != nullptr) {
      try {
        metrics->Replace(ExpositionText(sample));
      } catch (const Exception& failure) {
        errors << program_name << ": " << failure.Message << "\n" << std::flush;
        return 1;
      }
    }

    deadline += options.period_seconds;
    const double now = clock.Steady();
    if (deadline <= now) deadline = now + options.period_seconds;
  }
  return 0;
}

}  // namespace tarvo::monitor
