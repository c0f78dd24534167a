// The core-clock library as the monitor's probe.
#pragma once

#include <optional>
#include <vector>

#include "coreclock/core_clock.h"
#include "coreclock/probe.h"
#include "monitor/probe.h"

namespace tarvo::monitor {

// The one place where a core-clock result becomes the monitor's figure: the
// figure with its spread, method and the kernel's figure, or, without a
// figure, why there is none.
ProbeResult FromCoreClock(const coreclock::CoreClockResult& result);

// Probes with coreclock's probe on the thread that calls it (which it moves to
// each CPU and back), over the CPUs that thread may run on.
class CoreClockCpuProbe : public CpuProbe {
 public:
  explicit CoreClockCpuProbe(coreclock::CoreClockServices services = {});

  std::vector<int> Cpus() override;
  std::optional<bool> CounterInvariant() override;
  ProbeResult Probe(int cpu) override;

 private:
  coreclock::CoreClockServices services_;
  coreclock::CoreClockProbe probe_;
};

}  // namespace tarvo::monitor
