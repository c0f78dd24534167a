// The core clock's two quantities against a reference of another construction.
//
//   probe       the program's probe on the pinned thread (CoreClockProbe::
//               ProbeHere: windows of 24,576 and 3,072 cycles of dependent
//               multiplications timed by the invariant counter, the slope
//               between the lengths), with its stated uncertainty.
//   reference   the same kind of chain in windows four times as long (98,304
//               and 12,288 cycles), timed by the kernel's CLOCK_MONOTONIC_RAW
//               in nanoseconds instead of the counter, a figure per pair of a
//               long and a short window and their median; its uncertainty is
//               Student's t times the pairs' standard error (a different
//               timebase, window length and estimator from the probe's).
//
// First, precision: on one pinned thread per CPU, pairs of a probe and a
// reference at lags from back to back (well under 1 ms between their middles)
// to 100 ms, the thread asleep in between. Per CPU and lag: the bias (median of
// probe / reference - 1), how many pairs lie within their combined stated
// uncertainty (sqrt(u_probe^2 + u_reference^2); at lags under 1 ms this is the
// honesty of the stated "±": target at least 90 %), and the median and 90th
// percentile of the difference, which grows with the lag as the clock moves.
//
// Then, movement: for SECONDS on each CPU in turn, a probe every second (the
// monitor's rate) and between them a dense run of references (one every 10 ms).
// The program's movement over its probes (its 10th to 90th percentile, as the
// monitor and the window compute it) against the references of the same time:
// the share of references inside that range (70 to 90 % is the target; 80 %
// for a range that is right), and the references' own 10th and 90th percentile.
//
//   core_clock_reference [PAIRS_PER_LAG [SECONDS]]   (default 40 pairs, 60 s)
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "coreclock/chains.h"
#include "coreclock/estimator.h"
#include "coreclock/movement.h"
#include "coreclock/probe.h"

using namespace tarvo::coreclock;

namespace {

void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

double RawNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double UnixNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SleepSeconds(double seconds) {
  if (seconds <= 0) return;
  timespec wait{};
  wait.tv_sec = static_cast<time_t>(seconds);
  wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
  nanosleep(&wait, nullptr);
}

struct Figure {
  double hz = 0;
  double uncertainty = 0;  // relative 95 % half-width
};

// The reference: `pairs` pairs of a long and a short window, timed by the raw
// monotonic clock; each pair's slope is a figure, their median the figure.
Figure Reference(int pairs) {
  constexpr std::uint64_t kLongBlocks = 128;
  constexpr std::uint64_t kShortBlocks = 16;
  const double cycles = static_cast<double>((kLongBlocks - kShortBlocks) * kChainBlockLength * 3);
  MultiplicationChain(kLongBlocks);  // warm up
  std::vector<double> slopes;
  for (int i = 0; i < pairs; ++i) {
    const double t0 = RawNanoseconds();
    MultiplicationChain(kLongBlocks);
    const double t1 = RawNanoseconds();
    MultiplicationChain(kShortBlocks);
    const double t2 = RawNanoseconds();
    const double ns = (t1 - t0) - (t2 - t1);
    if (ns > 0) slopes.push_back(cycles / ns * 1e9);
  }
  Figure figure;
  if (slopes.size() < 4) return figure;
  // A pair that a disturbance stretched lies far out on one side (a stretched
  // long window reads slow, a stretched short one fast): the median and the
  // median absolute deviation are robust to a few of them.
  figure.hz = Quantile(slopes, 0.5);
  std::vector<double> deviations;
  for (const double slope : slopes) deviations.push_back(std::fabs(slope - figure.hz));
  const double sigma = 1.4826 * Quantile(deviations, 0.5);
  const double n = static_cast<double>(slopes.size());
  // The median's standard error is about 1.2533 times the mean's; and, as the
  // probe does, half the difference between the two halves' medians joins it,
  // for a clock that changed while the reference ran.
  const auto half = static_cast<std::ptrdiff_t>(slopes.size() / 2);
  const double first = Quantile(std::vector<double>(slopes.begin(), slopes.begin() + half), 0.5);
  const double second = Quantile(std::vector<double>(slopes.begin() + half, slopes.end()), 0.5);
  const double statistical = StudentT975(n - 1) * 1.2533 * sigma / std::sqrt(n);
  const double change = kNormal975 * (second - first) / 2.0;
  figure.uncertainty = std::hypot(statistical, change) / figure.hz;
  return figure;
}

struct LagStats {
  std::vector<double> differences;  // probe / reference - 1
  int within = 0;
  int pairs = 0;
  std::vector<double> probe_uncertainty;
  std::vector<double> reference_uncertainty;
};

void PrecisionOnCpu(int cpu, int pairs_per_lag) {
  const double lags[] = {0, 0.001, 0.003, 0.01, 0.03, 0.1};
  std::vector<LagStats> stats(std::size(lags));
  LagStats self_probe;
  LagStats self_reference;
  std::thread worker([&] {
    PinTo(cpu);
    CoreClockProbe probe;
    probe.ProbeHere(cpu);  // the timebase's rate and step
    for (int round = 0; round < pairs_per_lag; ++round) {
      for (std::size_t l = 0; l < std::size(lags); ++l) {
        // Alternate the order, so that neither stands always first.
        CoreClockResult result;
        Figure reference;
        if (round % 2 == 0) {
          result = probe.ProbeHere(cpu);
          SleepSeconds(lags[l]);
          reference = Reference(16);
        } else {
          reference = Reference(16);
          SleepSeconds(lags[l]);
          result = probe.ProbeHere(cpu);
        }
        if (!result.hz || !(reference.hz > 0)) continue;
        LagStats& s = stats[l];
        const double difference = *result.hz / reference.hz - 1.0;
        s.differences.push_back(difference);
        ++s.pairs;
        const double combined = std::sqrt(result.uncertainty * result.uncertainty +
                                          reference.uncertainty * reference.uncertainty);
        if (std::fabs(difference) <= combined) ++s.within;
        s.probe_uncertainty.push_back(result.uncertainty);
        s.reference_uncertainty.push_back(reference.uncertainty);
        SleepSeconds(0.02);
      }
      // Each construction against itself, back to back: how honest each
      // one's stated uncertainty is about its own repeatability.
      const CoreClockResult first = probe.ProbeHere(cpu);
      const CoreClockResult second = probe.ProbeHere(cpu);
      if (first.hz && second.hz) {
        const double d = *second.hz / *first.hz - 1.0;
        self_probe.differences.push_back(d);
        ++self_probe.pairs;
        if (std::fabs(d) <= std::hypot(first.uncertainty, second.uncertainty)) ++self_probe.within;
        self_probe.probe_uncertainty.push_back(first.uncertainty);
        self_probe.reference_uncertainty.push_back(second.uncertainty);
      }
      const Figure one = Reference(16);
      const Figure two = Reference(16);
      if (one.hz > 0 && two.hz > 0) {
        const double d = two.hz / one.hz - 1.0;
        self_reference.differences.push_back(d);
        ++self_reference.pairs;
        if (std::fabs(d) <= std::hypot(one.uncertainty, two.uncertainty)) ++self_reference.within;
        self_reference.probe_uncertainty.push_back(one.uncertainty);
        self_reference.reference_uncertainty.push_back(two.uncertainty);
      }
      SleepSeconds(0.02);
    }
  });
  worker.join();
  std::printf("CPU %d: probe against the reference (raw monotonic clock, 4x longer windows)\n", cpu);
  std::printf("  %-10s %6s %9s %10s %10s %10s %11s %11s\n", "lag", "pairs", "bias", "within", "median|d|",
              "p90 |d|", "median u_p", "median u_r");
  const auto row = [](const char* name, LagStats& s) {
    if (s.pairs == 0) return;
    std::vector<double> magnitude;
    for (const double d : s.differences) magnitude.push_back(std::fabs(d));
    std::printf("  %-10s %6d %+8.3f%% %9.1f%% %9.3f%% %9.3f%% %10.3f%% %10.3f%%\n", name, s.pairs,
                Quantile(s.differences, 0.5) * 100, 100.0 * s.within / s.pairs,
                Quantile(magnitude, 0.5) * 100, Quantile(magnitude, 0.9) * 100,
                Quantile(s.probe_uncertainty, 0.5) * 100, Quantile(s.reference_uncertainty, 0.5) * 100);
  };
  for (std::size_t l = 0; l < std::size(lags); ++l) {
    LagStats& s = stats[l];
    if (s.pairs == 0) continue;
    std::vector<double> magnitude;
    for (const double d : s.differences) magnitude.push_back(std::fabs(d));
    char lag[32];
    if (lags[l] == 0) {
      std::snprintf(lag, sizeof lag, "<1 ms");
    } else {
      std::snprintf(lag, sizeof lag, "%g ms", lags[l] * 1000);
    }
    std::printf("  %-10s %6d %+8.3f%% %9.1f%% %9.3f%% %9.3f%% %10.3f%% %10.3f%%\n", lag, s.pairs,
                Quantile(s.differences, 0.5) * 100, 100.0 * s.within / s.pairs,
                Quantile(magnitude, 0.5) * 100, Quantile(magnitude, 0.9) * 100,
                Quantile(s.probe_uncertainty, 0.5) * 100, Quantile(s.reference_uncertainty, 0.5) * 100);
  }
  std::printf("  each against itself, back to back (u_p and u_r: the first's and the second's):\n");
  row("probe", self_probe);
  row("reference", self_reference);
}

void MovementOnCpu(int cpu, double seconds) {
  std::vector<TimedFigure> probes;
  std::vector<double> references;
  std::thread worker([&] {
    PinTo(cpu);
    CoreClockProbe probe;
    probe.ProbeHere(cpu);
    const double start = UnixNow();
    double next_probe = start;
    while (UnixNow() - start < seconds) {
      const double now = UnixNow();
      if (now >= next_probe) {
        const CoreClockResult result = probe.ProbeHere(cpu);
        if (result.hz) probes.push_back({UnixNow(), *result.hz});
        next_probe += 1.0;
      }
      const Figure reference = Reference(8);
      if (reference.hz > 0) references.push_back(reference.hz);
      SleepSeconds(0.01);
    }
  });
  worker.join();
  const std::optional<Movement> movement = MovementOf(probes);
  if (!movement || references.empty()) {
    std::printf("CPU %d: no movement (probes %zu, references %zu)\n", cpu, probes.size(), references.size());
    return;
  }
  int inside = 0;
  for (const double hz : references) inside += hz >= movement->p10_hz && hz <= movement->p90_hz ? 1 : 0;
  std::printf(
      "CPU %d: movement over %.0f s: program (%d probes, 1 a second) 10-90 %% %.1f-%.1f MHz, median %.1f; "
      "reference (%zu figures, every 10 ms) 10-90 %% %.1f-%.1f MHz, median %.1f; references inside the "
      "program's 10-90 %%: %.1f %%\n",
      cpu, movement->seconds, movement->figures, movement->p10_hz / 1e6, movement->p90_hz / 1e6,
      movement->median_hz / 1e6, references.size(), Quantile(references, 0.1) / 1e6,
      Quantile(references, 0.9) / 1e6, Quantile(references, 0.5) / 1e6,
      100.0 * inside / static_cast<double>(references.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const double seconds = argc > 2 ? std::max(2.0, std::atof(argv[2])) : 60.0;
  const unsigned cpus = std::max(1U, std::thread::hardware_concurrency());
  for (unsigned cpu = 0; cpu < cpus; ++cpu) PrecisionOnCpu(static_cast<int>(cpu), pairs);
  for (unsigned cpu = 0; cpu < cpus; ++cpu) MovementOnCpu(static_cast<int>(cpu), seconds);
  return 0;
}
