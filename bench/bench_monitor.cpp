// The monitor's own cost: processor time per sample with and without the
// core-clock probes, side by side in one run, and what that is as a share of
// one core at the sample's period. The wait between samples is left out: the
// steady clock moves on by the period at each sample without waiting, so the
// probes' budget fills as at that period. Everything else of a sample is in:
// the counter rate, the probes within the budget, the text line, the
// exposition text and the atomic replacement of the metrics file.
#include <benchmark/benchmark.h>
#include <time.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "coreclock/scheduler.h"
#include "monitor/clock.h"
#include "monitor/exposition.h"
#include "monitor/lines.h"
#include "monitor/metrics_file.h"
#include "monitor/monitor.h"
#include "platform/os/hardware_source.h"
#include "platform/text/format.h"

namespace {

using namespace tarvo;

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A steady clock that the benchmark moves on by a period at each sample.
class NoWaitClock : public monitor::MonitorClock {
 public:
  double UnixTime() override { return Seconds(CLOCK_REALTIME); }
  double Steady() override { return steady; }
  bool WaitUntil(double) override { return true; }
  double steady = 0;
};

std::string MetricsPath() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bench-monitor-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return (folder / "tarvo_cpu_speed.prom").string();
}

// state.range(0): the period in milliseconds; state.range(1): 1 with the core-clock probe.
void BM_MonitorSample(benchmark::State& state) {
  const double period = static_cast<double>(state.range(0)) / 1000.0;
  const bool with_probe = state.range(1) != 0;
  NoWaitClock clock;
  coreclock::CoreClockServices services;
  services.steady = [&clock] { return clock.steady; };
  coreclock::ProbeScheduler scheduler(services);
  monitor::Monitor sampler(os::RealSource(), clock, with_probe ? &scheduler : nullptr);
  const monitor::MetricsFile metrics(MetricsPath());
  const text::FormatSettings settings = text::FormatSettings::Default();
  sampler.Begin();  // the one-off start probes are not part of a sample

  std::size_t probes = 0;
  const double cpu_start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    clock.steady += period;
    const monitor::MonitorSample sample = sampler.TakeSample();
    probes += sample.probed;
    const std::string line = monitor::TextLine(sample, settings);
    metrics.Replace(monitor::ExpositionText(sample, "bench"));
    benchmark::DoNotOptimize(line.data());
  }
  const double cpu_per_sample =
      (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start) / static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_sample"] = cpu_per_sample * 1000.0;
  state.counters["probes_per_sample"] = static_cast<double>(probes) / static_cast<double>(state.iterations());
  state.counters["core_share_pct"] = cpu_per_sample / period * 100.0;
  std::filesystem::remove_all(std::filesystem::path(metrics.Path()).parent_path());
}

BENCHMARK(BM_MonitorSample)
    ->ArgNames({"period_ms", "probe"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({15000, 0})
    ->Args({15000, 1})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
