// The core clock's view of Windows: processors and affinity as the system
// reports them, the power manager's current MHz, no kernel counter figure and
// no hardware cycle counter; and a probe of every processor on the real
// machine, pinned and put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coreclock/machine.h"
#include "coreclock/probe.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo::coreclock {
namespace {

std::vector<int> CpusOf(DWORD_PTR mask) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if ((mask >> cpu) & 1U) cpus.push_back(cpu);
  }
  return cpus;
}

TEST(WindowsMachineTest, ProcessorsAndAffinityAreTheSystems) {
  Machine& machine = RealMachine();
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_NE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system), FALSE);
  EXPECT_EQ(machine.OnlineCpus(), CpusOf(system));
  const std::vector<int> allowed = machine.GetAffinity();
  EXPECT_EQ(allowed, CpusOf(process));

  // Pinned to the last processor, and back.
  ASSERT_FALSE(allowed.empty());
  ASSERT_TRUE(machine.SetAffinity({allowed.back()}));
  EXPECT_EQ(machine.GetAffinity(), std::vector<int>{allowed.back()});
  EXPECT_EQ(::GetCurrentProcessorNumber(), static_cast<DWORD>(allowed.back()));
  ASSERT_TRUE(machine.SetAffinity(allowed));
  EXPECT_EQ(machine.GetAffinity(), allowed);

  EXPECT_FALSE(machine.SetAffinity({}));
  EXPECT_FALSE(machine.SetAffinity({64}));
  EXPECT_FALSE(machine.SetAffinity({-1}));
  EXPECT_EQ(machine.GetAffinity(), allowed);
}

TEST(WindowsMachineTest, TheSystemsFiguresAndWhatItDoesNotHave) {
  Machine& machine = RealMachine();
  for (const int cpu : machine.OnlineCpus()) {
    SCOPED_TRACE(cpu);
    // The power manager's current MHz where it gives one (Wine reads it from
    // the host); a figure is whole MHz and positive.
    if (const auto hz = machine.KernelCurrentHz(cpu)) {
      EXPECT_GT(*hz, 0.0);
      EXPECT_EQ(static_cast<long long>(*hz) % 1'000'000, 0);
    }
  }
  EXPECT_FALSE(machine.KernelCurrentHz(-1).has_value());
  EXPECT_FALSE(machine.KernelCurrentHz(4096).has_value());
  EXPECT_FALSE(machine.KernelCounterHz().has_value());
  std::string why;
  EXPECT_EQ(machine.OpenCycleCounter(why), nullptr);
  EXPECT_EQ(why, "Windows offers programs no hardware cycle counter");
}

// Every processor is probed on itself, with the chains, and the thread's
// affinity is what it was afterwards.
TEST(WindowsMachineTest, EveryProcessorIsProbedByTheChainsAndTheAffinityIsPutBack) {
  const std::vector<int> allowed = RealMachine().GetAffinity();
  ProbeSettings settings;
  settings.long_windows = 4;
  CoreClockProbe probe({}, settings);
  const std::vector<CoreClockResult> results = probe.ProbeCpus(allowed);
  EXPECT_FALSE(probe.HardwareCounterAvailable());
  EXPECT_EQ(probe.HardwareCounterNote(), "Windows offers programs no hardware cycle counter");
  ASSERT_EQ(results.size(), allowed.size());
  for (const CoreClockResult& result : results) {
    SCOPED_TRACE(result.cpu);
    EXPECT_EQ(result.status, CpuStatus::Probed);
    EXPECT_FALSE(result.hardware.has_value());
    EXPECT_GT(result.addition.windows, 0);
    EXPECT_GT(result.multiplication.windows, 0);
    EXPECT_GT(result.addition.hz, 0.0);
    EXPECT_TRUE(result.timing.timebase == "invariant counter" ||
                result.timing.timebase == "high-resolution clock")
        << result.timing.timebase;
  }
  EXPECT_EQ(RealMachine().GetAffinity(), allowed);
}

}  // namespace
}  // namespace tarvo::coreclock
