// What the monitor needs of the core-clock measurement: the CPUs to watch,
// the counter's invariance and one CPU's figure at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitor/sample.h"

namespace tarvo::monitor {

// One probe of one CPU, with the fields of CpuClock. `hz` is NaN when the probe
// gave no figure (`note` then says why).
struct ProbeResult {
  double hz = kNoValue;
  double spread = kNoValue;
  std::string method;
  std::string method_name;
  std::optional<bool> agreement;
  double kernel_hz = kNoValue;
  std::string note;
};

class CpuProbe {
 public:
  virtual ~CpuProbe() = default;
  // The CPUs this process may run on, ascending.
  virtual std::vector<int> Cpus() = 0;
  // Whether the processor says its counter ticks at one fixed rate; none when it cannot say.
  virtual std::optional<bool> CounterInvariant() = 0;
  // Measures one CPU; a few milliseconds of work on that CPU.
  virtual ProbeResult Probe(int cpu) = 0;
};

}  // namespace tarvo::monitor
