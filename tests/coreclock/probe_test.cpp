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

// The runs of one probe with the default settings: the warm-up, then the long
// multiplication windows in two halves around the short ones and the additions.
constexpr std::size_t kWarmUpRuns = 2;
constexpr std::size_t kFirstLong = kWarmUpRuns;     // 8 runs
constexpr std::size_t kShort = kFirstLong + 8;      // 16 runs
constexpr std::size_t kAddition = kShort + 16;      // 8 runs
constexpr std::size_t kSecondLong = kAddition + 8;  // 8 runs
constexpr std::size_t kRuns = kSecondLong + 8;

class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() { core.fixed_seconds = 40e-9; }  // every window costs 40 ns besides its chain

  FakeSource source;
  FakeMachine machine;
  FakeCore core{source, machine};
};

// --- Known answers ---------------------------------------------------------------

struct ClockCase {
  double core_hz;
  double clock_speed;    // how fast the timebase runs against true time
  double fixed_seconds;  // what every window costs besides its chain
};

class KnownAnswerTest : public ProbeTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(KnownAnswerTest, FigureIsTheCoreClockOverTheTimebasesSpeedWhateverEachWindowCostsBesides) {
  core.hz = GetParam().core_hz;
  core.clock_speed = GetParam().clock_speed;
  core.fixed_seconds = GetParam().fixed_seconds;
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);

  const double expected = GetParam().core_hz / GetParam().clock_speed;
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / expected, 1.0, 1e-6);
  EXPECT_NEAR(result.multiplication.hz / expected, 1.0, 1e-6);
  EXPECT_NEAR(result.addition.hz / expected, 1.0, 1e-6);
  EXPECT_NEAR(result.chain_ratio, 1.0, 1e-6);
  EXPECT_TRUE(result.agreement);
  EXPECT_FALSE(result.contention);
  EXPECT_EQ(result.method, Method::MultiplicationChain);
  EXPECT_EQ(result.status, CpuStatus::Probed);
  EXPECT_EQ(OutcomeOf(result), Outcome::Figure);
  EXPECT_EQ(result.stall_share, 0);
  EXPECT_FALSE(result.hardware.has_value());
  // Nothing scattered: the figure's own error is only the clock's picosecond steps.
  EXPECT_LT(result.uncertainty, 1e-6);
  EXPECT_EQ(result.timing.timebase, "high-resolution clock");
}

INSTANTIATE_TEST_SUITE_P(Clocks, KnownAnswerTest,
                         ::testing::Values(ClockCase{3.5e9, 1.0, 0}, ClockCase{3.5e9, 1.0, 60e-9},
                                           ClockCase{3.5e9, 1.25, 40e-9}, ClockCase{2.0e9, 0.8, 1e-6},
                                           ClockCase{800e6, 1.25, 40e-9}));

TEST_F(ProbeTest, TheLongWindowsStandAroundTheShortAndTheAdditionWindows) {
  const ProbeSettings settings;
  CoreClockProbe probe(core.Services(), settings);
  probe.ProbeHere(0);

  const auto mul_long = std::make_pair(Chain::Multiplication, settings.long_blocks);
  const auto mul_short = std::make_pair(Chain::Multiplication, settings.short_blocks);
  const auto add = std::make_pair(Chain::Addition, settings.addition_blocks);
  std::vector<std::pair<Chain, std::uint64_t>> expected = {mul_long, add};
  expected.insert(expected.end(), 8, mul_long);
  expected.insert(expected.end(), 16, mul_short);
  expected.insert(expected.end(), 8, add);
  expected.insert(expected.end(), 8, mul_long);
  EXPECT_EQ(core.runs, expected);
  // A long window and an addition window are the same 24,576 cycles: 7 us at
  // 3.5 GHz; a short one an eighth of it.
  EXPECT_EQ(settings.long_blocks * kChainBlockLength * kMultiplicationCyclesPerInstruction, 24'576u);
  EXPECT_EQ(settings.addition_blocks * kChainBlockLength * kAdditionCyclesPerInstruction, 24'576u);
  EXPECT_EQ(settings.short_blocks * 8, settings.long_blocks);
}

// --- Disturbances -------------------------------------------------------------------

TEST_F(ProbeTest, StretchedWindowsLeaveTheFigureAndMakeTheStallShare) {
  core.hz = 3.0e9;
  // A 20 us and a 5 us stall in the first long half, a 1 us one in the short windows.
  core.delays.assign(kRuns, 0.0);
  core.delays[kFirstLong + 2] = 20e-6;
  core.delays[kFirstLong + 5] = 5e-6;
  core.delays[kShort + 7] = 1e-6;
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);

  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / 3.0e9, 1.0, 1e-6);
  EXPECT_NEAR(result.timing.stalled_seconds, 26e-6, 1e-9);
  const double chains = (16 * 24'576.0 + 16 * 3'072.0 + 8 * 24'576.0) / 3.0e9 + 40 * 40e-9;
  EXPECT_NEAR(result.timing.elapsed_seconds, chains + 26e-6, 1e-9);
  EXPECT_NEAR(result.stall_share, 26e-6 / (chains + 26e-6), 1e-9);
  EXPECT_NEAR(*WorkHz(result), 3.0e9 * (1 - result.stall_share), 1.0);
}

TEST_F(ProbeTest, AProbeDuringWhichTheThreadWasSwitchedOutGivesNoStallShare) {
  core.delays.assign(kRuns, 0.0);
  core.delays[kShort + 3] = 2e-3;  // another thread of this system ran for 2 ms
  core.switched_out_runs = {kShort + 3};
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);
  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / core.hz, 1.0, 1e-6);
  EXPECT_TRUE(result.timing.switched_out);
  EXPECT_EQ(result.stall_share, 0);
}

TEST_F(ProbeTest, AContendedAdditionChainStillGivesTheMultiplicationFigure) {
  core.hz = 3.4e9;
  core.addition_scale = 1.025;  // a busy neighbour on the core takes 2.5 % of the additions' cycles
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);

  ASSERT_TRUE(result.hz.has_value());
  EXPECT_NEAR(*result.hz / 3.4e9, 1.0, 1e-6);
  EXPECT_EQ(result.method, Method::MultiplicationChain);
  EXPECT_NEAR(result.chain_ratio, 1.025, 1e-6);
  // The check agrees with the figure: a neighbour explains slower additions.
  EXPECT_TRUE(result.agreement);
  EXPECT_TRUE(result.contention);
  EXPECT_GT(result.check_sigmas, kCheckSigmas);
  EXPECT_EQ(OutcomeOf(result), Outcome::Figure);
}

struct ChainCase {
  double multiplication_cycles;  // what one multiplication really takes on this core
  double addition_scale;
  bool figure;
  bool agreement;
  bool contention;
};

class ChainCheckTest : public ProbeTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainCheckTest, WithholdsTheFigureOnlyForARatioThatTheProbesErrorsAndANeighbourCannotExplain) {
  core.multiplication_cycles = GetParam().multiplication_cycles;
  core.addition_scale = GetParam().addition_scale;
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);
  EXPECT_EQ(result.hz.has_value(), GetParam().figure);
  EXPECT_EQ(result.agreement, GetParam().agreement);
  EXPECT_EQ(result.contention, GetParam().contention);
  EXPECT_EQ(OutcomeOf(result), GetParam().figure ? Outcome::Figure : Outcome::Disagreement);
  // Both chains' figures are kept either way, so that a reader can say how they differ.
  EXPECT_GT(result.addition.hz, 0);
  EXPECT_GT(result.multiplication.hz, 0);
}

// These windows have no scatter: the errors are the floor of what the model
// leaves out (kCheckFloor), and the ratio is judged against four times that.
INSTANTIATE_TEST_SUITE_P(
    Chains, ChainCheckTest,
    ::testing::Values(ChainCase{3.0, 1.0, true, true, false},
                      // Within the errors either way: nothing to say.
                      ChainCase{3.0, 1.006, true, true, false}, ChainCase{3.006, 1.0, true, true, false},
                      // Slower additions: a neighbour on the core, the figure stands.
                      ChainCase{3.0, 1.019, true, true, true}, ChainCase{3.0, 1.05, true, true, true},
                      ChainCase{3.0, 1.2, true, true, true},
                      // Slower than a neighbour explains: a multiplication of two cycles reads 1.5.
                      ChainCase{3.0, 1.3, false, false, false}, ChainCase{2.0, 1.0, false, false, false},
                      // Faster additions beyond the errors: the multiplications' count is wrong.
                      ChainCase{3.045, 1.0, false, false, false},
                      // An older core whose multiplication takes four cycles.
                      ChainCase{4.0, 1.0, false, false, false}, ChainCase{3.09, 1.0, false, false, false}));

TEST_F(ProbeTest, AnAdditionChainFasterWithinTheErrorsWidensTheUncertainty) {
  CoreClockProbe probe(core.Services());
  const CoreClockResult clean = probe.ProbeHere(0);
  core.multiplication_cycles = 3.006;  // the multiplications read 0.2 % low
  const CoreClockResult doubtful = probe.ProbeHere(0);
  ASSERT_TRUE(doubtful.hz.has_value());
  EXPECT_TRUE(doubtful.agreement);
  // 1.96 x 0.2 % / sqrt(3): the doubt of a figure that the additions outrun.
  EXPECT_NEAR(doubtful.uncertainty, 1.959964 * (1 - 3.0 / 3.006) / std::sqrt(3.0), 1e-6);
  EXPECT_GT(doubtful.uncertainty, 100 * clean.uncertainty);
}

struct MovedCheckCase {
  double later_hz;  // the clock from the addition windows on, after 3.5 GHz
};

class MovedCheckTest : public ProbeTest, public ::testing::WithParamInterface<MovedCheckCase> {};

// A clock that changed while the probe ran moves the chains apart by as much:
// the check counts that change among its errors, so the figure stands and no
// neighbour is called, while the same ratio from a steady clock is judged.
TEST_P(MovedCheckTest, AClockThatChangedDuringTheProbeExplainsTheChainsRatio) {
  core.hz = 3.5e9;
  core.change_at_run = kAddition;
  core.hz_later = GetParam().later_hz;
  CoreClockProbe probe(core.Services());
  const CoreClockResult moved = probe.ProbeHere(0);
  ASSERT_TRUE(moved.hz.has_value());
  EXPECT_GT(std::fabs(moved.chain_ratio - 1), 0.01);
  EXPECT_TRUE(moved.agreement);
  EXPECT_FALSE(moved.contention);
  EXPECT_LT(std::fabs(moved.check_sigmas), kCheckSigmas);
}

INSTANTIATE_TEST_SUITE_P(Changes, MovedCheckTest,
                         ::testing::Values(MovedCheckCase{3.3e9},    // slower additions, not a neighbour
                                           MovedCheckCase{3.7e9}));  // faster additions, not a wrong count

struct ChangeCase {
  std::size_t at_run;  // the clock changes from this run on
  double later_hz;
};

class ClockChangeTest : public ProbeTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ClockChangeTest, AChangeDuringTheProbeWidensTheUncertaintyAcrossBothSides) {
  core.hz = 3.6e9;
  core.change_at_run = GetParam().at_run;
  core.hz_later = GetParam().later_hz;
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);

  ASSERT_TRUE(result.hz.has_value());
  const double low = std::min(3.6e9, GetParam().later_hz);
  const double high = std::max(3.6e9, GetParam().later_hz);
  // The figure lies within the two clocks, and its interval reaches far toward
  // both: at least half of the change on either side.
  EXPECT_GT(*result.hz, low * (1 - 1e-6));
  EXPECT_LT(*result.hz, high * (1 + 1e-6));
  const double change = high / low - 1;
  EXPECT_GT(result.uncertainty, 0.45 * change);
  EXPECT_GT(*result.hz * (1 + result.uncertainty), low + (high - low) * 0.6);
  EXPECT_LT(*result.hz * (1 - result.uncertainty), low + (high - low) * 0.4);
}

INSTANTIATE_TEST_SUITE_P(Changes, ClockChangeTest,
                         ::testing::Values(ChangeCase{kShort, 3.4e9},  // slower from the short windows on
                                           ChangeCase{kAddition + 4, 3.8e9},  // faster among the additions
                                           ChangeCase{kSecondLong, 3.3e9}));  // just before the last half

// --- The hardware cycle counter ----------------------------------------------

TEST_F(ProbeTest, WithoutAHardwareCounterTheChainsGiveTheFigureAndTheReasonIsKept) {
  machine.offer_counter = false;
  machine.refusal = "the kernel offers none";
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);
  EXPECT_FALSE(probe.HardwareCounterAvailable());
  EXPECT_EQ(probe.HardwareCounterNote(), "the kernel offers none");
  EXPECT_FALSE(result.hardware.has_value());
  EXPECT_EQ(result.method, Method::MultiplicationChain);
  EXPECT_TRUE(result.hz.has_value());
}

struct HardwareCase {
  double hardware_scale;  // the counter's cycles against the chains'
  double multiplication_cycles;
  bool agreement;
};

class HardwareCounterTest : public ProbeTest, public ::testing::WithParamInterface<HardwareCase> {};

TEST_P(HardwareCounterTest, TheCounterIsTheFigureAndTheChainsCheckIt) {
  machine.offer_counter = true;
  core.hz = 2.5e9;
  core.hardware_scale = GetParam().hardware_scale;
  core.multiplication_cycles = GetParam().multiplication_cycles;
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeHere(0);

  EXPECT_TRUE(probe.HardwareCounterAvailable());
  EXPECT_EQ(machine.counters_opened, 1);
  EXPECT_EQ(result.method, Method::HardwareCounter);
  ASSERT_TRUE(result.hardware.has_value());
  // The counter's figure is reported even when the chains do not confirm it.
  ASSERT_TRUE(result.hz.has_value());
  // Within the rounding of whole counted cycles.
  EXPECT_NEAR(*result.hz / (2.5e9 * GetParam().hardware_scale), 1.0, 1e-4);
  EXPECT_EQ(result.agreement, GetParam().agreement);
}

INSTANTIATE_TEST_SUITE_P(Counts, HardwareCounterTest,
                         ::testing::Values(HardwareCase{1.0, 3.0, true}, HardwareCase{1.005, 3.0, true},
                                           HardwareCase{1.015625, 3.0, false},
                                           HardwareCase{1.0625, 3.0, false},
                                           // The counter and the additions agree; the multiplications do not.
                                           HardwareCase{1.0, 3.3, false}));

TEST_F(ProbeTest, TheCounterIsOpenedOnceAndOnlyWhenWanted) {
  machine.offer_counter = true;
  CoreClockProbe probe(core.Services());
  probe.ProbeHere(0);
  probe.ProbeHere(1);
  EXPECT_EQ(machine.counters_opened, 1);

  ProbeSettings settings;
  settings.use_hardware_counter = false;
  CoreClockProbe chains_only(core.Services(), settings);
  const CoreClockResult result = chains_only.ProbeHere(0);
  EXPECT_EQ(machine.counters_opened, 1);
  EXPECT_FALSE(result.hardware.has_value());
}

// --- Pinning ---------------------------------------------------------------------

TEST_F(ProbeTest, SeveralCpusAreProbedInTurnAndTheAffinityIsPutBackOnce) {
  machine.affinity = {0, 1, 3};
  machine.refused = {3};  // CPU 3 cannot be reached
  machine.kernel_hz = {{0, 3.1e9}, {3, 1.2e9}};
  core.cpu_hz = {{0, 3.1e9}, {1, 2.2e9}};
  CoreClockProbe probe(core.Services());
  const std::vector<CoreClockResult> results = probe.ProbeCpus({0, 1, 3});

  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].cpu, 0);
  EXPECT_EQ(results[1].cpu, 1);
  EXPECT_EQ(results[2].cpu, 3);
  EXPECT_EQ(results[2].status, CpuStatus::PinFailed);
  EXPECT_EQ(OutcomeOf(results[2]), Outcome::Failed);
  ASSERT_TRUE(results[0].hz && results[1].hz);
  EXPECT_NEAR(*results[0].hz / 3.1e9, 1.0, 1e-6);
  EXPECT_NEAR(*results[1].hz / 2.2e9, 1.0, 1e-6);
  // The kernel's figure is read for every CPU that has one, reached or not.
  EXPECT_EQ(results[0].kernel_hz, 3.1e9);
  EXPECT_FALSE(results[1].kernel_hz.has_value());
  EXPECT_EQ(results[2].kernel_hz, 1.2e9);
  // From CPU to CPU, then back to the original set once.
  EXPECT_EQ(machine.set_affinity_calls, (std::vector<std::vector<int>>{{0}, {1}, {3}, {0, 1, 3}}));
  EXPECT_EQ(machine.affinity, (std::vector<int>{0, 1, 3}));
  // Each probe's processor time is its own chains'; together they are all of them.
  const double one = (16 * 24'576.0 + 16 * 3'072.0 + 8 * 24'576.0 + 2 * 24'576.0) / 3.1e9 + kRuns * 40e-9;
  EXPECT_NEAR(results[0].probe_processor_seconds, one, 1e-9);
}

TEST_F(ProbeTest, AThreadWhoseAffinityCannotBeReadIsNotMoved) {
  machine.affinity = {};
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeCpu(1);
  EXPECT_EQ(result.status, CpuStatus::PinFailed);
  EXPECT_TRUE(machine.set_affinity_calls.empty());
  EXPECT_TRUE(core.runs.empty());
}

TEST_F(ProbeTest, ProcessorTimeLeavesOutTheTimeTheCpuWasAway) {
  core.hz = 2.0e9;
  core.fixed_seconds = 0;
  core.delays.assign(kRuns, 0.0);
  core.delays[kFirstLong] = 1e-3;  // the first timed window is stretched by 1 ms
  CoreClockProbe probe(core.Services());
  const CoreClockResult result = probe.ProbeCpu(0);
  const double chains = (16 * 24'576.0 + 16 * 3'072.0 + 8 * 24'576.0 + 2 * 24'576.0) / 2.0e9;
  EXPECT_NEAR(result.probe_processor_seconds, chains, 1e-9);
  EXPECT_NEAR(result.probe_seconds, chains + 1e-3, 1e-9);
}

TEST_F(ProbeTest, TheCpusOfARoundAreTheOnlineAndTheAllowedOnes) {
  machine.online = {0, 1, 2};
  machine.affinity = {1, 2, 5};  // CPU 5 is allowed though not listed online
  machine.kernel_hz = {{0, 1.5e9}};
  CoreClockProbe probe(core.Services());
  std::vector<int> allowed;
  EXPECT_EQ(probe.CpusToProbe(allowed), (std::vector<int>{0, 1, 2, 5}));
  EXPECT_EQ(allowed, (std::vector<int>{1, 2, 5}));
  const CoreClockResult outside = probe.NotAllowed(0);
  EXPECT_EQ(outside.status, CpuStatus::NotAllowed);
  EXPECT_EQ(OutcomeOf(outside), Outcome::NotAllowed);
  EXPECT_EQ(outside.kernel_hz, 1.5e9);
  EXPECT_TRUE(core.runs.empty());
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
