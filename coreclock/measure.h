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
  // steps show how much the clock wanders, which the uncertainty needs. None:
  // as many as keep the probes within kMeasureProbeSeconds of processor time
  // at the first round's cost, from 2 to 6.
  int rounds = 0;
  std::uint32_t pause_ms = 100;
  ScheduleSettings schedule;
};

// The processor time the rounds of probes aim to stay within.
inline constexpr double kMeasureProbeSeconds = 0.05;

// Probes every CPU in rounds (the calling thread's affinity is put back
// afterwards) while it calibrates the counter's rate. A CPU's figure is the
// mean of its rounds' figures, its uncertainty that of one moment of the run
// (ClockHistory::UncertaintyOfMean), its other fields those of its latest
// probe with a figure (or its latest probe when none gave one).
MachineMeasurement MeasureMachine(const CoreClockServices& services, const MeasureSettings& settings = {});

}  // namespace tarvo::coreclock
