// A sample to write in every format, and a CPU not probed yet.
#pragma once

#include "coreclock/core_clock.h"
#include "monitor/sample.h"

namespace tarvo::monitor {

// A CPU that has not been probed yet.
inline coreclock::CpuRecord Unprobed(int number) {
  coreclock::CpuRecord cpu;
  cpu.cpu = number;
  return cpu;
}

// The latest result of a CPU whose probe gave a figure.
inline coreclock::CoreClockResult FigureOf(int cpu, double hz, coreclock::Method method, double probed) {
  coreclock::CoreClockResult result;
  result.cpu = cpu;
  result.status = coreclock::CpuStatus::Probed;
  result.hz = hz;
  result.method = method;
  result.agreement = true;
  result.probed_unix_time = probed;
  return result;
}

// Four CPUs: two with a figure, one whose latest probe gave none (an earlier
// one did), one not probed yet.
inline MonitorSample FourCpus() {
  MonitorSample sample;
  sample.unix_time = 1714564987.5124;  // 2024-05-01 12:03:07.512 UTC
  sample.interval_seconds = 1.0000234;
  sample.counter_rate_hz = 2095934123.4;
  sample.counter_invariant = true;

  coreclock::CpuRecord cpu0{0, {}, {}, {}};
  cpu0.latest = FigureOf(0, 3500123456.7, coreclock::Method::HardwareCounter, 1714564987.3);
  cpu0.latest->uncertainty = 0.0041234;
  cpu0.latest->stall_share = 0.0512345;
  cpu0.latest->spread = 0.0011771;
  cpu0.latest->kernel_hz = 3600000000;
  cpu0.latest->wander_uncertainty = 0.0051;
  cpu0.last_figure = cpu0.latest;
  cpu0.probes.by_outcome = {12, 0, 0, 1};

  coreclock::CpuRecord cpu1{1, {}, {}, {}};
  cpu1.latest = FigureOf(1, 3790049999.6, coreclock::Method::MultiplicationChain, 1714564986.3);
  cpu1.latest->uncertainty = 0.0153;
  cpu1.latest->stall_share = 0;
  cpu1.latest->spread = 0.0010039;
  cpu1.latest->chain_ratio = 1.031;
  cpu1.latest->check_sigmas = 15.2;
  cpu1.latest->agreement = true;
  cpu1.latest->contention = true;
  cpu1.latest->wander_uncertainty = 0.0213;
  coreclock::Movement movement;
  movement.lookback_seconds = 60;
  movement.seconds = 59.2;
  movement.figures = 60;
  movement.lowest_hz = 3.70e9;
  movement.p10_hz = 3.7412e9;
  movement.median_hz = 3.78e9;
  movement.p90_hz = 3.80e9;
  movement.highest_hz = 3.82e9;
  cpu1.latest->movement = movement;
  cpu1.last_figure = cpu1.latest;
  cpu1.probes.by_outcome = {13, 0, 0, 0};
  cpu1.figures_hz_sum = 13 * 3790049999.6;

  coreclock::CpuRecord cpu2{2, {}, {}, {}};
  coreclock::CoreClockResult disagreeing =
      FigureOf(2, 0, coreclock::Method::MultiplicationChain, 1714564985.3);
  disagreeing.hz.reset();
  disagreeing.agreement = false;
  disagreeing.multiplication.windows = 16;
  disagreeing.chain_ratio = 0.74;
  disagreeing.check_sigmas = -150;
  cpu2.latest = disagreeing;
  cpu2.last_figure = FigureOf(2, 3650000000, coreclock::Method::MultiplicationChain, 1714564980.3);
  cpu2.last_figure->uncertainty = 0.0061;
  cpu2.last_figure->stall_share = 0.02;
  cpu2.probes.by_outcome = {7, 1, 0, 0};

  sample.cpus = {cpu0, cpu1, cpu2, Unprobed(4)};
  return sample;
}

}  // namespace tarvo::monitor
