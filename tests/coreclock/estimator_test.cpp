#include "coreclock/estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvo::coreclock {
namespace {

constexpr double kTicksPerSecond = 2.1e9;  // a 2.1 GHz counter
constexpr double kLongCycles = 24'576;
constexpr double kShortCycles = 3'072;

// Window lengths in ticks of a clock at `hz` with `fixed` ticks besides the
// chain, rounded down to whole steps of `step` ticks the way a clock that
// advances in steps reads them: the ends of each window fall on steps, so the
// rounding of a run of windows is that of its two ends only.
std::vector<std::uint64_t> Block(int count, double cycles, double hz, double fixed, std::uint64_t step = 1,
                                 double start = 0.3) {
  std::vector<std::uint64_t> lengths;
  const double each = cycles / hz * kTicksPerSecond + fixed;
  double end = start;
  const double step_ticks = static_cast<double>(step);
  auto stepped = [&](double at) { return static_cast<std::uint64_t>(std::floor(at / step_ticks)) * step; };
  for (int i = 0; i < count; ++i) {
    const double next = end + each;
    lengths.push_back(stepped(next) - stepped(end));
    end = next;
  }
  return lengths;
}

ProbeWindows Windows(double hz, double fixed, std::uint64_t step = 1) {
  ProbeWindows windows;
  windows.step_ticks = step;
  windows.long_cycles = kLongCycles;
  windows.short_cycles = kShortCycles;
  windows.addition_cycles = kLongCycles;
  windows.first_long_ticks = Block(8, kLongCycles, hz, fixed, step, 0.3);
  windows.short_ticks = Block(16, kShortCycles, hz, fixed, step, 0.7);
  windows.addition_ticks = Block(8, kLongCycles, hz, fixed, step, 0.1);
  windows.second_long_ticks = Block(8, kLongCycles, hz, fixed, step, 0.9);
  return windows;
}

// --- Clean windows -------------------------------------------------------------

struct CleanCase {
  const char* name;
  std::vector<std::uint64_t> lengths;
  std::uint64_t step;
  int clean;
  double mean;
  double stalled;
};

class SelectCleanTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(SelectCleanTest, WindowsFarAboveTheMedianAreStalledTheRestCount) {
  const CleanCase& c = GetParam();
  const CleanWindows clean = SelectClean(c.lengths, c.step);
  EXPECT_EQ(clean.total, static_cast<int>(c.lengths.size())) << c.name;
  EXPECT_EQ(clean.clean, c.clean) << c.name;
  EXPECT_NEAR(clean.mean_ticks, c.mean, 1e-9) << c.name;
  EXPECT_NEAR(clean.stalled_ticks, c.stalled, 1e-9) << c.name;
  double elapsed = 0;
  for (const std::uint64_t length : c.lengths) elapsed += static_cast<double>(length);
  EXPECT_EQ(clean.elapsed_ticks, elapsed) << c.name;
  ASSERT_EQ(clean.counted.size(), c.lengths.size()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Blocks, SelectCleanTest,
                         ::testing::Values(
                             // Every window alike: all clean, nothing stalled.
                             CleanCase{"alike", {14400, 14400, 14400, 14400}, 1, 4, 14400, 0},
                             // One interrupted window of four: 40 us at 2.1 GHz beyond the others.
                             CleanCase{"one stall", {14400, 14400, 98400, 14400}, 1, 3, 14400, 84000},
                             // A scatter of a few ticks stays clean; a 3 % longer window does not.
                             CleanCase{
                                 "scatter", {14400, 14403, 14397, 14401, 14399, 14832}, 1, 5, 14400, 432},
                             // A clock that moves in steps of 21 ticks: two steps either way are clean.
                             CleanCase{"steps", {14406, 14427, 14385, 14406, 14448}, 21, 5, 14414.4, 0},
                             // Whatever the steps, 0.2 % of the median is clean too.
                             CleanCase{"share", {10000, 10019, 9981, 10000}, 1, 4, 10000, 0},
                             // A window shorter than the others is not a stall, but not clean either.
                             CleanCase{"short", {14400, 14400, 14400, 12000}, 1, 3, 14400, 0},
                             // Most of a block stretched alike (seen on a busy shared host: 9 us each
                             // time); the two short windows are the clean ones.
                             CleanCase{"most stretched",
                                       {14343, 34293, 34356, 33852, 34083, 33621, 33978, 14301},
                                       21,
                                       2,
                                       14322,
                                       34293 + 34356 + 33852 + 34083 + 33621 + 33978 - 6 * 14322.0},
                             CleanCase{"half stretched",
                                       {33768, 34104, 14343, 33810, 14322, 14343, 33894, 34272},
                                       21,
                                       3,
                                       14336,
                                       33768 + 34104 + 33810 + 33894 + 34272 - 5 * 14336.0},
                             CleanCase{"none", {}, 1, 0, 0, 0}));

// --- The slope ------------------------------------------------------------------

struct SlopeCase {
  double hz;
  double fixed;  // ticks each window costs besides its chain
  std::uint64_t step;
  double within;  // relative
};

class SlopeTest : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(SlopeTest, TheSlopeBetweenTheLengthsIsTheClockWhateverTheFixedCost) {
  const SlopeCase& c = GetParam();
  const WindowsEstimate estimate = EstimateFromWindows(Windows(c.hz, c.fixed, c.step), kTicksPerSecond);
  ASSERT_TRUE(estimate.valid);
  EXPECT_NEAR(estimate.hz / c.hz, 1.0, c.within);
  EXPECT_NEAR(estimate.addition_hz / c.hz, 1.0, 3 * c.within);
  EXPECT_NEAR(estimate.fixed_ticks, c.fixed, 2.0 * static_cast<double>(c.step));
  EXPECT_EQ(estimate.multiplication_windows, 16);
  EXPECT_EQ(estimate.addition_windows, 8);
  EXPECT_EQ(estimate.stalled_seconds, 0);
  // The figure's own error covers what the steps of the clock leave.
  EXPECT_LE(std::fabs(estimate.hz / c.hz - 1), 3 * estimate.relative_deviation + 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SlopeTest,
                         ::testing::Values(SlopeCase{3.5e9, 0, 1, 1e-4}, SlopeCase{3.5e9, 63, 1, 1e-4},
                                           SlopeCase{2.0e9, 420, 1, 1e-4}, SlopeCase{4.9e9, 50, 1, 1e-4},
                                           // A counter that moves 21 ticks at a time (10 ns).
                                           SlopeCase{3.5e9, 42, 21, 2e-3}, SlopeCase{3.6e9, 0, 21, 2e-3}));

TEST(EstimateTest, TheResolutionIsOneStepOverTheLongWindowsTime) {
  const WindowsEstimate fine = EstimateFromWindows(Windows(3.5e9, 40), kTicksPerSecond);
  const WindowsEstimate stepped = EstimateFromWindows(Windows(3.5e9, 40, 21), kTicksPerSecond);
  // 16 long windows of 24,576 cycles at 3.5 GHz are 236 us: 496,000 ticks.
  const double long_ticks = 16 * (kLongCycles / 3.5e9 * kTicksPerSecond + 40);
  EXPECT_NEAR(fine.resolution, 1 / long_ticks, 1e-3 / long_ticks);
  EXPECT_NEAR(stepped.resolution, 21 / long_ticks, 1e-2 / long_ticks);
  EXPECT_LT(stepped.resolution, 1e-4);
}

TEST(EstimateTest, AProbeWhoseBlocksAreMostlyStretchedStillGivesTheClock) {
  // The windows of one probe on a busy shared host, in ticks of a 2,095.9 MHz
  // counter that moves 21 at a time: the second half of the long windows is
  // stretched six times out of eight.
  ProbeWindows windows;
  windows.step_ticks = 21;
  windows.long_cycles = kLongCycles;
  windows.short_cycles = kShortCycles;
  windows.addition_cycles = kLongCycles;
  windows.first_long_ticks = {14322, 14322, 14301, 14280, 14280, 14280, 14301, 14280};
  windows.short_ticks = {1848, 1869, 1827, 1827, 1827, 1827, 1827, 1827,
                         1827, 1827, 1827, 1827, 1827, 1827, 1827, 1827};
  windows.addition_ticks = {14322, 14301, 14301, 14280, 14301, 14301, 35448, 14301};
  windows.second_long_ticks = {14343, 34293, 34356, 33852, 34083, 33621, 33978, 14301};
  const WindowsEstimate estimate = EstimateFromWindows(windows, 2'095.9e6);
  ASSERT_TRUE(estimate.valid);
  // 21,504 cycles in about 12,480 ticks: 3.61 GHz, the clock of the clean windows.
  EXPECT_NEAR(estimate.hz / 3.61e9, 1.0, 0.005);
  EXPECT_LT(std::fabs(estimate.drift), 0.003);
  EXPECT_LT(estimate.relative_deviation, 0.003);
  EXPECT_NEAR(estimate.addition_hz / estimate.hz, 1.0, 0.005);
  // Six stretched long windows beyond their half's clean 14,322 ticks, one
  // addition window beyond its block's 14,301.
  const double stalled = (34293 + 34356 + 33852 + 34083 + 33621 + 33978 - 6 * 14322.0) + (35448 - 14301.0);
  EXPECT_NEAR(estimate.stalled_seconds, stalled / 2'095.9e6, 1e-9);
}

TEST(EstimateTest, StallsAreLeftOutOfTheFigureAndCountedAsTimeAway) {
  ProbeWindows windows = Windows(3.0e9, 50);
  windows.first_long_ticks[3] += 42'000;    // 20 us
  windows.addition_ticks[0] += 2'100;       // 1 us
  windows.second_long_ticks[7] += 210'000;  // 100 us
  const WindowsEstimate estimate = EstimateFromWindows(windows, kTicksPerSecond);
  ASSERT_TRUE(estimate.valid);
  EXPECT_NEAR(estimate.hz / 3.0e9, 1.0, 1e-5);
  EXPECT_EQ(estimate.multiplication_windows, 14);
  EXPECT_NEAR(estimate.stalled_seconds, 121e-6, 1e-9);
  const ProbeWindows clean = Windows(3.0e9, 50);
  const double clean_seconds = EstimateFromWindows(clean, kTicksPerSecond).elapsed_seconds;
  EXPECT_NEAR(estimate.elapsed_seconds, clean_seconds + 121e-6, 1e-9);
}

TEST(EstimateTest, ADifferenceBetweenTheHalvesIsTheDriftAndHalfOfItJoinsTheError) {
  ProbeWindows windows = Windows(3.6e9, 40);
  windows.second_long_ticks = Block(8, kLongCycles, 3.5e9, 40);  // the clock fell to 3.5 GHz
  const WindowsEstimate estimate = EstimateFromWindows(windows, kTicksPerSecond);
  ASSERT_TRUE(estimate.valid);
  const double before = kLongCycles / 3.6e9 * kTicksPerSecond + 40;
  const double after = kLongCycles / 3.5e9 * kTicksPerSecond + 40;
  EXPECT_NEAR(estimate.drift, (after - before) / ((after + before) / 2), 1e-4);
  EXPECT_GE(estimate.relative_deviation, estimate.drift / 2);
  EXPECT_GT(estimate.hz, 3.5e9);
  EXPECT_LT(estimate.hz, 3.6e9);
}

TEST(EstimateTest, WithoutCleanWindowsOfEitherLengthThereIsNoFigure) {
  ProbeWindows windows = Windows(3.0e9, 40);
  windows.short_ticks.clear();
  WindowsEstimate estimate = EstimateFromWindows(windows, kTicksPerSecond);
  EXPECT_FALSE(estimate.valid);
  EXPECT_GT(estimate.elapsed_seconds, 0);  // the windows that ran still took their time

  windows = Windows(3.0e9, 40);
  windows.second_long_ticks.clear();
  EXPECT_FALSE(EstimateFromWindows(windows, kTicksPerSecond).valid);
  EXPECT_FALSE(EstimateFromWindows(Windows(3.0e9, 40), 0).valid);

  // Short windows as long as the long ones: no slope.
  windows = Windows(3.0e9, 40);
  windows.short_ticks = Block(16, kLongCycles, 3.0e9, 40);
  EXPECT_FALSE(EstimateFromWindows(windows, kTicksPerSecond).valid);
}

TEST(EstimateTest, NoAdditionWindowsLeaveTheFigureWithoutItsCheck) {
  ProbeWindows windows = Windows(3.0e9, 40);
  windows.addition_ticks.clear();
  const WindowsEstimate estimate = EstimateFromWindows(windows, kTicksPerSecond);
  ASSERT_TRUE(estimate.valid);
  EXPECT_EQ(estimate.addition_hz, 0);
  EXPECT_EQ(estimate.addition_windows, 0);
}

// --- The hardware counter's slope -------------------------------------------------

TEST(CountedHzTest, CyclesOverSecondsBetweenTheLengthsWithTheReadingsOwnCyclesCancelled) {
  const double hz = 2.8e9;
  std::vector<std::uint64_t> long_ticks;
  std::vector<std::uint64_t> long_counts;
  std::vector<std::uint64_t> short_ticks;
  std::vector<std::uint64_t> short_counts;
  for (int i = 0; i < 8; ++i) {
    long_ticks.push_back(static_cast<std::uint64_t>(kLongCycles / hz * kTicksPerSecond + 300));
    long_counts.push_back(static_cast<std::uint64_t>(kLongCycles) + 700);  // the readings' cycles
    short_ticks.push_back(static_cast<std::uint64_t>(kShortCycles / hz * kTicksPerSecond + 300));
    short_counts.push_back(static_cast<std::uint64_t>(kShortCycles) + 700);
  }
  long_ticks[2] += 100'000;  // a disturbed window does not count
  long_counts[2] += 100'000;
  EXPECT_NEAR(CountedHz(long_ticks, long_counts, short_ticks, short_counts, kTicksPerSecond) / hz, 1.0, 1e-4);
  EXPECT_EQ(CountedHz(long_ticks, long_counts, {}, {}, kTicksPerSecond), 0);
  EXPECT_EQ(CountedHz(long_ticks, {1, 2}, short_ticks, short_counts, kTicksPerSecond), 0);
}

}  // namespace
}  // namespace tarvo::coreclock
