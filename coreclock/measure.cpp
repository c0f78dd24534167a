/*
 * Probes the CPUs in repeated rounds and condenses them into one result per CPU and a summary.
 * MeasureMachine puts the rounds between two marks of the counter rate, so the time spent probing
 * also serves to calibrate the counter. One scheduler runs all the rounds, and Join asks it
 * afterwards for the uncertainty of their mean.
 */
#include "coreclock/measure.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "coreclock/timebase.h"

namespace tarvo::coreclock {

namespace {

// Gives 0 when there is no usable frequency, so the caller then waits the full calibration time
// instead of cutting it short.
double Seconds(os::HardwareSource& source, std::int64_t from) {
  std::int64_t frequency = 0;
  if (!source.QueryPerformanceFrequency(frequency) || frequency <= 0) return 0;
  return static_cast<double>(source.QueryPerformanceCounter() - from) / static_cast<double>(frequency);
}

// One CPU's rounds joined into one result: the figure of its median round
// (of those with a figure; the lower of the middle two for an even count)
// with that round's own uncertainty, the movement over every round's figure,
// and the run's processor time.
CoreClockResult Join(const std::vector<CoreClockResult>& rounds, const ProbeScheduler& scheduler) {
  std::vector<const CoreClockResult*> figures;
  std::vector<TimedFigure> timed;
  double probe_seconds = 0;
  double processor_seconds = 0;
  double own = 0;
  for (const CoreClockResult& round : rounds) {
    probe_seconds += round.probe_seconds;
    processor_seconds += round.probe_processor_seconds;
    if (!round.hz) continue;
    figures.push_back(&round);
    timed.push_back({round.probed_unix_time.value_or(0), *round.hz});
    own = std::max(own, round.timing.own_uncertainty);
  }
  // Needs at least one round, which holds because a CPU enters the map only together with a
  // result. If no round has a figure, the last one stands.
  CoreClockResult joined = rounds.back();
  if (!figures.empty()) {
    std::vector<const CoreClockResult*> sorted = figures;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CoreClockResult* a, const CoreClockResult* b) { return *a->hz < *b->hz; });
    // Four figures give index 1, the second lowest; five give index 2, the middle.
    joined = *sorted[(sorted.size() - 1) / 2];
    // Takes the figures in the order of the rounds, not the sorted one.
    joined.movement = MovementOf(timed);
    if (joined.movement) joined.movement->lookback_seconds = joined.movement->seconds;
    // The former meaning, deprecated: the clock at one moment of the run
    // from the mean of the rounds.
    joined.wander_uncertainty =
        scheduler.UncertaintyOfMean(joined.cpu, static_cast<int>(figures.size()), own);
  }
  // The totals replace the chosen round's own times, and include rounds without a figure.
  joined.probe_seconds = probe_seconds;
  joined.probe_processor_seconds = processor_seconds;
  return joined;
}

}  // namespace

MachineMeasurement MeasureMachine(const CoreClockServices& services, const MeasureSettings& settings) {
  os::HardwareSource& source = *services.source;
  MachineMeasurement measurement;
  measurement.invariance = ReadCounterInvariance(source);
  measurement.kernel_counter = services.machine->KernelCounterHz();

  CounterRate rate(source, [&source] { return static_cast<std::uint64_t>(source.ReadCycles()); });
  const std::int64_t start = source.QueryPerformanceCounter();
  rate.Mark();

  ProbeScheduler scheduler(services, settings.schedule);
  std::map<int, std::vector<CoreClockResult>> by_cpu;
  const auto round = [&] {
    for (const CoreClockResult& result : scheduler.ProbeAll()) by_cpu[result.cpu].push_back(result);
  };
  // Runs before the number of rounds is settled, because its cost sets that number.
  round();
  int rounds = settings.rounds;
  if (rounds <= 0) {
    const double first = scheduler.SpentSeconds();
    // If the first round costs a tenth of the budget, ten rounds fit, this one included. The clamp
    // below still asks for two when even one exceeds the budget.
    rounds = first > 0 ? static_cast<int>(std::floor(kMeasureProbeSeconds / first)) : kMeasureMostRounds;
    rounds = std::clamp(rounds, 2, kMeasureMostRounds);
  }
  for (int i = 1; i < rounds; ++i) {
    source.Sleep(settings.pause_ms);
    round();
  }
  // With 1000 ms asked for and 400.5 ms gone, 599.5 ms are left, rounded up to a 600 ms sleep.
  const double left_ms = settings.counter_calibration_ms - Seconds(source, start) * 1000.0;
  if (left_ms > 0) source.Sleep(static_cast<std::uint32_t>(std::ceil(left_ms)));
  rate.Mark();

  measurement.hardware_counter_available = scheduler.HardwareCounterAvailable();
  measurement.hardware_counter_note = scheduler.HardwareCounterNote();
  for (const auto& [cpu, results] : by_cpu) measurement.cpus.push_back(Join(results, scheduler));
  measurement.summary = Summarise(measurement.cpus);

  measurement.counter_hz = rate.Hz();
  measurement.counter_calibration_ms = static_cast<std::int32_t>(std::lround(rate.SpanSeconds() * 1000.0));
  if (measurement.counter_hz > 0 && measurement.summary.cpus_with_figure > 0) {
    measurement.core_to_counter_ratio = measurement.summary.median_hz / measurement.counter_hz;
  }
  return measurement;
}

}  // namespace tarvo::coreclock
