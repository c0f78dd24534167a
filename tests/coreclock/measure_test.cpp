#include "coreclock/measure.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fake_core_clock.h"

namespace tarvo::coreclock {
namespace {

using testing::FakeCore;
using testing::FakeMachine;
using testing::FakeSource;

// Six rounds over a clock that moves from round to round; in two of them the
// check withholds every figure (a multiplication that reads four cycles).
struct Round {
  double cpu0_hz;
  double cpu1_hz;
  bool withheld;
};

class MeasureTest : public ::testing::Test {
 protected:
  MeasureTest() {
    machine.online = {0, 1};
    machine.affinity = {0, 1};
    source.sleep_moves_clock = true;
  }

  MachineMeasurement Measure(const std::vector<Round>& rounds) {
    std::size_t next = 0;
    const auto apply = [&] {
      const Round& round = rounds[next++];
      core.cpu_hz = {{0, round.cpu0_hz}, {1, round.cpu1_hz}};
      core.multiplication_cycles = round.withheld ? 4.0 : 3.0;
    };
    apply();
    // Each pause between rounds brings the next round's clock.
    source.on_sleep = [&](std::uint32_t) {
      if (next < rounds.size()) apply();
    };
    MeasureSettings settings;
    settings.rounds = static_cast<int>(rounds.size());
    return MeasureMachine(core.Services(), settings);
  }

  FakeSource source;
  FakeMachine machine;
  FakeCore core{source, machine};
};

TEST_F(MeasureTest, AFigureIsItsMedianRoundsAmongTheRoundsWithAFigureAndTheMovementSpansThem) {
  const MachineMeasurement m = Measure({{3.0e9, 2.0e9, false},
                                        {3.6e9, 2.6e9, true},
                                        {3.1e9, 2.4e9, false},
                                        {3.3e9, 2.1e9, false},
                                        {3.2e9, 2.3e9, false},
                                        {3.4e9, 2.9e9, true}});
  ASSERT_EQ(m.cpus.size(), 2U);
  // CPU 0's figures 3.0, 3.1, 3.3 and 3.2: the lower of the middle two.
  const CoreClockResult& cpu0 = m.cpus[0];
  ASSERT_TRUE(cpu0.hz.has_value());
  EXPECT_NEAR(*cpu0.hz / 3.1e9, 1.0, 1e-6);
  ASSERT_TRUE(cpu0.movement.has_value());
  EXPECT_EQ(cpu0.movement->figures, 4);
  EXPECT_NEAR(cpu0.movement->lowest_hz / 3.0e9, 1.0, 1e-6);
  EXPECT_NEAR(cpu0.movement->highest_hz / 3.3e9, 1.0, 1e-6);
  EXPECT_NEAR(cpu0.movement->median_hz / 3.15e9, 1.0, 1e-6);
  // The median round's own figure: its uncertainty, method and check are that round's.
  EXPECT_EQ(cpu0.uncertainty, cpu0.timing.own_uncertainty);
  EXPECT_EQ(OutcomeOf(cpu0), Outcome::Figure);
  EXPECT_TRUE(cpu0.agreement);
  // CPU 1's figures 2.0, 2.4, 2.1 and 2.3: 2.1.
  ASSERT_TRUE(m.cpus[1].hz.has_value());
  EXPECT_NEAR(*m.cpus[1].hz / 2.1e9, 1.0, 1e-6);
  EXPECT_EQ(m.cpus[1].movement->figures, 4);
  // The machine's summary is over those figures.
  EXPECT_EQ(m.summary.cpus_with_figure, 2);
  EXPECT_NEAR(m.summary.highest_hz / 3.1e9, 1.0, 1e-6);
}

TEST_F(MeasureTest, ACpuWithoutAFigureInAnyRoundHasNoneAndSaysWhyFromItsLatestProbe) {
  const MachineMeasurement m = Measure({{3.0e9, 2.0e9, true}, {3.1e9, 2.1e9, true}, {3.2e9, 2.2e9, true}});
  for (const CoreClockResult& cpu : m.cpus) {
    EXPECT_FALSE(cpu.hz.has_value());
    EXPECT_FALSE(cpu.movement.has_value());
    EXPECT_EQ(OutcomeOf(cpu), Outcome::Disagreement);
    EXPECT_NEAR(cpu.chain_ratio, 0.75, 1e-6);
  }
  EXPECT_EQ(m.summary.cpus_with_figure, 0);
}

TEST_F(MeasureTest, AnOddNumberOfFiguresGivesTheMiddleOne) {
  const MachineMeasurement m = Measure({{3.5e9, 2.5e9, false}, {3.3e9, 2.7e9, false}, {3.4e9, 2.6e9, false}});
  EXPECT_NEAR(*m.cpus[0].hz / 3.4e9, 1.0, 1e-6);
  EXPECT_NEAR(*m.cpus[1].hz / 2.6e9, 1.0, 1e-6);
  EXPECT_EQ(m.cpus[0].movement->figures, 3);
}

}  // namespace
}  // namespace tarvo::coreclock
