// The core clock on this machine, the estimator of release 0.99 and the
// current one side by side in one run, both against an independent reference:
//
//   reference   a thread pinned to the CPU at real-time priority (where the
//               process may have it) runs back-to-back windows of 24,576
//               cycles of dependent multiplications for about 150 ms, timed
//               with lfence; rdtsc; the median window is the clock, and the
//               windows' time against the elapsed time is the share of time
//               the CPU did the work (the rest it was away). Taken before and
//               after the probes.
//   old         64 alternating windows of the addition and the multiplication
//               chain timed by the high-resolution clock, the median of the
//               fastest quarter, a figure only when the chains agree within
//               2 %, the one that scattered less; its "spread" as its error.
//   new         the program's probe through its scheduler (the history gives
//               the uncertainty and the stall share).
//
// Each round probes every CPU with both, then at once again (back to back);
// the rounds are PERIOD_MS apart. For each: the median figure and its
// distance from the reference, the median uncertainty, the share of probes
// with a figure, how often two probes of a CPU agree within their combined
// uncertainty (back to back, and a round apart), the stall share, the
// resolution and the processor time per probe. Then the cost of continuous
// use: the scheduler at one sample a second, in the background and watching.
//
//   core_clock [ROUNDS [PERIOD_MS]]      (default 40 rounds, 500 ms)
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "coreclock/chains.h"
#include "coreclock/notation.h"
#include "coreclock/probe.h"
#include "coreclock/scheduler.h"
#include "coreclock/timebase.h"

using namespace tarvo::coreclock;

namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// --- The reference --------------------------------------------------------

struct Reference {
  double hz = 0;
  double slope_hz = 0;    // the same with the windows' fixed cost taken out (a block of short windows)
  double work_share = 0;  // windows' time over elapsed time
  bool realtime = false;
};

Reference MeasureReference(int cpu, double counter_hz) {
  Reference reference;
  std::thread worker([&] {
    PinTo(cpu);
    sched_param param{};
    param.sched_priority = 1;
    reference.realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    constexpr std::uint64_t kBlocks = 32;  // 32 x 256 x 3 = 24,576 cycles
    for (int i = 0; i < 100; ++i) MultiplicationChain(kBlocks);
    std::vector<std::uint64_t> lengths;
    lengths.reserve(30000);
    const std::uint64_t start = ReadCounterInOrder();
    std::uint64_t before = start;
    while (before - start < static_cast<std::uint64_t>(0.15 * counter_hz)) {
      MultiplicationChain(kBlocks);
      const std::uint64_t after = ReadCounterInOrder();
      lengths.push_back(after - before);
      before = after;
    }
    std::vector<std::uint64_t> sorted = lengths;
    std::sort(sorted.begin(), sorted.end());
    const double median = static_cast<double>(sorted[sorted.size() / 2]);
    reference.hz = 24576.0 / (median / counter_hz);
    reference.work_share = median * static_cast<double>(lengths.size()) / static_cast<double>(before - start);
    // Windows of 4 blocks (3,072 cycles) for 20 ms: the slope between the two
    // medians is free of what each window costs besides its chain.
    std::vector<std::uint64_t> short_lengths;
    const std::uint64_t short_start = ReadCounterInOrder();
    before = short_start;
    while (before - short_start < static_cast<std::uint64_t>(0.02 * counter_hz)) {
      MultiplicationChain(4);
      const std::uint64_t after = ReadCounterInOrder();
      short_lengths.push_back(after - before);
      before = after;
    }
    std::sort(short_lengths.begin(), short_lengths.end());
    const double short_median = static_cast<double>(short_lengths[short_lengths.size() / 2]);
    reference.slope_hz = (24576.0 - 3072.0) / ((median - short_median) / counter_hz);
  });
  worker.join();
  return reference;
}

// --- The estimator of release 0.99 ----------------------------------------

struct OldResult {
  bool figure = false;
  double hz = 0;
  double spread = 0;
  double processor_seconds = 0;
};

double BestQuarterMedian(std::vector<double> figures, double& spread) {
  std::sort(figures.begin(), figures.end(), std::greater<>());
  const std::size_t kept = std::max<std::size_t>(1, (figures.size() + 3) / 4);
  const double hz = kept % 2 == 1 ? figures[kept / 2] : (figures[kept / 2 - 1] + figures[kept / 2]) / 2;
  spread = (figures.front() - figures[kept - 1]) / hz;
  return hz;
}

OldResult OldProbe(int cpu) {
  OldResult result;
  const double cpu_before = ThreadCpuSeconds();
  cpu_set_t original;
  sched_getaffinity(0, sizeof original, &original);
  PinTo(cpu);
  tarvo::os::HardwareSource& source = tarvo::os::RealSource();
  std::int64_t frequency = 0;
  source.QueryPerformanceFrequency(frequency);
  AdditionChain(96);
  MultiplicationChain(32);
  std::int64_t reading = 0;
  for (int i = 0; i < 8; ++i) {
    const std::int64_t t0 = source.QueryPerformanceCounter();
    const std::int64_t t1 = source.QueryPerformanceCounter();
    if (i == 0 || t1 - t0 < reading) reading = t1 - t0;
  }
  std::vector<double> addition;
  std::vector<double> multiplication;
  for (int i = 0; i < 64; ++i) {
    for (const bool add : {true, false}) {
      const std::int64_t t0 = source.QueryPerformanceCounter();
      if (add) {
        AdditionChain(96);
      } else {
        MultiplicationChain(32);
      }
      const std::int64_t t1 = source.QueryPerformanceCounter();
      const double seconds = static_cast<double>(t1 - t0 - reading) / static_cast<double>(frequency);
      if (seconds > 0) (add ? addition : multiplication).push_back(24576.0 / seconds);
    }
  }
  sched_setaffinity(0, sizeof original, &original);
  double add_spread = 0;
  double mul_spread = 0;
  const double add_hz = BestQuarterMedian(addition, add_spread);
  const double mul_hz = BestQuarterMedian(multiplication, mul_spread);
  result.figure = std::fabs(mul_hz / add_hz - 1) <= kAgreementTolerance;
  const bool mul_better = mul_spread < add_spread;
  result.hz = mul_better ? mul_hz : add_hz;
  result.spread = mul_better ? mul_spread : add_spread;
  result.processor_seconds = ThreadCpuSeconds() - cpu_before;
  return result;
}

// --- Statistics -------------------------------------------------------------

struct Probe {
  bool figure = false;
  double hz = 0;
  double uncertainty = 0;
  double stall_share = 0;
  double resolution = 0;
  double processor_seconds = 0;
};

struct Tally {
  std::vector<Probe> first;   // the first probe of each round
  std::vector<Probe> second;  // the one right after it
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Coverage {
  int pairs = 0;
  int covered = 0;
  std::vector<double> differences;
};

void Compare(const Probe& a, const Probe& b, Coverage& coverage) {
  if (!a.figure || !b.figure) return;
  const double difference = std::fabs(a.hz - b.hz) / ((a.hz + b.hz) / 2);
  ++coverage.pairs;
  coverage.differences.push_back(difference);
  if (difference <= std::sqrt(a.uncertainty * a.uncertainty + b.uncertainty * b.uncertainty)) {
    ++coverage.covered;
  }
}

void Report(const char* name, int cpu, const Tally& tally, double reference_hz) {
  std::vector<double> figures;
  std::vector<double> uncertainties;
  std::vector<double> stalls;
  std::vector<double> resolutions;
  std::vector<double> costs;
  int with_figure = 0;
  int probes = 0;
  for (const std::vector<Probe>* list : {&tally.first, &tally.second}) {
    for (const Probe& probe : *list) {
      ++probes;
      costs.push_back(probe.processor_seconds);
      if (!probe.figure) continue;
      ++with_figure;
      figures.push_back(probe.hz);
      uncertainties.push_back(probe.uncertainty);
      stalls.push_back(probe.stall_share);
      resolutions.push_back(probe.resolution);
    }
  }
  Coverage back_to_back;
  Coverage round_apart;
  for (std::size_t i = 0; i < tally.first.size(); ++i) {
    Compare(tally.first[i], tally.second[i], back_to_back);
    if (i + 1 < tally.first.size()) Compare(tally.second[i], tally.first[i + 1], round_apart);
  }
  const double median = Percentile(figures, 0.5);
  std::printf(
      "%-4s %3d %9.1f %+7.2f%% %7.3f%% %5.1f%% %6.1f%% (%3d) %6.1f%% (%3d) %7.3f%% %7.3f%% %6.2f%% %8.4f%% "
      "%7.0f\n",
      name, cpu, median / 1e6, (median / reference_hz - 1) * 100, Percentile(uncertainties, 0.5) * 100,
      100.0 * with_figure / std::max(1, probes),
      100.0 * back_to_back.covered / std::max(1, back_to_back.pairs), back_to_back.pairs,
      100.0 * round_apart.covered / std::max(1, round_apart.pairs), round_apart.pairs,
      Percentile(back_to_back.differences, 0.5) * 100, Percentile(round_apart.differences, 0.5) * 100,
      Percentile(stalls, 0.5) * 100, Percentile(resolutions, 0.5) * 100, Percentile(costs, 0.5) * 1e6);
}

Probe FromResult(const CoreClockResult& result) {
  Probe probe;
  probe.figure = result.hz.has_value();
  probe.hz = result.hz.value_or(0);
  probe.uncertainty = result.uncertainty;
  probe.stall_share = result.stall_share;
  probe.resolution = result.timing.resolution;
  probe.processor_seconds = result.probe_processor_seconds;
  return probe;
}

Probe FromOld(const OldResult& result) {
  Probe probe;
  probe.figure = result.figure;
  probe.hz = result.hz;
  probe.uncertainty = result.spread;
  probe.processor_seconds = result.processor_seconds;
  return probe;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 40;
  const int period_ms = argc > 2 ? std::max(0, std::atoi(argv[2])) : 500;
  const std::vector<int> cpus = RealMachine().GetAffinity();

  CounterRate rate(tarvo::os::RealSource(), ReadCounterInOrder);
  rate.Mark();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  rate.Mark();
  const double counter_hz = rate.Hz();
  std::printf(
      "Counter rate: %.4f MHz (pairs 250 ms apart, error at most %.2f ppm); timebase of the probes: %s\n",
      counter_hz / 1e6, rate.RelativeError() * 1e6, RealTimebase().Name().c_str());

  std::map<int, Reference> before;
  for (const int cpu : cpus) before[cpu] = MeasureReference(cpu, counter_hz);

  ProbeScheduler scheduler;
  std::map<int, Tally> old_tally;
  std::map<int, Tally> new_tally;
  for (int round = 0; round < rounds; ++round) {
    for (const int cpu : cpus) old_tally[cpu].first.push_back(FromOld(OldProbe(cpu)));
    for (const CoreClockResult& r : scheduler.ProbeAll()) new_tally[r.cpu].first.push_back(FromResult(r));
    for (const int cpu : cpus) old_tally[cpu].second.push_back(FromOld(OldProbe(cpu)));
    for (const CoreClockResult& r : scheduler.ProbeAll()) new_tally[r.cpu].second.push_back(FromResult(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
  }

  std::map<int, Reference> after;
  for (const int cpu : cpus) after[cpu] = MeasureReference(cpu, counter_hz);

  // The reference and both estimators interleaved, CPU by CPU, so that each
  // comparison meets the same clock.
  const int paired_rounds = std::max(5, rounds / 4);
  std::map<int, std::vector<double>> old_vs_reference;
  std::map<int, std::vector<double>> new_vs_reference;
  std::map<int, std::vector<double>> new_stall_vs_reference;
  std::map<int, std::vector<double>> new_vs_slope;
  std::map<int, std::vector<double>> reference_fixed_cost;
  for (int round = 0; round < paired_rounds; ++round) {
    for (const int cpu : cpus) {
      const OldResult old_result = OldProbe(cpu);
      const CoreClockResult new_result = scheduler.ProbeAll()[static_cast<std::size_t>(cpu)];
      const Reference reference = MeasureReference(cpu, counter_hz);
      if (old_result.figure) old_vs_reference[cpu].push_back(old_result.hz / reference.hz - 1);
      reference_fixed_cost[cpu].push_back(reference.slope_hz / reference.hz - 1);
      if (new_result.hz) {
        new_vs_reference[cpu].push_back(*new_result.hz / reference.hz - 1);
        new_vs_slope[cpu].push_back(*new_result.hz / reference.slope_hz - 1);
        new_stall_vs_reference[cpu].push_back(new_result.stall_share - (1 - reference.work_share));
      }
    }
  }

  std::printf("\nReference (median window of 24,576 multiplication cycles, 150 ms; %s):\n",
              before.begin()->second.realtime ? "real-time priority" : "normal priority");
  for (const int cpu : cpus) {
    std::printf("  CPU %d: before %.1f MHz (work %.1f %% of the time), after %.1f MHz (work %.1f %%)\n", cpu,
                before[cpu].hz / 1e6, before[cpu].work_share * 100, after[cpu].hz / 1e6,
                after[cpu].work_share * 100);
  }

  std::printf("\n%d rounds %d ms apart, two probes back to back per round and CPU:\n", rounds, period_ms);
  std::printf("%-4s %3s %9s %8s %8s %6s %13s %13s %8s %8s %7s %9s %7s\n", "est.", "cpu", "MHz", "vs ref",
              "uncert.", "figure", "cover b2b", "cover round", "|d| b2b", "|d| rnd", "stalls", "resol.",
              "cpu us");
  for (const int cpu : cpus) {
    const double reference_hz = (before[cpu].hz + after[cpu].hz) / 2;
    Report("old", cpu, old_tally[cpu], reference_hz);
    Report("new", cpu, new_tally[cpu], reference_hz);
  }

  std::printf("\nInterleaved with the reference (%d rounds, each: old, new, reference on one CPU):\n",
              paired_rounds);
  for (const int cpu : cpus) {
    std::printf(
        "  CPU %d: old - reference median %+.2f %% (|d| p90 %.2f %%), new - reference median %+.2f %% (|d| "
        "p90 %.2f %%); new stall share - reference's median %+.2f points\n",
        cpu, Percentile(old_vs_reference[cpu], 0.5) * 100,
        [&] {
          std::vector<double> a;
          for (double d : old_vs_reference[cpu]) a.push_back(std::fabs(d));
          return Percentile(a, 0.9);
        }() *
            100,
        Percentile(new_vs_reference[cpu], 0.5) * 100,
        [&] {
          std::vector<double> a;
          for (double d : new_vs_reference[cpu]) a.push_back(std::fabs(d));
          return Percentile(a, 0.9);
        }() *
            100,
        Percentile(new_stall_vs_reference[cpu], 0.5) * 100);
    std::printf(
        "         the reference's own fixed cost: its slope reads %+.2f %% above its median window; new - "
        "the slope median %+.2f %%\n",
        Percentile(reference_fixed_cost[cpu], 0.5) * 100, Percentile(new_vs_slope[cpu], 0.5) * 100);
  }

  std::printf("\nContinuous use: the scheduler at one sample a second (its thread's processor time):\n");
  for (const ProbeRate probe_rate : {ProbeRate::Background, ProbeRate::Watching}) {
    ScheduleSettings settings;
    settings.thread_of_its_own = true;  // as the window's feed: this thread only samples
    ProbeScheduler continuous(CoreClockServices{}, settings);
    continuous.SetRate(probe_rate);
    const int samples = 30;
    const double cpu_before = ThreadCpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    std::size_t probed = 0;
    for (int sample = 0; sample < samples; ++sample) {
      probed += continuous.Sample().size();
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const double used = ThreadCpuSeconds() - cpu_before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    std::printf(
        "  %-10s %zu probes in %d samples (%.1f a sample), %.2f ms processor time in %.1f s = %.3f %% of one "
        "core (%.2f ms of it counted by the budget)\n",
        probe_rate == ProbeRate::Background ? "background" : "watching", probed, samples,
        static_cast<double>(probed) / samples, used * 1e3, wall, used / wall * 100,
        continuous.SpentSeconds() * 1e3);
  }
  return 0;
}
