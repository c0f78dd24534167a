// The exchange of counter readings between two CPUs through one shared cache
// line (offset.h), on real threads: shared by every system's CounterSystem.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "loadtest/counter_check.h"
#include "loadtest/offset.h"

namespace tarvo::loadtest {

// Up to `trips` round trips started by `from`, then as many started by `to`,
// each side pinned to its CPU by the core clock's machine. A side that waits
// more than half a second for the other's answer, or five seconds for it to
// start (a virtual CPU the host does not run), ends that direction with the
// trips so far; none when a thread cannot be pinned.
std::vector<RoundTrip> ExchangeReadings(int from, int to, int trips, const std::atomic<bool>& stop);

// What the counter check asks of this machine that every system answers
// alike: the core clock's machine for the CPUs and its kernel's figure, the
// exchange above, the program's clock for waiting. Each system adds its clocks.
class MachineCounterSystem : public CounterSystem {
 public:
  std::vector<int> OnlineCpus() override;
  std::vector<int> AllowedCpus() override;
  std::vector<RoundTrip> Exchange(int from, int to, int trips, const std::atomic<bool>& stop) override;
  void Wait(double seconds, const std::atomic<bool>& stop) override;
  os::HardwareSource& Source() override;
  std::optional<coreclock::KernelCounterFigure> KernelCounterHz() override;
};

}  // namespace tarvo::loadtest
