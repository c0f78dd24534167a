/*
 * Runs the counter check against a scripted system whose offsets, rates and clocks are known
 * beforehand, so the expected figures can be worked out by hand. A run yields the offset between
 * pairs of CPUs and the drift of the calibrated counter rate against a reference source. The later
 * tests skip the run: they give kernel log records to the search for a clock source reason, and a
 * result filled in by hand to the JSON report. The tests of whole runs share one settings helper,
 * and some of their limits hold only for its span of two seconds.
 */
#include "loadtest/counter_check.h"

#include <gtest/gtest.h>

#include <cmath>

#include "loadtest/counter_report.h"
#include "tests/fakes/fake_load_system.h"
#include "tests/fakes/fake_source.h"

namespace tarvo::loadtest {
namespace {

using tarvo::testing::ScriptedCounterSystem;

// The drift test counts on the 2 seconds: a bracket of 1 us over that span is 0.5 ppm, so another
// span needs another expected uncertainty. The cancel test needs it to stay well above the 1
// second it allows.
CounterCheckSettings Settings() {
  CounterCheckSettings settings;
  settings.seconds = 2;
  settings.trips = 4;
  return settings;
}

// The scripted counter runs at 2 GHz, so offsets in ticks are divided by 2e9: 2000 ticks are 1 us
// and the 200 ticks of uncertainty are 100 ns.
TEST(CounterCheckTest, EveryPairWithItsOffsetInSeconds) {
  ScriptedCounterSystem system;
  const std::atomic<bool> stop{false};
  const CounterCheckResult result = RunCounterCheck(system, Settings(), stop);
  ASSERT_EQ(result.pairs.size(), 3U);
  // From CPU, to CPU and offset in ticks. The three agree with each other: CPU 1 is 2000 ahead of
  // CPU 0 and CPU 2 is 1000 behind it, so from 1 to 2 it is -1000 - 2000 = -3000.
  const std::vector<std::tuple<int, int, double>> expected = {{0, 1, 2000}, {0, 2, -1000}, {1, 2, -3000}};
  for (std::size_t i = 0; i < 3; ++i) {
    const PairOffset& pair = result.pairs[i];
    EXPECT_EQ(pair.from_cpu, std::get<0>(expected[i]));
    EXPECT_EQ(pair.to_cpu, std::get<1>(expected[i]));
    ASSERT_TRUE(pair.measured) << pair.why_not;
    EXPECT_NEAR(pair.offset_seconds, std::get<2>(expected[i]) / 2e9, 1e-15);
    EXPECT_NEAR(pair.uncertainty_seconds, 200 / 2e9, 1e-15);
    // Every offset here is beyond the 200 ticks of a way: readings went back.
    EXPECT_EQ(pair.went_back, std::fabs(std::get<2>(expected[i])) > 200);
  }
  EXPECT_NEAR(result.calibration_hz, 2e9, 1);
  EXPECT_GE(result.span_seconds, 2.0);
}

// Drift is the calibrated rate compared with the reference rate, in parts per million; a negative
// figure means that the counter is slower than the reference says.
TEST(CounterCheckTest, DriftAgainstTheKernelsRateWithItsUncertainty) {
  ScriptedCounterSystem system;
  system.raw_rate = 1 + 4e-6;  // the raw clock runs 4 ppm fast of the monotonic one
  const std::atomic<bool> stop{false};
  const CounterCheckResult result = RunCounterCheck(system, Settings(), stop);
  ASSERT_TRUE(result.reference.has_value());
  EXPECT_EQ(result.reference->name, "kernel");
  ASSERT_TRUE(result.drift.has_value());
  // The counter runs 10 ppm slow of the kernel's figure.
  EXPECT_NEAR(result.drift->ppm, -10, 0.01);
  // Brackets of 1 us at both ends over 2 s (0.5 ppm) and the kernel's kHz (0.25 ppm).
  EXPECT_NEAR(result.drift->uncertainty_ppm, 0.5 + 0.25, 0.01);
  ASSERT_TRUE(result.raw_drift.has_value());
  // Measured by a raw clock that is 4 ppm fast, the same counter seems 4 ppm slower still: -10 - 4
  // = -14.
  EXPECT_NEAR(result.raw_drift->ppm, -14, 0.01);
}

// The order of the sources matters as well as their rates: with no kernel figure, the first one
// left becomes the reference.
TEST(CounterCheckTest, WithoutAKernelFigureTheDriftIsAgainstCpuidAndAllSourcesAreListed) {
  ScriptedCounterSystem system;
  system.kernel.reset();
  // Values stand in the order EAX, EBX, ECX, EDX. EAX of leaf 0 is the highest basic leaf, which
  // must reach 0x16 for leaves 0x15 and 0x16 to count.
  system.source.cpuid[0] = {0x16, 0, 0, 0};
  // Bit 31 of ECX in leaf 1 says that a hypervisor is present; the 0x4000xxxx leaves are used on
  // that condition.
  system.source.cpuid[1] = {0, 0, 1U << 31, 0};
  system.source.cpuid[0x15] = {2, 166, 24'000'000, 0};  // 24 MHz x 166 / 2 = 1,992 MHz
  // Leaf 0x16 gives its rate in MHz and leaf 0x40000010 in kHz, so 2000 is read as 2,000 MHz and
  // 1'999'998 as 1,999.998 MHz.
  system.source.cpuid[0x16] = {2000, 0, 0, 0};
  system.source.cpuid[0x40000000] = {0x40000010, 0, 0, 0};
  system.source.cpuid[0x40000010] = {1'999'998, 0, 0, 0};
  const std::atomic<bool> stop{false};
  const CounterCheckResult result = RunCounterCheck(system, Settings(), stop);
  std::vector<std::string> names;
  for (const RateSource& source : result.sources) names.push_back(source.name);
  EXPECT_EQ(names, (std::vector<std::string>{"cpuid_15", "cpuid_16", "hypervisor_40000010", "calibration"}));
  EXPECT_DOUBLE_EQ(result.sources[0].hz, 1992e6);
  EXPECT_DOUBLE_EQ(result.sources[1].hz, 2000e6);
  EXPECT_DOUBLE_EQ(result.sources[2].hz, 1999998e3);
  ASSERT_TRUE(result.reference.has_value());
  EXPECT_EQ(result.reference->name, "cpuid_15");
  // The counter still runs at 2,000 MHz, against the 1,992 MHz of leaf 0x15: 8 / 1992 is about
  // 4,016 ppm.
  EXPECT_NEAR(result.drift->ppm, (2e9 / 1992e6 - 1) * 1e6, 0.01);
}

// Both leaves with a rate are filled in, yet neither may give a source: leaf 0x15 lies above the
// highest basic leaf 0x10, and the hypervisor leaf lacks the bit that announces it. A processor
// may answer with unrelated data for a leaf it does not have, so a plausible value there proves
// nothing.
TEST(CounterCheckTest, LeavesBeyondTheHighestAreNotRead) {
  tarvo::testing::FakeSource source;
  source.cpuid[0] = {0x10, 0, 0, 0};
  source.cpuid[0x15] = {2, 166, 24'000'000, 0};
  source.cpuid[0x40000000] = {0x40000010, 0, 0, 0};  // no hypervisor bit in leaf 1
  source.cpuid[0x40000010] = {1'999'998, 0, 0, 0};
  EXPECT_TRUE(CpuidRateSources(source).empty());
}

TEST(CounterCheckTest, APairWithACpuOutsideOursIsNotExchangedAndACancelStopsTheRest) {
  ScriptedCounterSystem system;
  // CPU 2 stays in the list of pairs but may not be used, so of the pairs (0, 1), (0, 2) and (1,
  // 2) just the first is exchanged. The others keep their places in the result with a reason
  // instead of a figure.
  system.allowed = {0, 1};
  std::atomic<bool> stop{false};
  const CounterCheckResult result = RunCounterCheck(system, Settings(), stop);
  EXPECT_EQ(system.exchanged, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(result.pairs[1].why_not, "CPU 2 is outside the CPUs this process may run on");
  EXPECT_FALSE(result.pairs[1].measured);

  ScriptedCounterSystem second;
  // The stop flag is raised from inside the first exchange. That exchange is the last one, and its
  // own pair is reported as cancelled too, not as measured.
  second.on_exchange = [&] { stop = true; };
  const CounterCheckResult cancelled = RunCounterCheck(second, Settings(), stop);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(second.exchanged.size(), 1U);
  for (const PairOffset& pair : cancelled.pairs) EXPECT_EQ(pair.why_not, "cancelled");
  // No wait for the rest of the span.
  EXPECT_LT(cancelled.span_seconds, 1.0);
}

TEST(CounterCheckTest, TheReasonIsAskedOnlyWhenTheCounterIsNotTheClockSource) {
  ScriptedCounterSystem system;
  const std::atomic<bool> stop{false};
  EXPECT_EQ(RunCounterCheck(system, Settings(), stop).clocksource_reason, "");
  // With another clock source than the counter, the run also looks up why the kernel gave the
  // counter up.
  system.clocksource = "kvm-clock";
  const CounterCheckResult result = RunCounterCheck(system, Settings(), stop);
  EXPECT_EQ(result.clocksource_reason, "tsc: Marking TSC unstable due to boot parameter");
  // The fleet figures are plain numbers under fixed names, with yes and no as 1 and 0. The worst
  // offset is the largest by size, whatever its sign: -3000 ticks give 3000 / 2e9 = 1.5 us.
  const std::map<std::string, double> fleet = FleetFigures(result);
  EXPECT_EQ(fleet.at("clocksource_is_counter"), 0);
  EXPECT_NEAR(fleet.at("worst_offset_seconds"), 3000 / 2e9, 1e-15);
  EXPECT_EQ(fleet.at("went_back"), 1);
  EXPECT_NEAR(fleet.at("drift_ppm"), -10, 0.01);
}

struct ReasonCase {
  std::string name;
  std::vector<std::string> records;
  std::string reason;
};

// The leading colons are needed: inside namespace tarvo, plain "testing" finds tarvo::testing,
// which holds the fakes, before GoogleTest's namespace.
class ClockSourceReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ClockSourceReasonTest, FromTheKernelLog) {
  EXPECT_EQ(ClockSourceReasonFromLog(GetParam().records), GetParam().reason);
}

// Records come as /dev/kmsg gives them, with fields up to a semicolon, or as dmesg prints them,
// with a time in brackets; either prefix and the line's end are dropped. A message about the
// counter wins over the command line, even when the command line comes first. From the command
// line just the clocksource= and tsc= words are kept, so "quiet" and "panic=1" do not show up.
INSTANTIATE_TEST_SUITE_P(
    Logs, ClockSourceReasonTest,
    ::testing::Values(ReasonCase{"kmsg_record",
                                 {"6,1,0,-;Kernel command line: quiet clocksource=kvm-clock tsc=unstable\n",
                                  "4,339,69712,-;tsc: Marking TSC unstable due to boot parameter\n"},
                                 "tsc: Marking TSC unstable due to boot parameter"},
                      ReasonCase{"watchdog",
                                 {"[   12.5] clocksource: timekeeping watchdog on CPU3: Marking clocksource "
                                  "'tsc' as unstable because "
                                  "the skew is too large:"},
                                 "clocksource: timekeeping watchdog on CPU3: Marking clocksource 'tsc' as "
                                 "unstable because the skew "
                                 "is too large:"},
                      ReasonCase{
                          "command_line_only",
                          {"6,1,0,-;Kernel command line: quiet clocksource=kvm-clock tsc=reliable panic=1"},
                          "the kernel's command line sets clocksource=kvm-clock tsc=reliable"},
                      ReasonCase{"nothing", {"6,2,0,-;clocksource: Switched to clocksource kvm-clock"}, ""}),
    [](const ::testing::TestParamInfo<ReasonCase>& param_info) { return param_info.param.name; });

// The text is compared whole, so the order of the fields, the number format and the final newline
// are all part of what is checked. Missing figures must appear as null and not be left out, while
// the trips of a pair that was not measured are 0.
TEST(CounterReportTest, JsonHasEveryFieldAndNullsForWhatIsMissing) {
  CounterCheckResult result;
  result.span_seconds = 2;
  result.monotonic_name = "CLOCK_MONOTONIC";
  PairOffset pair;
  pair.from_cpu = 0;
  pair.to_cpu = 1;
  pair.measured = true;
  pair.offset_seconds = -5e-9;
  pair.uncertainty_seconds = 1e-7;
  pair.trips = 8;
  PairOffset missing;
  missing.from_cpu = 0;
  missing.to_cpu = 2;
  missing.why_not = "cancelled";
  result.pairs = {pair, missing};
  result.drift = Drift{0.5, 0.25};
  result.reference = RateSource{"kernel", 2e9, 500, "test"};
  // This is 2,000,001,000 Hz. The kernel's 2,000,000,000 is 0.5 ppm below it, hence the -0.5 in
  // the text, and calibration compared with itself gives 0.
  result.calibration_hz = 2e9 * (1 + 0.5e-6);
  result.sources = {{"kernel", 2e9, 500, "test"}, {"calibration", result.calibration_hz, 1, "ours"}};
  result.invariance = {true, true};
  result.clocksource = "tsc";
  EXPECT_EQ(
      FormatCounterCheckJson(result, "1.2"),
      "{\"program\":\"TARVO CPU "
      "Speed\",\"version\":\"1.2\",\"span_seconds\":2,\"cancelled\":false,\"pairs\":["
      "{\"from_cpu\":0,\"to_cpu\":1,\"offset_seconds\":-5e-09,\"uncertainty_seconds\":1e-07,\"went_back\":"
      "false,"
      "\"trips\":8,\"why_not\":null},"
      "{\"from_cpu\":0,\"to_cpu\":2,\"offset_seconds\":null,\"uncertainty_seconds\":null,\"went_back\":null,"
      "\"trips\":0,\"why_not\":\"cancelled\"}],"
      "\"drift_ppm\":0.5,\"drift_uncertainty_ppm\":0.25,\"drift_against\":\"kernel\",\"raw_drift_ppm\":null,"
      "\"raw_drift_uncertainty_ppm\":null,\"monotonic_clock\":\"CLOCK_MONOTONIC\",\"sources\":["
      "{\"name\":\"kernel\",\"hz\":2000000000,\"ppm_from_calibration\":-0.5,\"detail\":\"test\"},"
      "{\"name\":\"calibration\",\"hz\":2000001000,\"ppm_from_calibration\":0,\"detail\":\"ours\"}],"
      "\"invariant\":true,\"clocksource\":\"tsc\",\"clocksource_reason\":null}\n");
}

}  // namespace
}  // namespace tarvo::loadtest
