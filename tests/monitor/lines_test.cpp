/*
 * Checks the CSV and JSON lines made from a MonitorSample, and the helper that picks out the
 * latest probe results. The tests compare whole lines, so field order, rounding and the treatment
 * of missing values are all fixed. CSV leaves a missing value empty and JSON writes null.
 * CsvHeader and CsvLine each take the list of CPUs, and a table only lines up when both get the
 * same list.
 */
#include "monitor/lines.h"

#include <gtest/gtest.h>

#include <string>

#include "monitor/sample.h"
#include "tests/fakes/locale_settings.h"
#include "tests/monitor/sample_fixture.h"

namespace tarvo::monitor {
namespace {

// The CPU columns come in three blocks, each running through all CPUs: six, then two, then eight
// per CPU. With the nine fixed columns, n CPUs make 9 + 16n columns, so 41 for the two here.
TEST(CsvTest, HeaderNamesSixColumnsPerCpuThenTheLaterTwoThenTheMovementsEightPerCpu) {
  EXPECT_EQ(
      CsvHeader({0, 3}),
      "time,unix_time,interval_seconds,counter_hz,counter_invariant,core_clock_cpus_with_figure,"
      "core_clock_lowest_hz,core_clock_median_hz,core_clock_highest_hz,"
      "cpu0_hz,cpu0_spread,cpu0_method,cpu0_agreement,cpu0_kernel_hz,cpu0_probed_unix_time,"
      "cpu3_hz,cpu3_spread,cpu3_method,cpu3_agreement,cpu3_kernel_hz,cpu3_probed_unix_time,"
      "cpu0_uncertainty,cpu0_stall_share,cpu3_uncertainty,cpu3_stall_share,"
      "cpu0_movement_lookback_seconds,cpu0_movement_figures,cpu0_movement_lowest_hz,cpu0_movement_p10_hz,"
      "cpu0_movement_median_hz,cpu0_movement_p90_hz,cpu0_movement_highest_hz,cpu0_wander_uncertainty,"
      "cpu3_movement_lookback_seconds,cpu3_movement_figures,cpu3_movement_lowest_hz,cpu3_movement_p10_hz,"
      "cpu3_movement_median_hz,cpu3_movement_p90_hz,cpu3_movement_highest_hz,cpu3_wander_uncertainty\n");
  // Without CPUs the nine fixed columns remain, with no comma at the end.
  EXPECT_EQ(CsvHeader({}),
            "time,unix_time,interval_seconds,counter_hz,counter_invariant,core_clock_cpus_with_figure,"
            "core_clock_lowest_hz,core_clock_median_hz,core_clock_highest_hz\n");
}

// The median of 3500123457 and 3790050000 is 3645086728.5, written as 3645086728. CPU 0 has no
// movement, so seven of its last eight fields are empty and only the 0.0051 remains. CPU 4 has no
// values but keeps all its commas, or later columns would shift.
TEST(CsvTest, RowFollowsTheHeaderInWholeHertzAndUtc) {
  EXPECT_EQ(
      CsvLine(FourCpus(), {0, 1, 2, 4}),
      "2024-05-01T12:03:07.512Z,1714564987.512,1.000023,2095934123,true,2,3500123457,3645086728,3790050000,"
      "3500123457,0.001177,hardware_counter,true,3600000000,1714564987.3,"
      "3790050000,0.001004,multiplication_chain,true,,1714564986.3,"
      ",,,false,,1714564985.3,"
      ",,,,,,"
      "0.004123,0.051235,0.0153,0,,,,,"
      ",,,,,,,0.0051,"
      "60,60,3700000000,3741200000,3780000000,3800000000,3820000000,0.0213,"
      ",,,,,,,,"
      ",,,,,,,\n");
}

// The list decides the columns and their order, not the sample: CPU 7 comes first, with empty
// fields. The summary still counts two figures, because it covers CPU 1, which has no column here.
TEST(CsvTest, CpusOutsideTheHeaderAreLeftOutAndMissingOnesEmpty) {
  MonitorSample sample = FourCpus();
  sample.counter_invariant.reset();
  sample.counter_rate_hz.reset();
  EXPECT_EQ(CsvLine(sample, {7, 0}),
            "2024-05-01T12:03:07.512Z,1714564987.512,1.000023,,,2,3500123457,3645086728,3790050000,"
            ",,,,,,"
            "3500123457,0.001177,hardware_counter,true,3600000000,1714564987.3,"
            ",,0.004123,0.051235,"
            ",,,,,,,,"
            ",,,,,,,0.0051\n");
}

// work_hz is the clock less the stalled share: 3500123457 with a share of 0.051235 gives about
// 3.32 billion, and CPU 1's share of 0 leaves its clock unchanged. CPU 2 was probed without a
// figure, so it still has a method, an outcome and a note, while CPU 4 has nothing but its number.
TEST(JsonTest, OneObjectWithNullsForMissingFigures) {
  EXPECT_EQ(
      JsonLine(FourCpus()),
      "{\"time\":\"2024-05-01T12:03:07.512Z\",\"unix_time\":1714564987.512,\"interval_seconds\":1.000023,"
      "\"counter\":{\"hz\":2095934123,\"invariant\":true},"
      "\"core_clock\":{\"cpus_with_figure\":2,\"lowest_hz\":3500123457,\"median_hz\":3645086728,"
      "\"highest_hz\":3790050000},\"cpus\":["
      "{\"cpu\":0,\"hz\":3500123457,\"uncertainty\":0.004123,\"stall_share\":0.051235,\"work_hz\":3320796381,"
      "\"method\":\"hardware_counter\",\"agreement\":true,\"contention\":false,\"outcome\":\"figure\","
      "\"kernel_hz\":3600000000,\"movement\":null,\"wander_uncertainty\":0.0051,\"check_sigmas\":null,"
      "\"spread\":0.001177,\"probed_unix_time\":1714564987.3,\"note\":null},"
      "{\"cpu\":1,\"hz\":3790050000,\"uncertainty\":0.0153,\"stall_share\":0,\"work_hz\":3790050000,"
      "\"method\":\"multiplication_chain\",\"agreement\":true,\"contention\":true,\"outcome\":\"figure\","
      "\"kernel_hz\":null,\"movement\":{\"lookback_seconds\":60,\"seconds\":59.2,\"figures\":60,"
      "\"lowest_hz\":3700000000,\"p10_hz\":3741200000,\"median_hz\":3780000000,\"p90_hz\":3800000000,"
      "\"highest_hz\":3820000000},\"wander_uncertainty\":0.0213,\"check_sigmas\":15.2,"
      "\"spread\":0.001004,\"probed_unix_time\":1714564986.3,\"note\":null},"
      "{\"cpu\":2,\"hz\":null,\"uncertainty\":null,\"stall_share\":null,\"work_hz\":null,"
      "\"method\":\"multiplication_chain\",\"agreement\":false,\"contention\":false,\"outcome\":"
      "\"disagreement\","
      "\"kernel_hz\":null,\"movement\":null,\"wander_uncertainty\":null,\"check_sigmas\":-150,"
      "\"spread\":null,\"probed_unix_time\":1714564985.3,"
      "\"note\":\"the chains disagree: addition faster than multiplication\"},"
      "{\"cpu\":4,\"hz\":null,\"uncertainty\":null,\"stall_share\":null,\"work_hz\":null,\"method\":null,"
      "\"agreement\":null,\"contention\":null,\"outcome\":null,\"kernel_hz\":null,\"movement\":null,"
      "\"wander_uncertainty\":null,\"check_sigmas\":null,\"spread\":null,"
      "\"probed_unix_time\":null,\"note\":null}]}\n");
}

TEST(JsonTest, AnIntervalThatCouldNotBeTimedAndNoCpusGiveNulls) {
  MonitorSample sample;
  // Zero is a real time, the start of 1970, and must not be written as null.
  sample.unix_time = 0;
  sample.interval_seconds = 0.5;
  EXPECT_EQ(JsonLine(sample),
            "{\"time\":\"1970-01-01T00:00:00.000Z\",\"unix_time\":0,\"interval_seconds\":0.5,"
            "\"counter\":{\"hz\":null,\"invariant\":null},\"core_clock\":{\"cpus_with_figure\":0,"
            "\"lowest_hz\":null,\"median_hz\":null,\"highest_hz\":null},\"cpus\":[]}\n");
}

// CPU 4 has no latest probe and is left out, so three of the four CPUs remain. CPU 2 stays in
// although its probe gave no figure, which is why the summary counts only two.
TEST(SampleTest, TheLatestResultsAreThoseOfTheProbedCpus) {
  const std::vector<coreclock::CoreClockResult> latest = LatestResults(FourCpus());
  // Stops the test on a wrong size, before latest[2] could read past the end.
  ASSERT_EQ(latest.size(), 3u);
  EXPECT_EQ(latest[2].cpu, 2);
  const coreclock::ClockSummary summary = coreclock::Summarise(latest);
  EXPECT_EQ(summary.cpus_with_figure, 2);
}

}  // namespace
}  // namespace tarvo::monitor
