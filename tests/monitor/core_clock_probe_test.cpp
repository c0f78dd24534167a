/*
 * Checks how results of the core-clock library become the monitor's figures, at three levels.
 * Hand-made results go straight through FromCoreClock(), then CoreClockCpuProbe runs on a scripted
 * machine, and last a Monitor takes a sample through that probe. The scripted clocks are known in
 * advance, so the measured figures can be compared with them. The probe tests share a fixture
 * whose fakes may be changed after the probe is built.
 */
#include "monitor/core_clock_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "tests/fakes/fake_core_clock.h"
#include "tests/fakes/fake_monitor.h"

namespace tarvo::monitor {
namespace {

using coreclock::CoreClockResult;
using coreclock::CpuStatus;
using coreclock::Method;

// The spread is filled in even when there is no frequency, so the test can tell whether the
// conversion drops it.
CoreClockResult Result(CpuStatus status, std::optional<double> hz, Method method, bool agreement) {
  CoreClockResult result;
  result.cpu = 3;
  result.status = status;
  result.hz = hz;
  result.spread = 0.0025;
  result.method = method;
  result.agreement = agreement;
  return result;
}

struct Conversion {
  const char* name;
  CoreClockResult result;
  double hz;  // NaN: no figure
  std::string method;
  std::string method_name;
  // No value means that nothing was measured; false means that a measurement was made but the
  // methods did not agree. The input holds a plain false in both cases, so the status has to
  // decide.
  std::optional<bool> agreement;
  std::string note;
};

class FromCoreClockTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(FromCoreClockTest, GivesTheFigureOrSaysWhyThereIsNone) {
  const Conversion& c = GetParam();
  // The parameter is const, so the kernel's figure is added to a copy.
  CoreClockResult result = c.result;
  result.kernel_hz = 2.9e9;
  const ProbeResult figure = FromCoreClock(result);
  // NaN is not equal even to itself, so a missing figure needs its own branch: EXPECT_DOUBLE_EQ
  // would fail on it.
  if (std::isnan(c.hz)) {
    EXPECT_TRUE(std::isnan(figure.hz));
    EXPECT_TRUE(std::isnan(figure.spread));
  } else {
    EXPECT_DOUBLE_EQ(figure.hz, c.hz);
    EXPECT_DOUBLE_EQ(figure.spread, 0.0025);
  }
  EXPECT_EQ(figure.method, c.method);
  EXPECT_EQ(figure.method_name, c.method_name);
  EXPECT_EQ(figure.agreement, c.agreement);
  EXPECT_EQ(figure.note, c.note);
  EXPECT_DOUBLE_EQ(figure.kernel_hz, 2.9e9) << "the kernel's figure is kept whatever the probe gave";
}

// The rows without a figure still carry AdditionChain in their input, yet expect empty method
// texts: a method is named only together with a figure.
INSTANTIATE_TEST_SUITE_P(
    Results, FromCoreClockTest,
    ::testing::Values(
        Conversion{"Chains", Result(CpuStatus::Measured, 3.5e9, Method::AdditionChain, true), 3.5e9,
                   "addition_chain", "addition chain", true, ""},
        Conversion{"Multiplication", Result(CpuStatus::Measured, 3.4e9, Method::MultiplicationChain, true),
                   3.4e9, "multiplication_chain", "multiplication chain", true, ""},
        // The hardware counter gives the figure even when the chains do not agree with it.
        Conversion{"CounterWithoutAgreement",
                   Result(CpuStatus::Measured, 3.6e9, Method::HardwareCounter, false), 3.6e9,
                   "hardware_counter", "hardware counter", false, ""},
        Conversion{"ChainsDisagree", Result(CpuStatus::Measured, std::nullopt, Method::AdditionChain, false),
                   NAN, "", "", false, "the chains disagree"},
        Conversion{"NotAllowed", Result(CpuStatus::NotAllowed, std::nullopt, Method::AdditionChain, false),
                   NAN, "", "", std::nullopt, "this process may not run on it"},
        Conversion{"PinFailed", Result(CpuStatus::PinFailed, std::nullopt, Method::AdditionChain, false), NAN,
                   "", "", std::nullopt, "the probe could not be moved there"}),
    [](const ::testing::TestParamInfo<Conversion>& param) { return std::string(param.param.name); });

// The core-clock library on a scripted machine: CPUs 0 and 2 of four allowed,
// each at its own clock.
class CoreClockCpuProbeTest : public ::testing::Test {
 protected:
  CoreClockCpuProbeTest() {
    machine.affinity = {0, 2};
    core.cpu_hz = {{0, 3.5e9}, {2, 2.8e9}};
    // Only CPU 2 has a kernel figure, and it differs from the scripted 2.8 GHz, so a mix-up of the
    // two would show.
    machine.kernel_hz = {{2, 2.9e9}};
  }

  // The core is built from the source and the machine. Members are initialised in the order they
  // are declared, so it must stay after both.
  testing::FakeSource source;
  testing::FakeMachine machine;
  testing::FakeCore core{source, machine};
};

TEST_F(CoreClockCpuProbeTest, ProbesTheAllowedCpusAndPutsTheAffinityBack) {
  CoreClockCpuProbe probe(core.Services());
  EXPECT_EQ(probe.Cpus(), (std::vector<int>{0, 2}));
  const ProbeResult figure = probe.Probe(2);
  // One part in a million, here 2,800 Hz, leaves room for rounding in the measurement.
  EXPECT_NEAR(figure.hz, 2.8e9, 2.8e9 * 1e-6);
  EXPECT_EQ(figure.agreement, std::optional<bool>(true));
  EXPECT_FALSE(figure.method.empty());
  EXPECT_DOUBLE_EQ(figure.kernel_hz, 2.9e9);
  // Probing CPU 2 must not leave the affinity narrowed to it, or CPU 0 would no longer be allowed
  // afterwards.
  EXPECT_EQ(machine.affinity, (std::vector<int>{0, 2}));
}

TEST_F(CoreClockCpuProbeTest, CounterInvarianceComesFromCpuid) {
  CoreClockCpuProbe probe(core.Services());
  EXPECT_EQ(probe.CounterInvariant(), std::nullopt) << "no extended leaf 0x80000007";
  // Leaf 0x80000000 reports the highest extended leaf in EAX; 0x80000008 puts leaf 0x80000007
  // within range.
  source.cpuid[0x8000'0000u] = os::CpuidResult{0x8000'0008u, 0, 0, 0};
  // Bit 8 of EDX in this leaf marks an invariant time-stamp counter.
  source.cpuid[0x8000'0007u] = os::CpuidResult{0, 0, 0, 1u << 8};
  EXPECT_EQ(probe.CounterInvariant(), std::optional<bool>(true));
  // The leaf is present but the bit is clear, which is a firm false and not an unknown. The same
  // probe gives the new answer, so it must not keep the earlier one.
  source.cpuid[0x8000'0007u] = os::CpuidResult{0, 0, 0, 0};
  EXPECT_EQ(probe.CounterInvariant(), std::optional<bool>(false));
}

// The monitor over the library: the first sample already has every allowed CPU's figure.
TEST_F(CoreClockCpuProbeTest, TheFirstSampleHasEveryCpu) {
  CoreClockCpuProbe probe(core.Services());
  testing::FakeMonitorClock clock;
  Monitor monitor(1.0, source, clock, &probe);
  monitor.Begin();
  const MonitorSample sample = monitor.TakeSample();
  // An assertion that stops the test, since the lines below index the list. They do so by
  // position, not by CPU number: entry 1 is CPU 2.
  ASSERT_EQ(sample.cpus.size(), 2u);
  EXPECT_EQ(sample.cpus[0].cpu, 0);
  EXPECT_NEAR(sample.cpus[0].hz, 3.5e9, 3.5e9 * 1e-6);
  EXPECT_EQ(sample.cpus[1].cpu, 2);
  EXPECT_NEAR(sample.cpus[1].hz, 2.8e9, 2.8e9 * 1e-6);
}

}  // namespace
}  // namespace tarvo::monitor
