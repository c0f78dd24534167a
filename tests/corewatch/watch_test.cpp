#include "corewatch/watch.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/core_clock_results.h"
#include "tests/fakes/locale_settings.h"

namespace tarvo::corewatch {
namespace {

using coreclock::CoreClockResult;
using coreclock::CpuStatus;

constexpr double kStart = 1714564800.0;  // 2024-05-01T12:00:00Z

CoreClockResult Measured(int cpu, double t, double hz, double uncertainty = 0.004) {
  return tarvo::testing::MeasuredResult(cpu, t, hz, uncertainty);
}

CoreClockResult Disagreeing(int cpu, double t) { return tarvo::testing::DisagreeingResult(cpu, t); }

CoreClockResult Outside(int cpu, double t) {
  CoreClockResult r;
  r.cpu = cpu;
  r.status = CpuStatus::NotAllowed;
  r.probed_unix_time = t;
  return r;
}

CoreClockResult PinFailed(int cpu, double t) {
  CoreClockResult r = Outside(cpu, t);
  r.status = CpuStatus::PinFailed;
  return r;
}

// The table's states, one CPU each: a figure, a probe whose check withheld it
// after an earlier figure, one outside the allowed CPUs, one that could not
// be moved to, and a figure with the kernel's own beside it.
TEST(CoreClockWatchTest, EachCpusRowSaysItsStateWithTheLastFigure) {
  CoreClockWatch watch(kStart);
  watch.Add(Measured(0, kStart + 1, 3421.4e6));
  watch.Add(Measured(1, kStart + 1, 3300e6));
  watch.Add(Disagreeing(1, kStart + 2));
  watch.Add(Outside(2, kStart + 2));
  watch.Add(PinFailed(3, kStart + 2));
  CoreClockResult with_kernel = Measured(4, kStart + 3, 2999.6e6, 0.00012);
  with_kernel.kernel_hz = 3.0e9;
  coreclock::Movement movement;
  movement.lookback_seconds = 60;
  movement.figures = 40;
  movement.lowest_hz = 2612.4e6;
  movement.p10_hz = 2950.2e6;
  movement.median_hz = 3000e6;
  movement.p90_hz = 3209.6e6;
  movement.highest_hz = 3240e6;
  with_kernel.movement = movement;
  watch.Add(with_kernel);

  const std::vector<CpuRow> rows = watch.Rows(testing::GermanSettings());
  ASSERT_EQ(rows.size(), 5U);
  struct Expected {
    std::optional<coreclock::Outcome> outcome;
    std::vector<std::string> cells;
  };
  const std::vector<Expected> expected = {
      {coreclock::Outcome::Figure,
       {"CPU 0", "3.421 MHz", testing::Narrow("± 0,4 %"), "multiplication chain", "measured", "3.250 MHz",
        "5,0 %", "", "", ""}},
      {coreclock::Outcome::Disagreement,
       {"CPU 1", "3.300 MHz", testing::Narrow("± 0,4 %"), "multiplication chain", "chains disagree",
        "3.135 MHz", "5,0 %", "", "", ""}},
      {coreclock::Outcome::NotAllowed, {"CPU 2", "", "", "", "not allowed", "", "", "", "", ""}},
      {coreclock::Outcome::Failed, {"CPU 3", "", "", "", "failed", "", "", "", "", ""}},
      {coreclock::Outcome::Figure,
       {"CPU 4", "3.000 MHz", testing::Narrow("± 0,012 %"), "multiplication chain", "measured", "2.850 MHz",
        "5,0 %", "3.000 MHz", "2.950-3.210 MHz", "2.612-3.240 MHz"}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].outcome, expected[i].outcome) << "row " << i;
    EXPECT_EQ(TableCells(rows[i]), expected[i].cells) << "row " << i;
  }
  EXPECT_EQ(TableColumns().size(), expected[0].cells.size());
  // Why a probe gave no figure goes with its row.
  EXPECT_EQ(rows[0].reason, "");
  EXPECT_EQ(rows[1].reason, "the chains disagree: addition faster than multiplication");
  EXPECT_EQ(rows[3].reason, "the probe could not be moved there");
}

TEST(CoreClockWatchTest, ACpuNotProbedYetHasNoRowAndACpuWithoutAnyFigureSaysSo) {
  CoreClockWatch watch(kStart);
  EXPECT_TRUE(watch.Rows(testing::EnglishSettings()).empty());
  watch.Add(Disagreeing(0, kStart + 1));
  const std::vector<CpuRow> rows = watch.Rows(testing::EnglishSettings());
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].outcome, coreclock::Outcome::Disagreement);
  EXPECT_EQ(rows[0].clock, "");
  EXPECT_EQ(StateName(std::nullopt), "no figure yet");
}

// The saved file, byte for byte: a header row, then one row per probe in
// time order across the CPUs, UTC times with milliseconds, whole Hz, the
// uncertainty as a fraction, the method's and the outcome's keys, CR LF.
TEST(CoreClockWatchTest, TheCsvHoldsEveryProbeInTimeOrder) {
  CoreClockWatch watch(kStart);
  watch.Add(Measured(1, kStart + 1.25, 3300.0004e6, 0.0041234));
  watch.Add(Measured(0, kStart + 1.5, 3421.4e6));
  watch.Add(Disagreeing(1, kStart + 2.0));
  watch.Add(Outside(2, kStart + 2.0));
  watch.Add(Measured(0, kStart + 2.5, 3400e6, 0.01));
  EXPECT_EQ(watch.Csv(),
            "time,cpu,hz,uncertainty,method,state\r\n"
            "2024-05-01T12:00:01.250Z,1,3300000400,0.004123,multiplication_chain,figure\r\n"
            "2024-05-01T12:00:01.500Z,0,3421400000,0.004,multiplication_chain,figure\r\n"
            "2024-05-01T12:00:02.000Z,1,,,multiplication_chain,disagreement\r\n"
            "2024-05-01T12:00:02.000Z,2,,,,not_allowed\r\n"
            "2024-05-01T12:00:02.500Z,0,3400000000,0.01,multiplication_chain,figure\r\n");
  EXPECT_EQ(watch.ProbesKept(), 5U);
}

TEST(CoreClockWatchTest, AnEmptyHistoryIsTheHeaderAlone) {
  EXPECT_EQ(CoreClockWatch(kStart).Csv(), "time,cpu,hz,uncertainty,method,state\r\n");
}

// The points of all lines together stay within the budget however many CPUs
// there are and however long the run, and so do the bytes: at the default
// budget, far below 16 MB.
TEST(CoreClockWatchTest, AllLinesTogetherStayWithinTheBudget) {
  struct Case {
    int cpus;
    int probes_each;
  };
  for (const Case c : {Case{1, 200'000}, Case{8, 30'000}, Case{64, 4'000}}) {
    CoreClockWatch watch(kStart);
    for (int i = 0; i < c.probes_each; ++i) {
      for (int cpu = 0; cpu < c.cpus; ++cpu) watch.Add(Measured(cpu, kStart + i, 3e9 + cpu));
      watch.AddCounterRate(kStart + i, 2.1e9);
    }
    EXPECT_LE(watch.ProbesKept() + watch.CounterTrail().Size(), kDefaultPointBudget) << c.cpus << " CPUs";
    EXPECT_LT(watch.BytesHeld(), 6U << 20) << c.cpus << " CPUs";
    EXPECT_EQ(watch.Cpus().size(), static_cast<std::size_t>(c.cpus));
    EXPECT_EQ(watch.TrailOf(0)->Probes(), static_cast<std::uint64_t>(c.probes_each));
  }
}

// CPUs probed together do not all thin at the same sample (one long pause
// for the chart every few minutes at 64 CPUs): their first thinnings are spread.
TEST(CoreClockWatchTest, TheTrailsOfCpusProbedTogetherThinAtDifferentSamples) {
  constexpr int kCpus = 8;
  CoreClockWatch watch(kStart, 8'000);
  std::map<int, int> first_thinning;
  std::map<int, std::uint64_t> revision;
  for (int i = 0; i < 2'000 && first_thinning.size() < kCpus; ++i) {
    for (int cpu = 0; cpu < kCpus; ++cpu) watch.Add(Measured(cpu, kStart + i, 3e9));
    for (int cpu = 0; cpu < kCpus; ++cpu) {
      const std::uint64_t now = watch.TrailOf(cpu)->Revision();
      if (i > 0 && now != revision[cpu] && first_thinning.count(cpu) == 0) first_thinning[cpu] = i;
      revision[cpu] = now;
    }
  }
  ASSERT_EQ(first_thinning.size(), static_cast<std::size_t>(kCpus));
  std::set<int> samples;
  for (const auto& [cpu, sample] : first_thinning) samples.insert(sample);
  EXPECT_GE(samples.size(), 6U) << "most CPUs thinned at the same sample";
  for (int cpu = 0; cpu < kCpus; ++cpu) EXPECT_LE(watch.TrailOf(cpu)->Size(), watch.TrailOf(cpu)->Capacity());
}

TEST(CoreClockWatchTest, TimesAreSecondsSinceTheStartAndNeverGoBack) {
  CoreClockWatch watch(kStart);
  watch.Add(Measured(0, kStart + 10, 3e9));
  CoreClockResult unstamped = Measured(0, 0, 3.1e9);
  unstamped.probed_unix_time.reset();
  watch.Add(unstamped);
  const std::vector<TrailPoint> points = watch.TrailOf(0)->Points();
  ASSERT_EQ(points.size(), 2U);
  EXPECT_EQ(watch.SecondsOf(points[1].unix_time), 10);
  EXPECT_EQ(watch.Latest(0)->hz, 3.1e9);
  EXPECT_EQ(watch.LastFigure(0)->hz, 3.1e9);
  EXPECT_EQ(watch.TrailOf(5), nullptr);
}

}  // namespace
}  // namespace tarvo::corewatch
