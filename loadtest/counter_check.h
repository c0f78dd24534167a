// The counter's health check: whether every CPU's time-stamp counter agrees
// with the others, how it drifts against the system's clocks, where its rate
// comes from, and whether the kernel keeps time with it.
//
// - Offsets: for each pair of CPUs, readings exchanged through one shared
//   cache line, both ways (offset.h); the offset with its bound, and whether a
//   reading taken after another on the other CPU was ever smaller.
// - Drift: the counter read between two readings of the monotonic clock (and
//   of the raw one where there is one), at the start and at the end of the
//   check; the counter's rate over that span against the rate the kernel
//   converts it with (or, without the kernel's figure, the rate CPUID states),
//   in parts per million, the readings' brackets and the stated rate's
//   rounding its uncertainty.
// - Rate sources: CPUID leaf 0x15 (crystal and ratio), leaf 0x16 (base MHz),
//   the hypervisor's leaf 0x40000010, the kernel's figure and where it came
//   from, and our calibration over the check, each with its difference from
//   the calibration in ppm.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/core_clock.h"
#include "loadtest/offset.h"
#include "platform/os/hardware_source.h"

namespace tarvo::loadtest {

// The counter read between two readings of each clock, in seconds.
struct ClockBracket {
  std::uint64_t counter = 0;
  double monotonic = 0;       // the middle of its bracket
  double monotonic_half = 0;  // half the bracket
  std::optional<double> raw;  // the raw monotonic clock, where there is one
  double raw_half = 0;
};

class CounterSystem {
 public:
  virtual ~CounterSystem() = default;
  virtual std::vector<int> OnlineCpus() = 0;
  virtual std::vector<int> AllowedCpus() = 0;
  // Up to `trips` round trips each way between two CPUs (fewer when one side
  // stops answering or `stop` is set); none when a thread could not be moved
  // to its CPU.
  virtual std::vector<RoundTrip> Exchange(int from, int to, int trips, const std::atomic<bool>& stop) = 0;
  virtual ClockBracket ReadClocks() = 0;
  // Sleeps for `seconds`, or until `stop` is set (looked at every few tens of ms).
  virtual void Wait(double seconds, const std::atomic<bool>& stop) = 0;
  virtual os::HardwareSource& Source() = 0;
  virtual std::optional<coreclock::KernelCounterFigure> KernelCounterHz() = 0;
  // The kernel's clock source ("" where the system names none) and, when it
  // is not the counter, the kernel log's reason ("" for none found).
  virtual std::string ClockSource() = 0;
  virtual std::string ClockSourceReason() = 0;
  // "CLOCK_MONOTONIC", "QueryPerformanceCounter".
  virtual std::string MonotonicName() = 0;
};

CounterSystem& RealCounterSystem();

struct CounterCheckSettings {
  // The drift's span at least (the offsets are measured within it).
  double seconds = 2.0;
  // Round trips each way per pair.
  int trips = 1000;
};

struct RateSource {
  std::string name;  // "cpuid_15", "cpuid_16", "hypervisor_40000010", "kernel", "calibration"
  double hz = 0;
  double resolution_hz = 0;  // how finely the source states it (0: exactly)
  std::string detail;        // for people: where it comes from
};

// The rates CPUID states: leaf 0x15 where it names the crystal, leaf 0x16
// where it names a base clock, the hypervisor's leaf 0x40000010 where a
// hypervisor offers it. Leaves beyond the highest one are not read.
std::vector<RateSource> CpuidRateSources(os::HardwareSource& source);

// The reason in kernel log records (as /dev/kmsg gives them, or bare lines)
// that the kernel keeps time with another clock than the counter: the first
// record that marks the counter unstable or overrides the clock source, else
// a "clocksource=" or "tsc=" setting of the kernel's command line; "" for none.
std::string ClockSourceReasonFromLog(const std::vector<std::string>& records);

struct PairOffset {
  int from_cpu = -1;
  int to_cpu = -1;
  bool measured = false;
  double offset_seconds = 0;  // to's counter - from's, in seconds
  double uncertainty_seconds = 0;
  bool went_back = false;
  bool bounds_disagree = false;
  int trips = 0;
  std::string why_not;  // "" when measured
};

struct Drift {
  double ppm = 0;  // the counter's rate against the reference rate, over the clock's span
  double uncertainty_ppm = 0;
};

struct CounterCheckResult {
  std::vector<PairOffset> pairs;
  double span_seconds = 0;
  std::string monotonic_name;
  // The rate drift is measured against, and its source's name; none: no drift.
  std::optional<RateSource> reference;
  std::optional<Drift> drift;      // against the monotonic clock
  std::optional<Drift> raw_drift;  // against the raw one
  double calibration_hz = 0;
  double calibration_uncertainty = 0;  // relative
  std::vector<RateSource> sources;     // the calibration last
  coreclock::CounterInvariance invariance;
  std::string clocksource;
  std::string clocksource_reason;
  bool cancelled = false;
  // The largest |offset| and whether any pair went back (fleet figures).
  double WorstOffsetSeconds() const;
  bool AnyWentBack() const;
};

// Runs the check on the calling thread; `progress` (may be empty) hears the
// share done, 0 to 1.
CounterCheckResult RunCounterCheck(CounterSystem& system, const CounterCheckSettings& settings,
                                   const std::atomic<bool>& stop,
                                   const std::function<void(double)>& progress = {});

// The figures that suit a fleet's metrics, by name: worst_offset_seconds,
// went_back (0/1), drift_ppm, drift_uncertainty_ppm, invariant (0/1),
// clocksource_is_counter (0/1); a figure the check did not give is left out.
std::map<std::string, double> FleetFigures(const CounterCheckResult& result);

}  // namespace tarvo::loadtest
