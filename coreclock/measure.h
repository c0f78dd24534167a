// A one-off measurement of the whole machine: the counter's rate, what the
// kernel and CPUID say about it, and the core clock of every CPU.
#pragma once

#include <cstdint>

#include "common/cycle_counter.h"
#include "coreclock/core_clock.h"
#include "coreclock/probe.h"

namespace tarvo::coreclock {

struct MeasureSettings {
  // The counter's rate is calibrated by the stopwatch over this many milliseconds.
  std::int32_t counter_calibration_ms = 1000;
  // Probes of a CPU whose cross-check disagrees, in all, and the first pause
  // between them (it doubles each time: 50, 100, 200, 400, 800 ms).
  int attempts = 6;
  std::uint32_t pause_ms = 50;
  ProbeSettings probe;
};

// Probes every CPU in turn (the calling thread's affinity is put back
// afterwards), then calibrates the counter. May raise what the stopwatch's
// calibration raises.
MachineMeasurement MeasureMachine(const CoreClockServices& services, const BusyWork& busy,
                                  const MeasureSettings& settings = {});

}  // namespace tarvo::coreclock
