// The load test's and the counter check's methods, each beside its
// candidates on this machine in one run:
//
// 1. The offset between two CPUs' counters, from the same exchanges of
//    readings (loadtest/counter_exchange.h), by three estimators:
//      bounds      the narrowest interval every round trip allows (taken),
//      fastest     the middle of the fastest round trip, half of it as its bound,
//      median      the median of every trip's middle, half the median trip.
//    Over RUNS exchanges: each estimator's median offset, the spread of its
//    offsets (standard deviation), its median stated uncertainty, and how
//    many of its intervals hold the median of all the runs' bounds estimates
//    (an interval that is a bound must hold the true offset).
// 2. A busy CPU's clock, by the probe between stretches of load (taken) and by
//    timing the load loop itself: each kind's turns per second over the same
//    stretch, and the cycles a turn takes by the probe's figure. Timing the
//    loop gives a clock only where a turn's cycles are known in advance; the
//    spread of cycles per turn over the repetitions says whether they are.
//
//   load_methods [RUNS]        (default 20)
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "coreclock/machine.h"
#include "coreclock/probe.h"
#include "coreclock/timebase.h"
#include "loadtest/counter_exchange.h"
#include "loadtest/kernels.h"
#include "loadtest/load_kinds.h"
#include "loadtest/offset.h"

using namespace tarvo;

namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Deviation(const std::vector<double>& values) {
  if (values.size() < 2) return NAN;
  double mean = 0;
  for (const double v : values) mean += v;
  mean /= static_cast<double>(values.size());
  double squares = 0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

void Offsets(int runs, double counter_hz) {
  std::vector<int> cpus = coreclock::RealMachine().GetAffinity();
  if (cpus.size() < 2) {
    std::printf("offsets: one CPU, no pair\n");
    return;
  }
  struct Method {
    const char* name;
    loadtest::OffsetMethod method;
    std::vector<double> offsets, uncertainties;
  };
  Method methods[] = {{"bounds", loadtest::OffsetMethod::BoundsIntersection, {}, {}},
                      {"fastest", loadtest::OffsetMethod::FastestTrip, {}, {}},
                      {"median", loadtest::OffsetMethod::MedianMidpoint, {}, {}}};
  const std::atomic<bool> stop{false};
  std::vector<double> fastest_trips;
  for (int run = 0; run < runs; ++run) {
    const std::vector<loadtest::RoundTrip> trips = loadtest::ExchangeReadings(cpus[0], cpus[1], 1000, stop);
    for (Method& m : methods) {
      const loadtest::OffsetEstimate e = loadtest::EstimateOffset(trips, m.method);
      m.offsets.push_back(e.offset_ticks / counter_hz * 1e9);
      m.uncertainties.push_back(e.uncertainty_ticks / counter_hz * 1e9);
      if (m.method == loadtest::OffsetMethod::FastestTrip)
        fastest_trips.push_back(e.fastest_trip_ticks / counter_hz * 1e9);
    }
  }
  const double reference = Median(methods[0].offsets);
  std::printf("Offset of CPU %d's counter from CPU %d's over %d exchanges of 1000 round trips each way\n",
              cpus[1], cpus[0], runs);
  std::printf(
      "(fastest round trip: median %.1f ns); reference: the median of the bounds estimates, %.1f ns\n",
      Median(fastest_trips), reference);
  std::printf("  %-8s %12s %12s %14s %16s\n", "method", "median ns", "spread ns", "stated +- ns",
              "hold reference");
  for (const Method& m : methods) {
    int hold = 0;
    for (std::size_t i = 0; i < m.offsets.size(); ++i)
      if (std::fabs(m.offsets[i] - reference) <= m.uncertainties[i] + 1e-9) ++hold;
    std::printf("  %-8s %12.1f %12.1f %14.1f %10d of %d\n", m.name, Median(m.offsets), Deviation(m.offsets),
                Median(m.uncertainties), hold, runs);
  }
}

void LoadClock(int runs, double counter_hz) {
  const loadtest::LoadKindSupport kinds = loadtest::DetectLoadKinds();
  const int cpu = coreclock::RealMachine().GetAffinity().front();
  std::printf(
      "\nCPU %d under load, %d stretches of 100 ms a kind: the probe after each stretch, and the load\n"
      "loop's own turns per second over it, as cycles a turn by the probe's figure\n",
      cpu, runs);
  std::printf("  %-15s %12s %12s %14s %16s %14s\n", "load", "probe MHz", "probe +- %", "Mturns/s",
              "cycles/turn", "spread %");
  std::thread worker([&] {
    coreclock::RealMachine().SetAffinity({cpu});
    coreclock::CoreClockProbe probe;
    for (const loadtest::LoadKind kind : loadtest::kLoadKinds) {
      if (!kinds.Of(kind).available) {
        std::printf("  %-15s not available: %s\n", loadtest::LoadKindName(kind).c_str(),
                    kinds.Of(kind).why_not.c_str());
        continue;
      }
      std::vector<double> figures, uncertainties, rates, cycles;
      for (int run = 0; run < runs; ++run) {
        const std::uint64_t start = coreclock::ReadCounterInOrder();
        const std::uint64_t until = start + static_cast<std::uint64_t>(0.1 * counter_hz);
        std::uint64_t turns = 0;
        std::uint64_t now = start;
        while (now < until) {
          loadtest::RunLoad(kind, 4096);
          turns += 4096;
          now = coreclock::ReadCounterInOrder();
        }
        const double turns_per_second =
            static_cast<double>(turns) / (static_cast<double>(now - start) / counter_hz);
        const coreclock::CoreClockResult result = probe.ProbeHere(cpu);
        if (!result.hz) continue;
        figures.push_back(*result.hz);
        uncertainties.push_back(result.uncertainty);
        rates.push_back(turns_per_second);
        cycles.push_back(*result.hz / turns_per_second);
      }
      const double median_cycles = Median(cycles);
      std::printf("  %-15s %12.1f %12.3f %14.2f %16.3f %14.2f\n", loadtest::LoadKindName(kind).c_str(),
                  Median(figures) / 1e6, Median(uncertainties) * 100, Median(rates) / 1e6, median_cycles,
                  Deviation(cycles) / median_cycles * 100);
    }
  });
  worker.join();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
  const double counter_hz = coreclock::RealTimebase().TicksPerSecond();
  std::printf("Counter rate %.0f Hz (%s)\n\n", counter_hz, coreclock::RealTimebase().Name().c_str());
  Offsets(runs, counter_hz);
  LoadClock(runs, counter_hz);
  return 0;
}
