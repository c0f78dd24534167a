// What the core-clock probe needs from the operating system, behind one
// interface: the CPUs and the affinity of the calling thread, the kernel's
// frequency figures and its hardware cycle counter. Production binds it to the
// running system (`RealMachine`); tests replace it with scripted answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/core_clock.h"

namespace tarvo::coreclock {

// A count of the core cycles that the calling thread spends in user space.
class HardwareCycleCounter {
 public:
  virtual ~HardwareCycleCounter() = default;
  // The count so far; nothing when the read failed.
  virtual std::optional<std::uint64_t> Read() = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // The logical CPUs that are online, in ascending order.
  virtual std::vector<int> OnlineCpus() = 0;
  // The CPUs the calling thread may run on, in ascending order.
  virtual std::vector<int> GetAffinity() = 0;
  // Restricts the calling thread to `cpus`; false when the system refused.
  virtual bool SetAffinity(const std::vector<int>& cpus) = 0;

  // The kernel's current frequency of `cpu` (cpufreq), where it has one.
  virtual std::optional<double> KernelCurrentHz(int cpu) = 0;
  // The kernel's own figure for the time-stamp counter's rate, where it has one.
  virtual std::optional<KernelCounterFigure> KernelCounterHz() = 0;

  // Processor time that the calling thread has used so far, in seconds.
  virtual double ThreadProcessorSeconds() = 0;
  // The step in which ThreadProcessorSeconds moves: 0 for a clock finer than
  // a probe (Linux counts nanoseconds); Windows counts in the system's clock
  // ticks of 10 to 16 ms, forty times what a probe costs, so that one probe
  // reads as nothing or as a whole tick.
  virtual double ThreadProcessorStepSeconds() { return 0; }
  // How many times the system has switched the calling thread out for another
  // thread so far; none where the system does not count it. A probe during
  // which this changes lost time to this system's own scheduling, which says
  // nothing of the CPU.
  virtual std::optional<std::uint64_t> InvoluntarySwitches() = 0;

  // A hardware cycle counter for the calling thread, counting user space only.
  // Null when the kernel offers none to this process; `why` then says why.
  virtual std::unique_ptr<HardwareCycleCounter> OpenCycleCounter(std::string& why) = 0;
};

// The running system. One instance for the process; safe to use from any thread.
Machine& RealMachine();

}  // namespace tarvo::coreclock
