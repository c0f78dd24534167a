/*
 * Translates core-clock probe results into the monitor's figures. A CPU without a clock figure
 * gives a result with a note saying why, and the fields filled in by then are kept.
 */
#include "monitor/core_clock_probe.h"

namespace tarvo::monitor {

ProbeResult FromCoreClock(const coreclock::CoreClockResult& result) {
  ProbeResult figure;
  // Copied before the status is looked at, so the kernel's figure is kept even for a CPU the probe
  // could not reach.
  if (result.kernel_hz) figure.kernel_hz = *result.kernel_hz;
  switch (result.status) {
    case coreclock::CpuStatus::NotAllowed:
      figure.note = "this process may not run on it";
      return figure;
    case coreclock::CpuStatus::PinFailed:
      figure.note = "the probe could not be moved there";
      return figure;
    case coreclock::CpuStatus::Measured:
      break;
  }
  // Set before the check for a figure, so that a disagreement still carries its agreement value.
  figure.agreement = result.agreement;
  if (!result.hz) {
    figure.note = "the chains disagree";
    return figure;
  }
  figure.hz = *result.hz;
  figure.spread = result.spread;
  figure.method = coreclock::MethodKey(result.method);
  figure.method_name = coreclock::MethodName(result.method);
  return figure;
}

CoreClockCpuProbe::CoreClockCpuProbe(coreclock::CoreClockServices services)
    : services_(services), probe_(services) {}

std::vector<int> CoreClockCpuProbe::Cpus() { return services_.machine->GetAffinity(); }

std::optional<bool> CoreClockCpuProbe::CounterInvariant() {
  const coreclock::CounterInvariance invariance = coreclock::ReadCounterInvariance(*services_.source);
  // Unknown stays distinct from a counter known not to be invariant.
  if (!invariance.known) return std::nullopt;
  return invariance.invariant;
}

ProbeResult CoreClockCpuProbe::Probe(int cpu) { return FromCoreClock(probe_.ProbeCpu(cpu)); }

}  // namespace tarvo::monitor
