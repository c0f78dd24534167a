#include "monitor/lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "monitor/sample.h"
#include "tests/fakes/locale_settings.h"
#include "tests/monitor/sample_fixture.h"

namespace tarvo::monitor {
namespace {

TEST(CsvTest, HeaderNamesSixColumnsPerCpu) {
  EXPECT_EQ(CsvHeader({0, 3}),
            "time,unix_time,interval_seconds,counter_hz,counter_invariant,core_clock_cpus_with_figure,"
            "core_clock_lowest_hz,core_clock_median_hz,core_clock_highest_hz,"
            "cpu0_hz,cpu0_spread,cpu0_method,cpu0_agreement,cpu0_kernel_hz,cpu0_probed_unix_time,"
            "cpu3_hz,cpu3_spread,cpu3_method,cpu3_agreement,cpu3_kernel_hz,cpu3_probed_unix_time\n");
  EXPECT_EQ(CsvHeader({}),
            "time,unix_time,interval_seconds,counter_hz,counter_invariant,core_clock_cpus_with_figure,"
            "core_clock_lowest_hz,core_clock_median_hz,core_clock_highest_hz\n");
}

TEST(CsvTest, RowFollowsTheHeaderInWholeHertzAndUtc) {
  EXPECT_EQ(
      CsvLine(FourCpus(), {0, 1, 2, 4}),
      "2024-05-01T12:03:07.512Z,1714564987.512,1.000023,2095934123,true,2,3500123457,3645086728,3790050000,"
      "3500123457,0.001177,hardware_counter,true,3600000000,1714564987.3,"
      "3790050000,0.001004,addition_chain,true,,1714564986.3,"
      ",,,false,,1714564985.3,"
      ",,,,,\n");
}

TEST(CsvTest, CpusOutsideTheHeaderAreLeftOutAndMissingOnesEmpty) {
  MonitorSample sample = FourCpus();
  sample.counter_invariant.reset();
  sample.cpus[0].method = "odd, \"quoted\"";
  EXPECT_EQ(CsvLine(sample, {7, 0}),
            "2024-05-01T12:03:07.512Z,1714564987.512,1.000023,2095934123,,2,3500123457,3645086728,3790050000,"
            ",,,,,,"
            "3500123457,0.001177,\"odd, \"\"quoted\"\"\",true,3600000000,1714564987.3\n");
}

TEST(JsonTest, OneObjectWithNullsForMissingFigures) {
  EXPECT_EQ(
      JsonLine(FourCpus()),
      "{\"time\":\"2024-05-01T12:03:07.512Z\",\"unix_time\":1714564987.512,\"interval_seconds\":1.000023,"
      "\"counter\":{\"hz\":2095934123,\"invariant\":true},"
      "\"core_clock\":{\"cpus_with_figure\":2,\"lowest_hz\":3500123457,\"median_hz\":3645086728,"
      "\"highest_hz\":3790050000},\"cpus\":["
      "{\"cpu\":0,\"hz\":3500123457,\"spread\":0.001177,\"method\":\"hardware_counter\",\"agreement\":true,"
      "\"kernel_hz\":3600000000,\"probed_unix_time\":1714564987.3,\"note\":null},"
      "{\"cpu\":1,\"hz\":3790050000,\"spread\":0.001004,\"method\":\"addition_chain\",\"agreement\":true,"
      "\"kernel_hz\":null,\"probed_unix_time\":1714564986.3,\"note\":null},"
      "{\"cpu\":2,\"hz\":null,\"spread\":null,\"method\":null,\"agreement\":false,\"kernel_hz\":null,"
      "\"probed_unix_time\":1714564985.3,\"note\":\"the chains disagree\"},"
      "{\"cpu\":4,\"hz\":null,\"spread\":null,\"method\":null,\"agreement\":null,\"kernel_hz\":null,"
      "\"probed_unix_time\":null,\"note\":null}]}\n");
}

TEST(JsonTest, EscapesTextsAndWritesNullForUnknowns) {
  MonitorSample sample;
  sample.unix_time = 0;
  sample.interval_seconds = 0.5;
  sample.counter_rate_hz = kNoValue;
  CpuClock cpu;
  cpu.note = "a \"b\"\\c\n\x01";
  sample.cpus = {cpu};
  EXPECT_EQ(JsonLine(sample),
            "{\"time\":\"1970-01-01T00:00:00.000Z\",\"unix_time\":0,\"interval_seconds\":0.5,"
            "\"counter\":{\"hz\":null,\"invariant\":null},\"core_clock\":{\"cpus_with_figure\":0,"
            "\"lowest_hz\":null,\"median_hz\":null,\"highest_hz\":null},\"cpus\":["
            "{\"cpu\":0,\"hz\":null,\"spread\":null,\"method\":null,\"agreement\":null,\"kernel_hz\":null,"
            "\"probed_unix_time\":null,\"note\":\"a \\\"b\\\"\\\\c\\n\\u0001\"}]}\n");
}

struct SpanCase {
  std::vector<double> figures;
  std::size_t count;
  double lowest, median, highest;
};

class SummarizeTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SummarizeTest, LowestMedianHighestOverCpusWithAFigure) {
  const SpanCase& c = GetParam();
  std::vector<CpuClock> cpus;
  for (const double hz : c.figures) {
    CpuClock cpu;
    cpu.hz = hz;
    cpus.push_back(cpu);
  }
  const ClockSpan span = Summarize(cpus);
  EXPECT_EQ(span.count, c.count);
  EXPECT_DOUBLE_EQ(span.lowest_hz, c.lowest);
  EXPECT_DOUBLE_EQ(span.median_hz, c.median);
  EXPECT_DOUBLE_EQ(span.highest_hz, c.highest);
}

INSTANTIATE_TEST_SUITE_P(Spans, SummarizeTest,
                         ::testing::Values(SpanCase{{3.0}, 1, 3.0, 3.0, 3.0},
                                           SpanCase{{4.0, kNoValue, 2.0}, 2, 2.0, 3.0, 4.0},
                                           SpanCase{{5.0, 1.0, 3.0}, 3, 1.0, 3.0, 5.0},
                                           SpanCase{{4.0, 1.0, 3.0, 2.0}, 4, 1.0, 2.5, 4.0}));

TEST(SummarizeTest, NoFigureGivesNoValues) {
  const ClockSpan span = Summarize({CpuClock{}});
  EXPECT_EQ(span.count, 0u);
  EXPECT_TRUE(std::isnan(span.lowest_hz));
  EXPECT_TRUE(std::isnan(span.median_hz));
  EXPECT_TRUE(std::isnan(span.highest_hz));
}

}  // namespace
}  // namespace tarvo::monitor
