// A scripted machine for the load test: CPUs, what may run where, and a core
// clock that falls by a fixed step for each CPU under load and for a wider
// kind of load, so that a test knows every figure in advance. Time steps on
// by a millisecond at each reading; safe to use from several threads.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "loadtest/load_test.h"

namespace tarvo::loadtest::testing {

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

}  // namespace tarvo::loadtest::testing
