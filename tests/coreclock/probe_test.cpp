#include "coreclock/probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coreclock/core_clock.h"
#include "tests/fakes/fake_core_clock.h"

namespace tarvo::coreclock {
namespace {

using testing::FakeCore;
using testing::FakeMachine;
using testing::FakeSource;

// The settings most tests here use: eight windows of 196,608 cycles per chain,
// the median of the best half, so that the arithmetic stays easy to follow.
ProbeSettings Eight() {
  ProbeSettings settings;
  settings.windows = 8;
  settings.addition_blocks = 768;
  settings.multiplication_blocks = 256;
  settings.best_fraction = 0.5;
  return settings;
}

class ProbeTest : public ::testing::Test {
 protected:
  FakeSource source;
  FakeMachine machine;
  FakeCore core{source, machine};
};

// --- The robust figure -------------------------------------------------------

struct RobustCase {
  std::vector<double> figures;
  double hz;
  double spread;
  int windows;
};

class RobustFigureTest : public ::testing::TestWithParam<RobustCase> {};

TEST_P(RobustFigureTest, MedianAndRangeOfTheBestHalf) {
  const RobustCase& c = GetParam();
  const ChainFigure figure = RobustFigure(c.figures);
  EXPECT_DOUBLE_EQ(figure.hz, c.hz);
  EXPECT_NEAR(figure.spread, c.spread, 1e-12);
  EXPECT_EQ(figure.windows, c.windows);
}

INSTANTIATE_TEST_SUITE_P(Cases, RobustFigureTest,
                         ::testing::Values(
                             // Eight windows: the best four are 100, 99, 98, 97; their median is 98.5.
                             RobustCase{{50, 97, 100, 10, 98, 99, 20, 30}, 98.5, 3.0 / 98.5, 8},
                             // Seven windows: the best four (half, rounded up) are 10, 9, 8, 7.
                             RobustCase{{1, 2, 3, 7, 8, 9, 10}, 8.5, 3.0 / 8.5, 7},
                             // Five: the best three, median 9.
                             RobustCase{{4, 9, 10, 8, 1}, 9, 2.0 / 9, 5},
                             // One window is its own figure, with no spread.
                             RobustCase{{42}, 42, 0, 1},
                             // Windows that measured nothing or nonsense do not count.
                             RobustCase{{0, -5, NAN, INFINITY, 6, 4}, 6, 0, 2}, RobustCase{{}, 0, 0, 0}));

// --- Known answers with a scripted clock --------------------------------------

struct ClockCase {
  double core_hz;
  double clock_speed;  // how fast the high-resolution clock runs against true time
};

class KnownAnswerTest : public ProbeTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(KnownAnswerTest, FigureIsTheCoreClockDividedByTheClockSpeed) {
  core.hz = GetParam().core_hz;
  core.clock_speed = GetParam().clock_speed;
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeHere(0);

  const double expected = GetParam().core_hz / GetParam().clock_speed;
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / expected, 1.0, 1e-6);
  EXPECT_NEAR(result.addition.hz / expected, 1.0, 1e-6);
  EXPECT_NEAR(result.multiplication.hz / expected, 1.0, 1e-6);
  EXPECT_TRUE(result.agreement);
  EXPECT_NEAR(result.chain_ratio, 1.0, 1e-6);
  EXPECT_EQ(result.status, CpuStatus::Measured);
  EXPECT_FALSE(result.hardware.has_value());
}

INSTANTIATE_TEST_SUITE_P(Clocks, KnownAnswerTest,
                         ::testing::Values(ClockCase{3.5e9, 1.0}, ClockCase{3.5e9, 1.25},
                                           ClockCase{2.0e9, 0.8}, ClockCase{800e6, 1.25}));

TEST_F(ProbeTest, WindowsAlternateTheChainsAfterTheWarmUp) {
  ProbeSettings settings = Eight();
  settings.windows = 3;
  settings.warm_up_windows = 1;
  CoreClockProbe probe(core.Services(), settings);
  const CoreClockResult result = probe.ProbeHere(0);

  const auto add = std::make_pair(Chain::Addition, settings.addition_blocks);
  const auto mul = std::make_pair(Chain::Multiplication, settings.multiplication_blocks);
  EXPECT_EQ(core.runs,
            (std::vector<std::pair<Chain, std::uint64_t>>{add, mul, add, mul, add, mul, add, mul}));
  EXPECT_EQ(result.addition.windows, 3);
  EXPECT_EQ(result.multiplication.windows, 3);
  // Both windows of the default settings are the same number of cycles.
  EXPECT_EQ(settings.addition_blocks * kAdditionCyclesPerInstruction,
            settings.multiplication_blocks * kMultiplicationCyclesPerInstruction);
}

TEST_F(ProbeTest, TheProgramsSettingsTakeTheBestQuarterOf64ShortWindows) {
  const ProbeSettings settings;
  EXPECT_EQ(settings.windows, 64);
  EXPECT_EQ(settings.best_fraction, 0.25);
  // 24,576 cycles per window for either chain: 7 us at 3.5 GHz.
  EXPECT_EQ(settings.addition_blocks * kChainBlockLength * kAdditionCyclesPerInstruction, 24'576u);
  EXPECT_EQ(settings.multiplication_blocks * kChainBlockLength * kMultiplicationCyclesPerInstruction,
            24'576u);

  core.hz = 3.5e9;
  // Three windows in four of each chain are disturbed, each by a different amount.
  core.delays = {0, 0};
  for (int window = 0; window < 64; ++window) {
    const double delay = window % 4 == 0 ? 0 : 1e-7 * window;
    core.delays.push_back(delay);
    core.delays.push_back(delay);
  }
  CoreClockProbe probe(core.Services(), settings);
  const CoreClockResult result = probe.ProbeHere(0);
  EXPECT_EQ(core.runs.size(), 2u * (64 + 1));
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / 3.5e9, 1.0, 1e-6);
  EXPECT_NEAR(result.spread, 0, 1e-6);
  EXPECT_EQ(result.addition.windows, 64);
}

TEST_F(ProbeTest, EveryWindowIsCorrectedForTheCostOfItsClockReadings) {
  // Each reading of the clock moves it on by 20 ns, on top of the chains.
  source.perf_step = 20'000;  // picoseconds
  core.hz = 3.0e9;
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeHere(0);
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / 3.0e9, 1.0, 1e-6);
}

TEST_F(ProbeTest, DisturbedWindowsDoNotMoveTheFigure) {
  core.hz = 3.0e9;
  // Three of the eight timed addition windows are stretched by an interrupt
  // (the first two runs are the warm-up).
  core.delays = {0, 0, 20e-6, 0, 0, 0, 5e-6, 0, 0, 0, 50e-6};
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeHere(0);
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / 3.0e9, 1.0, 1e-6);
  EXPECT_NEAR(result.addition.spread, 0, 1e-6);
}

TEST_F(ProbeTest, ProbeCostIsTheClockTimeOfTheWholeProbe) {
  core.hz = 2.0e9;
  const ProbeSettings settings = Eight();
  CoreClockProbe probe(core.Services(), settings);
  const CoreClockResult result = probe.ProbeHere(0);
  // (windows + warm-up) x 2 chains x 196,608 cycles at 2 GHz.
  const double expected = (settings.windows + settings.warm_up_windows) * 2 * 196'608 / 2.0e9;
  EXPECT_NEAR(result.probe_seconds, expected, 1e-9);
}

// --- The agreement rule ------------------------------------------------------

struct AgreementCase {
  double multiplication_scale;  // the multiplication chain's figure is the clock / this
  bool agreement;
};

class AgreementTest : public ProbeTest, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(AgreementTest, FigureOnlyWhenTheChainsAgreeWithinTwoPercent) {
  core.hz = 3.0e9;
  core.multiplication_cycles = 3 * GetParam().multiplication_scale;
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeHere(0);

  EXPECT_NEAR(result.chain_ratio, 1.0 / GetParam().multiplication_scale, 1e-6);
  EXPECT_EQ(result.agreement, GetParam().agreement);
  EXPECT_EQ(result.hz.has_value(), GetParam().agreement);
  // Both chain figures are kept either way, so the caller can say how they differ.
  EXPECT_NEAR(result.addition.hz / 3.0e9, 1.0, 1e-6);
  EXPECT_NEAR(result.multiplication.hz * GetParam().multiplication_scale / 3.0e9, 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Ratios, AgreementTest,
                         ::testing::Values(AgreementCase{1.0, true}, AgreementCase{1.0 / 1.019, true},
                                           AgreementCase{1.0 / 0.981, true},
                                           AgreementCase{1.0 / 1.021, false},
                                           AgreementCase{1.0 / 0.979, false},
                                           // An older core whose multiplication takes four cycles.
                                           AgreementCase{4.0 / 3.0, false}));

TEST_F(ProbeTest, TheSteadierChainGivesTheFigure) {
  core.hz = 3.0e9;
  // The multiplications (warm-up first) scatter by up to 0.8 %, the additions not at all.
  core.multiplication_scale = {1.0, 1.000, 1.004, 1.008, 1.002, 1.006, 1.001, 1.003, 1.005};
  CoreClockProbe probe(core.Services(), Eight());
  CoreClockResult result = probe.ProbeHere(0);
  EXPECT_GT(result.multiplication.spread, 0.002);
  EXPECT_EQ(result.method, Method::AdditionChain);
  EXPECT_DOUBLE_EQ(result.spread, result.addition.spread);

  // Now every timed addition is stretched a little, and the multiplications are clean.
  core.delays = {0, 0};
  for (int window = 1; window <= 8; ++window) {
    core.delays.push_back(window * 0.1e-6);
    core.delays.push_back(0);
  }
  result = probe.ProbeHere(0);
  EXPECT_GT(result.addition.spread, 0.002);
  EXPECT_EQ(result.method, Method::MultiplicationChain);
  EXPECT_DOUBLE_EQ(result.spread, result.multiplication.spread);
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_DOUBLE_EQ(*result.hz, result.multiplication.hz);
}

// --- The hardware cycle counter ----------------------------------------------

TEST_F(ProbeTest, WithoutAHardwareCounterTheChainsGiveTheFigureAndTheReasonIsKept) {
  machine.offer_counter = false;
  machine.refusal = "the kernel offers none";
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeHere(0);
  EXPECT_FALSE(probe.HardwareCounterAvailable());
  EXPECT_EQ(probe.HardwareCounterNote(), "the kernel offers none");
  EXPECT_FALSE(result.hardware.has_value());
  EXPECT_NE(result.method, Method::HardwareCounter);
  EXPECT_TRUE(result.hz.has_value());
}

struct HardwareCase {
  double hardware_scale;  // the counter's cycles against the chains' (whole cycles per window)
  double multiplication_scale;
  bool agreement;
};

class HardwareCounterTest : public ProbeTest, public ::testing::WithParamInterface<HardwareCase> {};

TEST_P(HardwareCounterTest, TheCounterIsThePrimaryFigureAndTheChainsCrossCheckIt) {
  machine.offer_counter = true;
  core.hz = 2.5e9;
  core.hardware_scale = GetParam().hardware_scale;
  core.multiplication_cycles = 3 * GetParam().multiplication_scale;
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeHere(0);

  EXPECT_TRUE(probe.HardwareCounterAvailable());
  EXPECT_EQ(machine.counters_opened, 1);
  EXPECT_EQ(result.method, Method::HardwareCounter);
  ASSERT_TRUE(result.hardware.has_value());
  // The counter's figure is reported even when the chains do not confirm it.
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / (2.5e9 * GetParam().hardware_scale), 1.0, 1e-6);
  EXPECT_EQ(result.agreement, GetParam().agreement);
}

INSTANTIATE_TEST_SUITE_P(Counts, HardwareCounterTest,
                         ::testing::Values(HardwareCase{1.0, 1.0, true}, HardwareCase{1.015625, 1.0, true},
                                           HardwareCase{1.0625, 1.0, false},
                                           // The counter agrees with the additions, but the chains
                                           // disagree among themselves.
                                           HardwareCase{1.0, 1.1, false}));

TEST_F(ProbeTest, TheCounterIsOpenedOnceAndOnlyWhenWanted) {
  machine.offer_counter = true;
  CoreClockProbe probe(core.Services(), Eight());
  probe.ProbeHere(0);
  probe.ProbeHere(1);
  EXPECT_EQ(machine.counters_opened, 1);

  ProbeSettings settings = Eight();
  settings.use_hardware_counter = false;
  CoreClockProbe chains_only(core.Services(), settings);
  const CoreClockResult result = chains_only.ProbeHere(0);
  EXPECT_EQ(machine.counters_opened, 1);
  EXPECT_FALSE(result.hardware.has_value());
}

// --- Every CPU ---------------------------------------------------------------

TEST_F(ProbeTest, EveryCpuIsProbedPinnedAndTheAffinityIsPutBack) {
  machine.online = {0, 1, 2, 3};
  machine.affinity = {0, 1, 3};  // CPU 2 is outside the process's set
  machine.refused = {3};         // and CPU 3 cannot be reached
  machine.kernel_hz = {{0, 3.1e9}, {2, 1.2e9}};
  core.cpu_hz = {{0, 3.1e9}, {1, 2.2e9}};
  CoreClockProbe probe(core.Services(), Eight());
  const std::vector<CoreClockResult> results = probe.ProbeEveryCpu();

  ASSERT_EQ(results.size(), 4u);
  for (int cpu = 0; cpu < 4; ++cpu) EXPECT_EQ(results[static_cast<std::size_t>(cpu)].cpu, cpu);
  EXPECT_EQ(results[0].status, CpuStatus::Measured);
  EXPECT_EQ(results[1].status, CpuStatus::Measured);
  EXPECT_EQ(results[2].status, CpuStatus::NotAllowed);
  EXPECT_EQ(results[3].status, CpuStatus::PinFailed);
  ASSERT_TRUE(results[0].hz && results[1].hz);
  EXPECT_NEAR(*results[0].hz / 3.1e9, 1.0, 1e-6);
  EXPECT_NEAR(*results[1].hz / 2.2e9, 1.0, 1e-6);
  EXPECT_FALSE(results[2].hz || results[3].hz);
  // The kernel's figure is read for every CPU that has one, probed or not.
  EXPECT_EQ(results[0].kernel_hz, 3.1e9);
  EXPECT_FALSE(results[1].kernel_hz.has_value());
  EXPECT_EQ(results[2].kernel_hz, 1.2e9);

  // Each pin is followed by the original set, and the thread ends where it began.
  const std::vector<int> original = {0, 1, 3};
  EXPECT_EQ(machine.set_affinity_calls,
            (std::vector<std::vector<int>>{{0}, original, {1}, original, {3}, original}));
  EXPECT_EQ(machine.affinity, original);
}

TEST_F(ProbeTest, AThreadWhoseAffinityCannotBeReadIsNotMoved) {
  machine.affinity = {};
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeCpu(1);
  EXPECT_EQ(result.status, CpuStatus::PinFailed);
  EXPECT_TRUE(machine.set_affinity_calls.empty());
  EXPECT_TRUE(core.runs.empty());
}

TEST_F(ProbeTest, ADisagreementIsProbedAgainUpToTheAttempts) {
  machine.online = {0};
  machine.affinity = {0};
  ProbeSettings settings = Eight();
  settings.windows = 1;
  settings.warm_up_windows = 0;
  // The first two probes' multiplications run 5 % slow, the third is clean.
  core.multiplication_scale = {1.05, 1.05};
  CoreClockProbe probe(core.Services(), settings);
  std::vector<CoreClockResult> results = probe.ProbeEveryCpu(3, 40);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].agreement);
  EXPECT_EQ(core.runs.size(), 6u);
  EXPECT_EQ(source.sleeps, (std::vector<std::uint32_t>{40, 80}));
  // The cost is that of the three probes: three addition windows and three
  // multiplication windows (two of them 5 % long) of 196,608 cycles at 3 GHz,
  // and the clock's readings, which cost nothing here.
  EXPECT_NEAR(results[0].probe_seconds, (3 + 1.05 + 1.05 + 1) * 196'608 / 3.0e9, 1e-9);
  EXPECT_NEAR(results[0].probe_processor_seconds, results[0].probe_seconds, 1e-9);

  core.runs.clear();
  source.sleeps.clear();
  core.multiplication_scale = {1.05, 1.05, 1.05};
  results = probe.ProbeEveryCpu(3, 40);
  EXPECT_FALSE(results[0].agreement);
  EXPECT_FALSE(results[0].hz.has_value());
  EXPECT_EQ(core.runs.size(), 6u);
  EXPECT_EQ(source.sleeps, (std::vector<std::uint32_t>{40, 80}));

  // One attempt, the default, never waits.
  source.sleeps.clear();
  core.multiplication_scale = {1.05};
  results = probe.ProbeEveryCpu();
  EXPECT_FALSE(results[0].agreement);
  EXPECT_TRUE(source.sleeps.empty());
}

TEST_F(ProbeTest, ProcessorTimeLeavesOutTheTimeThreadWasPreempted) {
  core.hz = 2.0e9;
  core.delays = {0, 0, 1e-3};  // the first timed window is preempted for 1 ms
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult result = probe.ProbeCpu(0);
  const double chains = (8 + 1) * 2 * 196'608 / 2.0e9;
  EXPECT_NEAR(result.probe_processor_seconds, chains, 1e-9);
  EXPECT_NEAR(result.probe_seconds, chains + 1e-3, 1e-9);
}

TEST_F(ProbeTest, APinnedProbeCountsThePinningInItsCost) {
  machine.affinity = {0, 1};
  CoreClockProbe probe(core.Services(), Eight());
  const CoreClockResult here = probe.ProbeHere(1);
  source.journal.clear();
  const CoreClockResult pinned = probe.ProbeCpu(1);
  EXPECT_EQ(pinned.cpu, 1);
  EXPECT_GE(pinned.probe_seconds, here.probe_seconds);
  // The clock is read before the pin and after the affinity is put back.
  EXPECT_EQ(source.journal.front(), "qpc");
  EXPECT_EQ(source.journal.back(), "qpc");
}

// --- Counter invariance -------------------------------------------------------

struct InvarianceCase {
  std::uint32_t highest_extended_leaf;
  std::uint32_t edx;
  bool known;
  bool invariant;
};

class InvarianceTest : public ::testing::TestWithParam<InvarianceCase> {};

TEST_P(InvarianceTest, ReadsLeaf80000007Bit8) {
  FakeSource source;
  source.cpuid[0x8000'0000u] = os::CpuidResult{GetParam().highest_extended_leaf, 0, 0, 0};
  source.cpuid[0x8000'0007u] = os::CpuidResult{0, 0, 0, GetParam().edx};
  const CounterInvariance invariance = ReadCounterInvariance(source);
  EXPECT_EQ(invariance.known, GetParam().known);
  EXPECT_EQ(invariance.invariant, GetParam().invariant);
  // Leaf 0x80000007 is only run when the processor has it.
  EXPECT_EQ(source.Count("cpuid " + std::to_string(0x8000'0007u)), GetParam().known ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Leaves, InvarianceTest,
                         ::testing::Values(InvarianceCase{0x8000'0008u, 1u << 8, true, true},
                                           InvarianceCase{0x8000'0007u, 0xFFFF'FEFFu, true, false},
                                           InvarianceCase{0x8000'0007u, 0x100u | 0x80u, true, true},
                                           InvarianceCase{0x8000'0004u, 1u << 8, false, false},
                                           // A processor without extended leaves echoes something else.
                                           InvarianceCase{0x0000'000Du, 1u << 8, false, false}));

// --- Summary -------------------------------------------------------------------

TEST(SummariseTest, LowestMedianHighestOverTheCpusWithAFigure) {
  auto cpu = [](std::optional<double> hz) {
    CoreClockResult result;
    result.hz = hz;
    return result;
  };
  ClockSummary summary = Summarise({cpu(3.0e9), cpu(std::nullopt), cpu(1.0e9), cpu(2.0e9)});
  EXPECT_EQ(summary.cpus_with_figure, 3);
  EXPECT_EQ(summary.lowest_hz, 1.0e9);
  EXPECT_EQ(summary.median_hz, 2.0e9);
  EXPECT_EQ(summary.highest_hz, 3.0e9);

  summary = Summarise({cpu(4.0e9), cpu(1.0e9), cpu(2.0e9), cpu(3.0e9)});
  EXPECT_EQ(summary.median_hz, 2.5e9);

  summary = Summarise({cpu(std::nullopt)});
  EXPECT_EQ(summary.cpus_with_figure, 0);
  EXPECT_EQ(summary.median_hz, 0);
}

}  // namespace
}  // namespace tarvo::coreclock
