// The core clock on this machine, side by side in one run:
//
//   1. For every CPU this process may run on, several probes with the
//      program's settings: the addition-chain figure, the multiplication-chain
//      figure, their ratio, the spread, the probe's cost in microseconds, the
//      hardware counter's figure where the kernel offers one, and the ratio of
//      the core clock to the counter rate (the counter calibrated by the
//      stopwatch over one second).
//   2. The probe's candidate settings against each other on the same CPUs in
//      turn: how far the chains stay apart, how often they disagree by more
//      than 2 %, the spread and the cost.
//   3. The cost of continuous use: the sampler run for real at one and at ten
//      samples a second, its thread's processor time against the wall time.
//
//   core_clock [ROUNDS]      (default 5 rounds)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/stopwatch.h"
#include "coreclock/probe.h"
#include "coreclock/sampler.h"

using namespace tarvo::coreclock;

namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Candidate {
  const char* name;
  ProbeSettings settings;
};

ProbeSettings Make(int windows, std::uint64_t multiplication_blocks, double best_fraction) {
  ProbeSettings settings;
  settings.windows = windows;
  settings.multiplication_blocks = multiplication_blocks;
  settings.addition_blocks = 3 * multiplication_blocks;
  settings.best_fraction = best_fraction;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Machine& machine = RealMachine();
  const std::vector<int> cpus = machine.GetAffinity();

  tarvo::TStopWatch watch;
  watch.SetCalibrationTime(1000);
  const double counter_hz = static_cast<double>(watch.GetTscFrequency(true));
  std::printf("Counter rate (stopwatch, 1000 ms): %.1f MHz\n", counter_hz / 1e6);
  const CounterInvariance invariance = ReadCounterInvariance(tarvo::os::RealSource());
  std::printf("Invariant counter (CPUID 0x80000007 EDX bit 8): %s\n", !invariance.known      ? "unknown"
                                                                      : invariance.invariant ? "yes"
                                                                                             : "no");

  // 1. The program's settings.
  CoreClockProbe probe;
  std::printf("\n1. Probes with the program's settings (%d windows of %llu cycles per chain, best %.0f %%)\n",
              probe.Settings().windows,
              static_cast<unsigned long long>(probe.Settings().multiplication_blocks * kChainBlockLength * 3),
              probe.Settings().best_fraction * 100);
  std::printf("%4s %5s %10s %10s %8s %8s %9s %10s %8s %s\n", "cpu", "round", "add MHz", "mul MHz", "mul/add",
              "spread", "probe us", "hw MHz", "core/ctr", "figure");
  std::vector<double> costs;
  std::vector<double> cpu_costs;
  std::vector<double> figures;
  for (const int cpu : cpus) {
    for (int round = 0; round < rounds; ++round) {
      const double cpu_before = ThreadCpuSeconds();
      const CoreClockResult r = probe.ProbeCpu(cpu);
      cpu_costs.push_back(ThreadCpuSeconds() - cpu_before);
      costs.push_back(r.probe_seconds);
      char hardware[32] = "-";
      if (r.hardware) std::snprintf(hardware, sizeof hardware, "%.1f", r.hardware->hz / 1e6);
      char ratio[32] = "-";
      if (r.hz) {
        figures.push_back(*r.hz);
        std::snprintf(ratio, sizeof ratio, "%.4f", *r.hz / counter_hz);
      }
      std::printf("%4d %5d %10.1f %10.1f %8.4f %7.2f%% %9.0f %10s %8s %s\n", cpu, round, r.addition.hz / 1e6,
                  r.multiplication.hz / 1e6, r.chain_ratio, r.spread * 100, r.probe_seconds * 1e6, hardware,
                  ratio, r.hz ? MethodName(r.method).c_str() : "withheld: the chains disagree");
    }
  }
  if (!probe.HardwareCounterAvailable()) {
    std::printf("Hardware counter: none (%s)\n", probe.HardwareCounterNote().c_str());
  }
  std::printf(
      "Median: core clock %.1f MHz, core clock / counter rate %.4f, probe %.0f us wall, %.0f us processor\n",
      Median(figures) / 1e6, Median(figures) / counter_hz, Median(costs) * 1e6, Median(cpu_costs) * 1e6);

  // 2. Candidate settings, interleaved so that each meets the same conditions.
  const std::vector<Candidate> candidates = {
      {"8 x 196,608 cycles, best 1/2", Make(8, 256, 0.5)},
      {"32 x 49,152 cycles, best 1/2", Make(32, 64, 0.5)},
      {"32 x 49,152 cycles, best 1/4", Make(32, 64, 0.25)},
      {"64 x 24,576 cycles, best 1/4", Make(64, 32, 0.25)},
      {"16 x 196,608 cycles, best 1/4", Make(16, 256, 0.25)},
  };
  std::vector<std::vector<double>> distance(candidates.size());
  std::vector<std::vector<double>> spread(candidates.size());
  std::vector<std::vector<double>> cost(candidates.size());
  std::vector<std::vector<double>> hz(candidates.size());
  std::vector<int> disagreements(candidates.size(), 0);
  const int candidate_rounds = rounds * 4;
  for (int round = 0; round < candidate_rounds; ++round) {
    for (const int cpu : cpus) {
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        CoreClockProbe candidate_probe(CoreClockServices{}, candidates[c].settings);
        const CoreClockResult r = candidate_probe.ProbeCpu(cpu);
        distance[c].push_back(std::fabs(r.chain_ratio - 1));
        spread[c].push_back(std::max(r.addition.spread, r.multiplication.spread));
        cost[c].push_back(r.probe_seconds);
        hz[c].push_back(r.multiplication.hz);
        if (!r.agreement) ++disagreements[c];
      }
    }
  }
  std::printf("\n2. Candidate settings, %d probes each, interleaved\n",
              candidate_rounds * static_cast<int>(cpus.size()));
  std::printf("%-31s %12s %12s %12s %10s %10s\n", "settings", "|mul/add-1|", "disagree>2%", "max spread",
              "probe us", "mul MHz");
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    std::printf("%-31s %11.3f%% %12d %11.2f%% %10.0f %10.1f\n", candidates[c].name, Median(distance[c]) * 100,
                disagreements[c], Median(spread[c]) * 100, Median(cost[c]) * 1e6, Median(hz[c]) / 1e6);
  }

  // 3. Continuous use: the sampler for real, at one and at ten samples a second.
  std::printf("\n3. Continuous use (the sampler's own thread: processor time against wall time)\n");
  for (const int per_second : {1, 10}) {
    CoreClockSampler sampler;
    const int samples = per_second == 1 ? 10 : 200;
    const double cpu_before = ThreadCpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    int probed = 0;
    for (int sample = 0; sample < samples; ++sample) {
      if (sampler.Sample()) ++probed;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000 / per_second));
    }
    const double cpu_used = ThreadCpuSeconds() - cpu_before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    std::printf(
        "%2d sample(s)/s for %.1f s: %d of %d samples probed, %.2f ms processor time = %.3f %% of one core "
        "(budget 0.5 %%)\n",
        per_second, wall, probed, samples, cpu_used * 1e3, cpu_used / wall * 100);
  }
  std::printf(
      "One probe: %.0f us of processor time (median); at one sample a second, one CPU per sample whatever "
      "the number of CPUs, that is %.3f %% of one core\n",
      Median(cpu_costs) * 1e6, Median(cpu_costs) * 100);
  return 0;
}
