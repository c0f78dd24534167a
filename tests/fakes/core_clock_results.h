// Core-clock results as the probes make them, for the tests of what shows
// them (the history, the window).
#pragma once

#include "coreclock/core_clock.h"

namespace tarvo::testing {

// A probe of `cpu` that ended at `unix_time` and gave `hz` by the
// multiplication chain, its check agreeing.
inline coreclock::CoreClockResult MeasuredResult(int cpu, double unix_time, double hz,
                                                 double uncertainty = 0.004) {
  coreclock::CoreClockResult r;
  r.cpu = cpu;
  r.status = coreclock::CpuStatus::Probed;
  r.hz = hz;
  r.uncertainty = uncertainty;
  r.stall_share = 0.05;
  r.method = coreclock::Method::MultiplicationChain;
  r.agreement = true;
  r.multiplication = {hz, 0.001, 16};
  r.addition = {hz, 0.001, 8};
  r.probed_unix_time = unix_time;
  return r;
}

// A probe whose check withheld the figure: the additions ran faster than the
// multiplications.
inline coreclock::CoreClockResult DisagreeingResult(int cpu, double unix_time) {
  coreclock::CoreClockResult r = MeasuredResult(cpu, unix_time, 3e9);
  r.hz.reset();
  r.uncertainty = 0;
  r.agreement = false;
  r.chain_ratio = 0.9;
  r.addition = {3.3e9, 0.001, 8};
  return r;
}

}  // namespace tarvo::testing
