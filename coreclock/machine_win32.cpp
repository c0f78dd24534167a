// The core clock's view of a Windows system (processor group 0: the first 64
// logical processors, which is every processor of all but the largest
// machines):
//
//   OnlineCpus        the processors of the system's affinity mask
//                     (GetProcessAffinityMask).
//   Get/SetAffinity   GetThreadGroupAffinity / SetThreadAffinityMask of the
//                     calling thread.
//   KernelCurrentHz   the current MHz that the power manager reports for the
//                     processor (CallNtPowerInformation, ProcessorInformation).
//   KernelCounterHz   none: Windows publishes no figure for the time-stamp
//                     counter's rate.
//   ThreadProcessorSeconds  GetThreadTimes: the calling thread's user and
//                     kernel time (in the system's clock ticks, 15.6 ms by
//                     default; the scheduler then budgets by the probes'
//                     elapsed time). QueryThreadCycleTime would be finer, but
//                     Wine answers it with "not implemented".
//   OpenCycleCounter  none: Windows offers programs no core cycle counter (its
//                     thread cycle times count the time-stamp counter).
#include <windows.h>
// After windows.h, which it needs.
#include <powrprof.h>

#include <vector>

#include "coreclock/machine.h"
#include "platform/os/clock.h"

namespace tarvo::coreclock {

namespace {

constexpr int kGroupSize = 64;

std::vector<int> CpusOfMask(DWORD_PTR mask) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < kGroupSize; ++cpu) {
    if ((mask >> cpu) & 1U) cpus.push_back(cpu);
  }
  return cpus;
}

// One processor's entry of the ProcessorInformation power information.
struct ProcessorPowerInformation {
  ULONG Number;
  ULONG MaxMhz;
  ULONG CurrentMhz;
  ULONG MhzLimit;
  ULONG MaxIdleState;
  ULONG CurrentIdleState;
};

class WindowsMachine final : public Machine {
 public:
  std::vector<int> OnlineCpus() override {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != FALSE && system != 0) {
      return CpusOfMask(system);
    }
    std::vector<int> cpus;
    const DWORD count = ::GetActiveProcessorCount(0);
    for (DWORD cpu = 0; cpu < count && cpu < kGroupSize; ++cpu) cpus.push_back(static_cast<int>(cpu));
    return cpus;
  }

  std::vector<int> GetAffinity() override {
    GROUP_AFFINITY affinity{};
    if (::GetThreadGroupAffinity(::GetCurrentThread(), &affinity) == FALSE || affinity.Group != 0) return {};
    return CpusOfMask(affinity.Mask);
  }

  bool SetAffinity(const std::vector<int>& cpus) override {
    DWORD_PTR mask = 0;
    for (const int cpu : cpus) {
      if (cpu < 0 || cpu >= kGroupSize) return false;
      mask |= DWORD_PTR{1} << cpu;
    }
    return mask != 0 && ::SetThreadAffinityMask(::GetCurrentThread(), mask) != 0;
  }

  std::optional<double> KernelCurrentHz(int cpu) override {
    if (cpu < 0) return std::nullopt;
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    const DWORD count = info.dwNumberOfProcessors;
    if (static_cast<DWORD>(cpu) >= count) return std::nullopt;
    std::vector<ProcessorPowerInformation> processors(count);
    const auto bytes = static_cast<ULONG>(processors.size() * sizeof(ProcessorPowerInformation));
    if (::CallNtPowerInformation(ProcessorInformation, nullptr, 0, processors.data(), bytes) != 0) {
      return std::nullopt;
    }
    for (const ProcessorPowerInformation& processor : processors) {
      if (processor.Number == static_cast<ULONG>(cpu) && processor.CurrentMhz > 0) {
        return processor.CurrentMhz * 1e6;
      }
    }
    return std::nullopt;
  }

  std::optional<KernelCounterFigure> KernelCounterHz() override { return std::nullopt; }

  // Windows keeps no such count per thread for the thread itself.
  std::optional<std::uint64_t> InvoluntarySwitches() override { return std::nullopt; }

  double ThreadProcessorSeconds() override { return os::SystemClock().ThreadProcessorSeconds(); }

  // The thread times move by the clock's tick (the time adjustment's
  // increment; 15.6 ms unless a program asked for a faster timer).
  double ThreadProcessorStepSeconds() override {
    DWORD adjustment = 0;
    DWORD increment = 0;
    BOOL disabled = FALSE;
    if (::GetSystemTimeAdjustment(&adjustment, &increment, &disabled) != FALSE && increment > 0) {
      return static_cast<double>(increment) * 1e-7;
    }
    return 0.015625;
  }

  std::unique_ptr<HardwareCycleCounter> OpenCycleCounter(std::string& why) override {
    why = "Windows offers programs no hardware cycle counter";
    return nullptr;
  }
};

}  // namespace

Machine& RealMachine() {
  static WindowsMachine machine;
  return machine;
}

}  // namespace tarvo::coreclock
