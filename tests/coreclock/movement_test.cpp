#include "coreclock/movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coreclock/recent_figures.h"

namespace tarvo::coreclock {
namespace {

TEST(MovementTest, SpansTheFiguresGivenWhateverTheirOrderAndLeavesOutWhatIsNoFigure) {
  const std::vector<TimedFigure> figures = {{105.0, 3.3e9}, {100.0, 3.0e9}, {101.0, 0.0},
                                            {102.0, NAN},   {103.0, 3.1e9}, {104.0, 3.2e9}};
  const std::optional<Movement> movement = MovementOf(figures);
  ASSERT_TRUE(movement.has_value());
  EXPECT_EQ(movement->figures, 4);
  EXPECT_DOUBLE_EQ(movement->seconds, 5.0);
  EXPECT_DOUBLE_EQ(movement->lowest_hz, 3.0e9);
  EXPECT_DOUBLE_EQ(movement->highest_hz, 3.3e9);
  EXPECT_DOUBLE_EQ(movement->median_hz, 3.15e9);
  EXPECT_DOUBLE_EQ(movement->p10_hz, 3.03e9);
  EXPECT_DOUBLE_EQ(movement->p90_hz, 3.27e9);
  EXPECT_LE(movement->lowest_hz, movement->p10_hz);
  EXPECT_LE(movement->p90_hz, movement->highest_hz);

  EXPECT_FALSE(MovementOf({}).has_value());
  EXPECT_FALSE(MovementOf({{1.0, 0.0}}).has_value());
}

TEST(MovementTest, JsonNamesEveryFieldInWholeHertz) {
  Movement movement;
  movement.lookback_seconds = 60;
  movement.seconds = 59.5;
  movement.figures = 60;
  movement.lowest_hz = 2.9e9 + 0.4;
  movement.p10_hz = 3.0e9;
  movement.median_hz = 3.1e9;
  movement.p90_hz = 3.2e9 + 0.6;
  movement.highest_hz = 3.3e9;
  EXPECT_EQ(
      JsonMovement(movement),
      "{\"lookback_seconds\":60,\"seconds\":59.5,\"figures\":60,\"lowest_hz\":2900000000,"
      "\"p10_hz\":3000000000,\"median_hz\":3100000000,\"p90_hz\":3200000001,\"highest_hz\":3300000000}");
  EXPECT_EQ(JsonMovement(std::nullopt), "null");
}

TEST(FigureTrailTest, KeepsTheLookBackAndReturnsTheFiguresOfAWindowInOrder) {
  FigureTrail trail(10.0);
  for (int i = 0; i <= 30; ++i) trail.Add({100.0 + i, 3e9 + i});
  // Only the last ten seconds and the figure at their start are kept.
  EXPECT_EQ(trail.Size(), 11U);
  const std::vector<TimedFigure> last = trail.Since(130.0, 3.0);
  ASSERT_EQ(last.size(), 4U);
  EXPECT_EQ(last.front().unix_time, 127.0);
  EXPECT_EQ(last.back().unix_time, 130.0);
  // A window that ends before the newest figure leaves the later ones out.
  const std::vector<TimedFigure> earlier = trail.Since(125.0, 2.0);
  ASSERT_EQ(earlier.size(), 3U);
  EXPECT_EQ(earlier.back().unix_time, 125.0);
  // A figure that arrives late takes its place in time.
  trail.Add({128.5, 1e9});
  const std::vector<TimedFigure> with_late = trail.Since(130.0, 3.0);
  ASSERT_EQ(with_late.size(), 5U);
  EXPECT_EQ(with_late[2].unix_time, 128.5);
}

// A clock that a host moves: a slow swing between 3.0 and 3.3 GHz, a faster
// one on top and short dips. Its quantiles do not depend on when it is looked at.
double HostClock(double t) {
  const double swing = 3.15e9 + 0.12e9 * std::sin(t / 7.3) + 0.03e9 * std::sin(t * 2.1);
  const double phase = std::fmod(t, 13.0);
  return phase < 0.6 ? swing * 0.8 : swing;
}

Movement MovementAtRate(double period) {
  RecentFigures history;
  CoreClockResult result;
  for (double t = 0; t <= 600.0 + 1e-9; t += period) {
    result = CoreClockResult{};
    result.cpu = 0;
    result.status = CpuStatus::Probed;
    result.hz = HostClock(t);
    result.probed_unix_time = 1.7e9 + t;
    history.Apply(result);
  }
  EXPECT_TRUE(result.movement.has_value());
  return result.movement.value_or(Movement{});
}

TEST(MovementTest, TheSameClockProbedTenTimesAsOftenMovesAlike) {
  const Movement often = MovementAtRate(0.1);
  const Movement seldom = MovementAtRate(1.0);
  // Over the last minute at either rate.
  EXPECT_DOUBLE_EQ(often.lookback_seconds, 60.0);
  EXPECT_DOUBLE_EQ(seldom.lookback_seconds, 60.0);
  EXPECT_NEAR(often.figures, 601, 1);
  EXPECT_NEAR(seldom.figures, 61, 1);
  // The same quantiles, within the sampling noise of 61 figures (the swing is
  // 300 MHz wide; a tenth of a step of the slow rate's percentiles).
  EXPECT_NEAR(seldom.p10_hz / often.p10_hz, 1.0, 0.01);
  EXPECT_NEAR(seldom.median_hz / often.median_hz, 1.0, 0.01);
  EXPECT_NEAR(seldom.p90_hz / often.p90_hz, 1.0, 0.01);
  // And they are the clock's: the dense series' quantiles over the same minute.
  std::vector<double> dense;
  for (double t = 540.0; t <= 600.0; t += 0.001) dense.push_back(HostClock(t));
  EXPECT_NEAR(often.p10_hz / Quantile(dense, 0.1), 1.0, 0.003);
  EXPECT_NEAR(often.p90_hz / Quantile(dense, 0.9), 1.0, 0.003);
  EXPECT_NEAR(often.median_hz / Quantile(dense, 0.5), 1.0, 0.003);
}

TEST(MovementTest, AMonitorsPeriodIsTheLookBackWhenItHoldsMoreFiguresThanTheLastMinute) {
  struct Case {
    double period;       // the monitor's
    double probe_every;  // seconds between a CPU's figures
    double lookback;     // expected
  };
  for (const Case c : {Case{1.0, 1.0, 60.0}, Case{300.0, 15.0, 300.0}, Case{0.5, 0.5, 60.0}}) {
    RecentFiguresSettings settings;
    settings.movement_period_seconds = c.period;
    RecentFigures history(settings);
    CoreClockResult result;
    for (double t = 0; t <= 900.0; t += c.probe_every) {
      result = CoreClockResult{};
      result.cpu = 3;
      result.status = CpuStatus::Probed;
      result.hz = 3e9 + t * 1e3;
      result.probed_unix_time = 1.7e9 + t;
      history.Apply(result);
    }
    ASSERT_TRUE(result.movement.has_value());
    EXPECT_DOUBLE_EQ(result.movement->lookback_seconds, c.lookback) << c.period;
    EXPECT_NEAR(result.movement->seconds, c.lookback, c.probe_every) << c.period;
    // The newest figure is the highest of a rising clock; the lowest is a look-back ago.
    EXPECT_DOUBLE_EQ(result.movement->highest_hz, *result.hz);
    EXPECT_NEAR(result.movement->lowest_hz, *result.hz - c.lookback * 1e3, c.probe_every * 1e3 + 1);
  }
}

}  // namespace
}  // namespace tarvo::coreclock
