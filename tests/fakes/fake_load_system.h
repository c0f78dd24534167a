// Scripted machines for the load test and the counter check.
//
// The load test's: CPUs, what may run where, and a core
// clock that falls by a fixed step for each CPU under load and for a wider
// kind of load, so that a test knows every figure in advance. Time steps on
// by a millisecond at each reading; safe to use from several threads.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "loadtest/counter_check.h"
#include "loadtest/load_test.h"
#include "tests/fakes/fake_source.h"

namespace tarvo::testing {

using loadtest::CpuProber;
using loadtest::KindSupport;
using loadtest::LoadKind;
using loadtest::LoadKindSupport;
using loadtest::LoadSystem;

class ScriptedLoadSystem : public LoadSystem {
 public:
  std::vector<int> online = {0, 1};
  std::vector<int> allowed = {0, 1};
  LoadKindSupport kinds;
  std::set<int> refuse_pin;
  // A CPU's clock: idle_hz plus 1 MHz for each CPU number; under load
  // busy_drop_hz less, and vector_drop_hz less again for AVX2, twice that for
  // AVX-512.
  double idle_hz = 3.0e9;
  double busy_drop_hz = 100e6;
  double vector_drop_hz = 50e6;
  double uncertainty = 0.001;
  // Called at each probe of a busy CPU with the count of busy probes so far.
  std::function<void(int)> on_busy_probe;
  // Called when a load starts.
  std::function<void()> on_load;

  ScriptedLoadSystem() {
    for (KindSupport& kind : kinds.kinds) kind.available = true;
  }

  std::vector<int> OnlineCpus() override { return online; }
  std::vector<int> AllowedCpus() override { return allowed; }
  LoadKindSupport Kinds() override { return kinds; }
  bool Pin(int cpu) override;
  void Load(LoadKind kind, double until, const std::atomic<bool>& stop) override;
  std::unique_ptr<CpuProber> MakeProber() override;
  double Steady() override;
  // Reading the time of day does not move the scripted clock.
  double UnixTime() override { return 1.7e9 + static_cast<double>(ticks_.load()) * 1e-3; }

  double HzOf(int cpu);
  // Threads that hold a prober now, loads started after a stop, every load's
  // kind, busy probes so far.
  std::atomic<int> live_probers{0};
  std::atomic<int> loads_after_stop{0};
  std::vector<LoadKind> loads;
  std::atomic<int> busy_probes{0};

 private:
  friend class ScriptedProber;
  std::mutex mutex_;
  std::map<int, LoadKind> loaded_;  // CPU -> the kind it runs
  std::atomic<long long> ticks_{0};
  static thread_local int pinned_;
};

// The counter check's: a counter at `counter_hz` against a monotonic clock
// that the waits move on, CPUs whose counters stand `offsets` apart, and
// round trips of 200 ticks each way.
class ScriptedCounterSystem : public loadtest::CounterSystem {
 public:
  std::vector<int> online = {0, 1, 2};
  std::vector<int> allowed = {0, 1, 2};
  std::map<int, std::int64_t> offsets = {{0, 0}, {1, 2000}, {2, -1000}};
  double counter_hz = 2e9;
  double raw_rate = 1.0;  // raw clock seconds per monotonic second
  double bracket_seconds = 1e-6;
  std::optional<coreclock::KernelCounterFigure> kernel =
      coreclock::KernelCounterFigure{2e9 * (1 + 10e-6), "test"};
  std::string clocksource = "tsc";
  FakeSource source;
  std::vector<std::pair<int, int>> exchanged;
  double now = 100.0;
  std::function<void()> on_exchange;

  std::vector<int> OnlineCpus() override { return online; }
  std::vector<int> AllowedCpus() override { return allowed; }
  std::vector<loadtest::RoundTrip> Exchange(int from, int to, int trips,
                                            const std::atomic<bool>& stop) override;
  loadtest::ClockBracket ReadClocks() override;
  void Wait(double seconds, const std::atomic<bool>&) override { now += seconds; }
  os::HardwareSource& Source() override { return source; }
  std::optional<coreclock::KernelCounterFigure> KernelCounterHz() override { return kernel; }
  std::string ClockSource() override { return clocksource; }
  std::string ClockSourceReason() override { return "tsc: Marking TSC unstable due to boot parameter"; }
  std::string MonotonicName() override { return "CLOCK_MONOTONIC"; }
};

}  // namespace tarvo::testing
