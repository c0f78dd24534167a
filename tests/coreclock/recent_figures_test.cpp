#include "coreclock/recent_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "coreclock/estimator.h"

namespace tarvo::coreclock {
namespace {

// A result of `cpu` with a figure and the probe's own 95 % half-width.
CoreClockResult Figure(int cpu, double hz, double own = 0.0002, double elapsed = 200e-6, double stalled = 0) {
  CoreClockResult result;
  result.cpu = cpu;
  result.status = CpuStatus::Probed;
  result.hz = hz;
  result.timing.own_uncertainty = own;
  result.timing.elapsed_seconds = elapsed;
  result.timing.stalled_seconds = stalled;
  return result;
}

// Normal deviates from a fixed seed (Box-Muller over a small linear congruential generator).
class Deviates {
 public:
  double Next() {
    const double u1 = Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  double Uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
  }
  std::uint64_t state_ = 12345;
};

TEST(RecentFiguresTest, AFirstFigureGetsThePriorWanderWithFewDegreesOfFreedom) {
  RecentFigures history;
  CoreClockResult result = Figure(0, 3.5e9);
  history.Apply(result);
  // t(2) x sqrt(0.5 %^2 + (0.02 % / 1.96)^2)
  EXPECT_NEAR(result.wander_uncertainty, 4.303 * std::sqrt(0.005 * 0.005 + std::pow(0.0002 / 1.959964, 2)),
              1e-4);
}

TEST(RecentFiguresTest, ASteadyClockNarrowsTheIntervalProbeByProbe) {
  RecentFigures history;
  std::vector<double> uncertainties;
  for (int i = 0; i < 20; ++i) {
    CoreClockResult result = Figure(0, 3.5e9);
    history.Apply(result);
    uncertainties.push_back(result.wander_uncertainty);
  }
  // The first figure has no step yet, the second the first; from there each
  // step narrows it until the history is full.
  for (std::size_t i = 2; i <= 16; ++i) EXPECT_LT(uncertainties[i], uncertainties[i - 1]) << i;
  for (std::size_t i = 17; i < uncertainties.size(); ++i)
    EXPECT_LE(uncertainties[i], uncertainties[i - 1]) << i;
  EXPECT_LT(uncertainties.back(), 0.004);
  // Never below what the probe itself resolves.
  EXPECT_GT(uncertainties.back(), 0.0002);
}

TEST(RecentFiguresTest, AWanderingClockIsCoveredInNineOfTenSuccessivePairs) {
  for (const double wander : {0.001, 0.005, 0.02}) {
    RecentFigures history;
    Deviates deviates;
    double clock = 3.5e9;
    CoreClockResult previous;
    int pairs = 0;
    int covered = 0;
    std::vector<double> uncertainties;
    for (int i = 0; i < 400; ++i) {
      // The clock moves about a level by `wander` between probes.
      clock = 3.5e9 * (1 + wander * deviates.Next());
      CoreClockResult result = Figure(0, clock);
      history.Apply(result);
      if (i >= 10) {  // after the start, where the prior still weighs
        ++pairs;
        const double difference = std::fabs(*result.hz / *previous.hz - 1);
        if (difference <= std::hypot(result.wander_uncertainty, previous.wander_uncertainty)) ++covered;
        uncertainties.push_back(result.wander_uncertainty);
      }
      previous = result;
    }
    EXPECT_GE(covered, pairs * 9 / 10) << "wander " << wander;
    // Informative as well: about 2 to 3 times the wander, not the prior's.
    std::sort(uncertainties.begin(), uncertainties.end());
    const double median = uncertainties[uncertainties.size() / 2];
    EXPECT_LT(median, 3.5 * wander + 0.0003) << "wander " << wander;
    EXPECT_GT(median, 1.5 * wander) << "wander " << wander;
  }
}

TEST(RecentFiguresTest, ACpuWithoutHistoryBorrowsTheMachinesWander) {
  RecentFigures steady_machine;
  for (int i = 0; i < 16; ++i) {
    CoreClockResult result = Figure(0, 3.5e9 * (1 + 0.0005 * (i % 2)));
    steady_machine.Apply(result);
  }
  CoreClockResult newcomer = Figure(1, 3.4e9);
  steady_machine.Apply(newcomer);

  RecentFigures empty;
  CoreClockResult alone = Figure(1, 3.4e9);
  empty.Apply(alone);
  EXPECT_LT(newcomer.wander_uncertainty, alone.wander_uncertainty / 2);
  // No step of its own yet: the machine's wander, at the weight of four steps.
  const RecentFigures::Wander wander = steady_machine.WanderOf(1);
  EXPECT_EQ(wander.degrees, 4.0);
}

TEST(RecentFiguresTest, TheStallShareIsLostTimeOverTimedTimeOfRecentProbes) {
  RecentFiguresSettings settings;
  settings.stall_horizon_seconds = 1e9;  // no decay: the plain ratio of the sums
  RecentFigures history(settings);
  CoreClockResult first = Figure(0, 3e9, 0.0002, 200e-6, 20e-6);
  history.Apply(first);
  EXPECT_NEAR(first.stall_share, 0.1, 1e-12);
  CoreClockResult second = Figure(0, 3e9, 0.0002, 200e-6, 0);
  history.Apply(second);
  EXPECT_NEAR(second.stall_share, 0.05, 1e-12);
  // A probe during which the thread was switched out adds nothing.
  CoreClockResult switched = Figure(0, 3e9, 0.0002, 200e-6, 150e-6);
  switched.timing.switched_out = true;
  history.Apply(switched);
  EXPECT_NEAR(switched.stall_share, 0.05, 1e-12);
  // A probe without a figure still adds its timed time.
  CoreClockResult none = Figure(0, 3e9, 0, 200e-6, 0);
  none.hz.reset();
  history.Apply(none);
  CoreClockResult last = Figure(0, 3e9, 0.0002, 200e-6, 0);
  history.Apply(last);
  EXPECT_NEAR(last.stall_share, 20e-6 / 800e-6, 1e-12);
  // Another CPU has its own.
  CoreClockResult other = Figure(1, 3e9, 0.0002, 200e-6, 0);
  history.Apply(other);
  EXPECT_EQ(other.stall_share, 0);
}

TEST(RecentFiguresTest, OldProbesWeighLessInTheStallShare) {
  RecentFiguresSettings settings;
  settings.stall_horizon_seconds = 400e-6;  // two probes' worth
  RecentFigures history(settings);
  CoreClockResult stalled = Figure(0, 3e9, 0.0002, 200e-6, 100e-6);
  history.Apply(stalled);
  CoreClockResult result;
  for (int i = 0; i < 20; ++i) {
    result = Figure(0, 3e9, 0.0002, 200e-6, 0);
    history.Apply(result);
  }
  EXPECT_LT(result.stall_share, 1e-3);
  EXPECT_GT(result.stall_share, 0);
}

TEST(RecentFiguresTest, TheMeanOfRoundsIsAMomentOfThemWithItsOwnShare) {
  RecentFigures history;
  for (const double hz : {3.50e9, 3.52e9, 3.49e9, 3.51e9}) {
    CoreClockResult result = Figure(2, hz);
    history.Apply(result);
  }
  const RecentFigures::Wander wander = history.WanderOf(2);
  const double own = 0.0002 / 1.959964;
  EXPECT_NEAR(
      history.UncertaintyOfMean(2, 4, 0.0002),
      StudentT975(wander.degrees) * std::sqrt((wander.deviation * wander.deviation + own * own) * 1.25),
      1e-12);
  EXPECT_GT(history.UncertaintyOfMean(2, 1, 0.0002), history.UncertaintyOfMean(2, 4, 0.0002));
}

TEST(RecentFiguresTest, AFiguresUncertaintyIsItsOwnWhateverTheWanderAndTheProbingRate) {
  // The same probes of a steady and of a wildly wandering clock, probed
  // often and seldom: the figure's uncertainty is the probe's own every time,
  // while the deprecated forecast follows the wander.
  for (const double wander : {0.0, 0.05}) {
    for (const double period : {0.1, 10.0}) {
      RecentFigures history;
      Deviates deviates;
      for (int i = 0; i < 30; ++i) {
        CoreClockResult result = Figure(0, 3.5e9 * std::exp(wander * deviates.Next()), 0.0007 + 1e-5 * i);
        result.probed_unix_time = 1e9 + period * i;
        history.Apply(result);
        EXPECT_DOUBLE_EQ(result.uncertainty, 0.0007 + 1e-5 * i) << wander << " " << period << " " << i;
        if (i > 20 && wander > 0) {
          EXPECT_GT(result.wander_uncertainty, 10 * result.uncertainty);
        }
      }
    }
  }
}

// The wander is the root mean square of the log steps over 2 (the variance of
// one figure about the clock is half that of a step between two), shrunk
// towards the machine's and the prior's: exactly, for known steps.
struct WanderCase {
  std::vector<double> figures;
  double expected_deviation;
  double expected_degrees;
};

class WanderTest : public ::testing::TestWithParam<WanderCase> {};

TEST_P(WanderTest, IsTheHalvedMeanSquareOfTheLogStepsShrunkTowardsThePrior) {
  RecentFigures history;
  for (const double hz : GetParam().figures) {
    CoreClockResult result = Figure(0, hz);
    history.Apply(result);
  }
  const RecentFigures::Wander wander = history.WanderOf(0);
  EXPECT_NEAR(wander.deviation, GetParam().expected_deviation, 1e-12);
  EXPECT_DOUBLE_EQ(wander.degrees, GetParam().expected_degrees);
}

// With n steps s_i of one CPU and the prior (2 steps of 0.5 %): the machine's
// variance m = (2 x 0.005^2 + sum s_i^2 / 2) / (2 + n), weighing as
// min(4, 2 + n) steps in the CPU's: (w m + sum s_i^2 / 2) / (w + n).
double Expected(const std::vector<double>& steps) {
  double half_squares = 0;
  for (const double step : steps) half_squares += step * step / 2;
  const double n = static_cast<double>(steps.size());
  const double machine = (2 * 0.005 * 0.005 + half_squares) / (2 + n);
  const double weight = std::min(4.0, 2 + n);
  return std::sqrt((weight * machine + half_squares) / (weight + n));
}

INSTANTIATE_TEST_SUITE_P(Steps, WanderTest,
                         ::testing::Values(
                             // No step yet: the prior alone, at the weight of its two steps.
                             WanderCase{{3e9}, 0.005, 2.0},
                             // A dip to half the clock, and a rise to twice it: the same size in log terms.
                             WanderCase{{3e9, 1.5e9}, Expected({std::log(0.5)}), 4.0},
                             WanderCase{{3e9, 6e9}, Expected({std::log(2.0)}), 4.0},
                             // Down and back up: two steps of one size.
                             WanderCase{{3e9, 1.5e9, 3e9}, Expected({std::log(0.5), std::log(2.0)}), 6.0},
                             WanderCase{
                                 {3e9, 3.03e9, 3e9, 3.03e9, 3e9},
                                 Expected({std::log(1.01), -std::log(1.01), std::log(1.01), -std::log(1.01)}),
                                 8.0}));

}  // namespace
}  // namespace tarvo::coreclock
