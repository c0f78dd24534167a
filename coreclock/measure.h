// A one-off measurement of the whole machine: the counter's rate, what the
// kernel and CPUID say about it, and the core clock of every CPU.
#pragma once

#include <cstdint>

#include "coreclock/core_clock.h"
#include "coreclock/probe.h"
#include "coreclock/scheduler.h"

namespace tarvo::coreclock {

struct MeasureSettings {
  // The counter's rate comes from two pairs of readings of the counter and the
  // high-resolution clock at least this far apart, the thread asleep between
  // them (probing aside), so the run spins no core.
  std::int32_t counter_calibration_ms = 500;
  // Rounds of probes of every CPU, spread over that time: their figures'
  // figures show how much the clock moved during the run. None: as many as
  // keep the probes within kMeasureProbeSeconds of processor time at the
  // first round's cost, from 2 to kMeasureMostRounds.
  int rounds = 0;
  std::uint32_t pause_ms = 50;
  ScheduleSettings schedule;
};

// The processor time the rounds of probes aim to stay within.
inline constexpr double kMeasureProbeSeconds = 0.05;
inline constexpr int kMeasureMostRounds = 10;

// Probes every CPU in rounds (the calling thread's affinity is put back
// afterwards) while it calibrates the counter's rate. A CPU's figure is that
// of its median round among the rounds with a figure, with that round's own
// uncertainty and its other fields (a figure measured to its own precision,
// not a mean of a moving clock); its movement is over all of its rounds'
// figures, and how far apart they lie is how much the clock moved during the
// run. Without a figure in any round, its fields are its latest probe's.
// Its deprecated wander_uncertainty keeps the former meaning: one moment of
// the run from the mean of the rounds (RecentFigures::UncertaintyOfMean).
MachineMeasurement MeasureMachine(const CoreClockServices& services, const MeasureSettings& settings = {});

}  // namespace tarvo::coreclock
