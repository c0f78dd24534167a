/*
 * Pins the metrics text that ExpositionText makes from a MonitorSample and a version string:
 * names, labels, help, order and number formats. One test compares the whole text with a literal.
 * The others start from the FourCpus sample, mostly change a copy to bring out one case, and
 * search the text for lines that must or must not be there. WithoutCompiler hides the one label
 * that differs from build to build, and Series reduces the text to names and labels, so that tests
 * can compare which series exist apart from their values.
 */
#include "monitor/exposition.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/monitor/sample_fixture.h"

namespace tarvo::monitor {
namespace {

// The full text expected for FourCpus() with version 0.99, after WithoutCompiler has put "C" in
// place of the compiler. The CPUs differ on purpose. CPU 2's last probe, at 1714564985.3,
// disagreed, so its figure is the kept one from 1714564980.3 and it has no line in the deprecated
// tarvo_cpu_core_clock_hertz. CPU 4 has no probe behind it and appears only in the probe counters,
// all at 0. A change of wording, order or rounding in the exposition has to be repeated here.
const char kFourCpus[] =
    "# HELP tarvo_cpu_speed_build_info Always 1: the version of TARVO CPU Speed that wrote these figures and "
    "the compiler that built it.\n"
    "# TYPE tarvo_cpu_speed_build_info gauge\n"
    "tarvo_cpu_speed_build_info{version=\"0.99\",compiler=\"C\"} 1\n"
    "# HELP tarvo_cpu_tsc_hertz Time-stamp counter (TSC) cycles per second over the interval of the last "
    "sample.\n"
    "# TYPE tarvo_cpu_tsc_hertz gauge\n"
    "tarvo_cpu_tsc_hertz 2095934123\n"
    "# HELP tarvo_cpu_tsc_info Always 1: invariant is true when the processor says its time-stamp counter "
    "ticks at one fixed rate (so the counter rate is not the core clock), false when it says not, unknown "
    "when it does not say.\n"
    "# TYPE tarvo_cpu_tsc_info gauge\n"
    "tarvo_cpu_tsc_info{invariant=\"true\"} 1\n"
    "# HELP tarvo_cpu_core_clock_figure_hertz Effective core clock of each logical CPU, measured by this "
    "program: the latest figure, kept while later probes give none (its time: "
    "tarvo_cpu_core_clock_figure_timestamp_seconds; its method: tarvo_cpu_core_clock_info).\n"
    "# TYPE tarvo_cpu_core_clock_figure_hertz gauge\n"
    "tarvo_cpu_core_clock_figure_hertz{cpu=\"0\"} 3500123457\n"
    "tarvo_cpu_core_clock_figure_hertz{cpu=\"1\"} 3790050000\n"
    "tarvo_cpu_core_clock_figure_hertz{cpu=\"2\"} 3650000000\n"
    "# HELP tarvo_cpu_core_clock_figure_timestamp_seconds When the probe that gave each CPU's "
    "tarvo_cpu_core_clock_figure_hertz ended, in seconds since 1970.\n"
    "# TYPE tarvo_cpu_core_clock_figure_timestamp_seconds gauge\n"
    "tarvo_cpu_core_clock_figure_timestamp_seconds{cpu=\"0\"} 1714564987.3\n"
    "tarvo_cpu_core_clock_figure_timestamp_seconds{cpu=\"1\"} 1714564986.3\n"
    "tarvo_cpu_core_clock_figure_timestamp_seconds{cpu=\"2\"} 1714564980.3\n"
    "# HELP tarvo_cpu_core_clock_uncertainty_ratio Half-width of a 95 % interval for each CPU's core clock "
    "figure, relative to it (0.001 is +/- 0.1 %): how precisely its probe measured the clock over its own "
    "windows, from the probe's own data; how much the clock moves is tarvo_cpu_core_clock_movement_hertz.\n"
    "# TYPE tarvo_cpu_core_clock_uncertainty_ratio gauge\n"
    "tarvo_cpu_core_clock_uncertainty_ratio{cpu=\"0\"} 0.004123\n"
    "tarvo_cpu_core_clock_uncertainty_ratio{cpu=\"1\"} 0.0153\n"
    "tarvo_cpu_core_clock_uncertainty_ratio{cpu=\"2\"} 0.0061\n"
    "# HELP tarvo_cpu_core_clock_movement_hertz How much each CPU's core clock moved: the quantiles of its "
    "figures over the look-back of tarvo_cpu_core_clock_movement_lookback_seconds (the monitor's period, or "
    "the last 60 s when that holds more figures) up to its latest figure (0 the lowest, 0.1 the 10th "
    "percentile, 0.5 the median, 0.9 the 90th percentile, 1 the highest); sum and count over every figure "
    "since the monitor started.\n"
    "# TYPE tarvo_cpu_core_clock_movement_hertz summary\n"
    "tarvo_cpu_core_clock_movement_hertz{cpu=\"1\",quantile=\"0\"} 3700000000\n"
    "tarvo_cpu_core_clock_movement_hertz{cpu=\"1\",quantile=\"0.1\"} 3741200000\n"
    "tarvo_cpu_core_clock_movement_hertz{cpu=\"1\",quantile=\"0.5\"} 3780000000\n"
    "tarvo_cpu_core_clock_movement_hertz{cpu=\"1\",quantile=\"0.9\"} 3800000000\n"
    "tarvo_cpu_core_clock_movement_hertz{cpu=\"1\",quantile=\"1\"} 3820000000\n"
    "tarvo_cpu_core_clock_movement_hertz_sum{cpu=\"1\"} 49270649995\n"
    "tarvo_cpu_core_clock_movement_hertz_count{cpu=\"1\"} 13\n"
    "# HELP tarvo_cpu_core_clock_movement_figures How many figures of each CPU "
    "tarvo_cpu_core_clock_movement_hertz is taken over.\n"
    "# TYPE tarvo_cpu_core_clock_movement_figures gauge\n"
    "tarvo_cpu_core_clock_movement_figures{cpu=\"1\"} 60\n"
    "# HELP tarvo_cpu_core_clock_movement_lookback_seconds The look-back of each CPU's "
    "tarvo_cpu_core_clock_movement_hertz: the monitor's period, or 60 s when that holds more figures.\n"
    "# TYPE tarvo_cpu_core_clock_movement_lookback_seconds gauge\n"
    "tarvo_cpu_core_clock_movement_lookback_seconds{cpu=\"1\"} 60\n"
    "# HELP tarvo_cpu_core_clock_stall_ratio Share of each CPU's recent probing time, up to its core clock "
    "figure, that the CPU was away (a host preempting a virtual CPU, interrupts); the work-per-second clock "
    "is the core clock times one minus this.\n"
    "# TYPE tarvo_cpu_core_clock_stall_ratio gauge\n"
    "tarvo_cpu_core_clock_stall_ratio{cpu=\"0\"} 0.051235\n"
    "tarvo_cpu_core_clock_stall_ratio{cpu=\"1\"} 0\n"
    "tarvo_cpu_core_clock_stall_ratio{cpu=\"2\"} 0.02\n"
    "# HELP tarvo_cpu_core_clock_info Always 1: method says how each CPU's core clock figure was obtained "
    "(hardware_counter: the kernel's cycle counter; multiplication_chain: dependent multiplications timed by "
    "the clock).\n"
    "# TYPE tarvo_cpu_core_clock_info gauge\n"
    "tarvo_cpu_core_clock_info{cpu=\"0\",method=\"hardware_counter\"} 1\n"
    "tarvo_cpu_core_clock_info{cpu=\"1\",method=\"multiplication_chain\"} 1\n"
    "tarvo_cpu_core_clock_info{cpu=\"2\",method=\"multiplication_chain\"} 1\n"
    "# HELP tarvo_cpu_core_clock_probes_total Core-clock probes of each CPU since the monitor started, by "
    "outcome: figure (it gave one), disagreement (its cross-check failed: no figure), not_allowed (the CPU "
    "is outside the monitor's CPUs), failed (it could not run there).\n"
    "# TYPE tarvo_cpu_core_clock_probes_total counter\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"0\",outcome=\"figure\"} 12\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"0\",outcome=\"disagreement\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"0\",outcome=\"not_allowed\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"0\",outcome=\"failed\"} 1\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"1\",outcome=\"figure\"} 13\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"1\",outcome=\"disagreement\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"1\",outcome=\"not_allowed\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"1\",outcome=\"failed\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"2\",outcome=\"figure\"} 7\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"2\",outcome=\"disagreement\"} 1\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"2\",outcome=\"not_allowed\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"2\",outcome=\"failed\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"4\",outcome=\"figure\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"4\",outcome=\"disagreement\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"4\",outcome=\"not_allowed\"} 0\n"
    "tarvo_cpu_core_clock_probes_total{cpu=\"4\",outcome=\"failed\"} 0\n"
    "# HELP tarvo_cpu_core_clock_agreement 1 when the cross-check of each CPU's last probe agreed with its "
    "figure (the addition chain not faster than the multiplication chain beyond the probe's own errors, nor "
    "slower than a neighbour on the core explains; or the chains with the hardware counter within those "
    "errors), 0 when not.\n"
    "# TYPE tarvo_cpu_core_clock_agreement gauge\n"
    "tarvo_cpu_core_clock_agreement{cpu=\"0\"} 1\n"
    "tarvo_cpu_core_clock_agreement{cpu=\"1\"} 1\n"
    "tarvo_cpu_core_clock_agreement{cpu=\"2\"} 0\n"
    "# HELP tarvo_cpu_core_clock_probe_timestamp_seconds When each CPU's core clock was last probed, "
    "whatever "
    "the probe came to, in seconds since 1970.\n"
    "# TYPE tarvo_cpu_core_clock_probe_timestamp_seconds gauge\n"
    "tarvo_cpu_core_clock_probe_timestamp_seconds{cpu=\"0\"} 1714564987.3\n"
    "tarvo_cpu_core_clock_probe_timestamp_seconds{cpu=\"1\"} 1714564986.3\n"
    "tarvo_cpu_core_clock_probe_timestamp_seconds{cpu=\"2\"} 1714564985.3\n"
    "# HELP tarvo_cpu_sample_interval_seconds Length of the interval the counter rate was measured over: the "
    "monitor's period, as it ran.\n"
    "# TYPE tarvo_cpu_sample_interval_seconds gauge\n"
    "tarvo_cpu_sample_interval_seconds 1.000023\n"
    "# HELP tarvo_cpu_last_sample_timestamp_seconds When the monitor took the sample in this file, in "
    "seconds "
    "since 1970.\n"
    "# TYPE tarvo_cpu_last_sample_timestamp_seconds gauge\n"
    "tarvo_cpu_last_sample_timestamp_seconds 1714564987.512\n"
    "# HELP tarvo_cpu_tsc_invariant Deprecated, see tarvo_cpu_tsc_info: 1 when the processor says its "
    "time-stamp counter ticks at one fixed rate, 0 when not.\n"
    "# TYPE tarvo_cpu_tsc_invariant gauge\n"
    "tarvo_cpu_tsc_invariant 1\n"
    "# HELP tarvo_cpu_core_clock_wander_uncertainty_ratio Deprecated, see "
    "tarvo_cpu_core_clock_uncertainty_ratio and tarvo_cpu_core_clock_movement_hertz: the former forecast, "
    "half-width of a 95 % interval that joins each CPU's figure's own error with how much its clock had been "
    "wandering between probes.\n"
    "# TYPE tarvo_cpu_core_clock_wander_uncertainty_ratio gauge\n"
    "tarvo_cpu_core_clock_wander_uncertainty_ratio{cpu=\"0\"} 0.0051\n"
    "tarvo_cpu_core_clock_wander_uncertainty_ratio{cpu=\"1\"} 0.0213\n"
    "tarvo_cpu_core_clock_wander_uncertainty_ratio{cpu=\"2\"} 0\n"
    "# HELP tarvo_cpu_core_clock_hertz Deprecated, see tarvo_cpu_core_clock_figure_hertz: each CPU's core "
    "clock from its latest probe, no line when that probe gave no figure; the method label says how it was "
    "obtained.\n"
    "# TYPE tarvo_cpu_core_clock_hertz gauge\n"
    "tarvo_cpu_core_clock_hertz{cpu=\"0\",method=\"hardware_counter\"} 3500123457\n"
    "tarvo_cpu_core_clock_hertz{cpu=\"1\",method=\"multiplication_chain\"} 3790050000\n"
    "# HELP tarvo_cpu_core_clock_spread_ratio Deprecated, see tarvo_cpu_core_clock_uncertainty_ratio: spread "
    "of the measuring windows behind each CPU's latest core clock figure, relative to it.\n"
    "# TYPE tarvo_cpu_core_clock_spread_ratio gauge\n"
    "tarvo_cpu_core_clock_spread_ratio{cpu=\"0\",method=\"hardware_counter\"} 0.001177\n"
    "tarvo_cpu_core_clock_spread_ratio{cpu=\"1\",method=\"multiplication_chain\"} 0.001004\n"
    "# HELP tarvo_cpu_kernel_frequency_hertz Deprecated, the node exporter's "
    "node_cpu_scaling_frequency_hertz "
    "is the same figure: the kernel's own current frequency of each CPU (cpufreq's scaling_cur_freq), where "
    "it has one.\n"
    "# TYPE tarvo_cpu_kernel_frequency_hertz gauge\n"
    "tarvo_cpu_kernel_frequency_hertz{cpu=\"0\"} 3600000000\n";

// Group 1 is the label's value. It ends at the first double quote, so a value with an escaped
// quote in it would be cut short there.
const std::regex kCompiler("compiler=\"([^\"]*)\"");

// The text with the build's compiler replaced by "C", and that compiler.
std::string WithoutCompiler(const std::string& text, std::string* compiler = nullptr) {
  // Holds iterators into text, not copies, so the captured value is copied out while text is still
  // alive.
  std::smatch match;
  // Without a match, *compiler keeps what it held. In the whole-text test that is an empty string,
  // which then fails the check of the compiler's form.
  if (compiler != nullptr && std::regex_search(text, match, kCompiler)) *compiler = match[1];
  // Replaces the label value alone. The help line also speaks of the compiler, but without the
  // equals sign and quote that the pattern needs, so it stays as it is.
  return std::regex_replace(text, kCompiler, "compiler=\"C\"");
}

// Every series of the text: the name and the labels of each value line.
std::set<std::string> Series(const std::string& text, const std::string& prefix) {
  // A set sorts the series and drops repeats, so comparing two of them shows neither a change of
  // order nor a series written twice. The whole-text comparison covers those for the sample as it
  // stands.
  std::set<std::string> series;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // HELP and TYPE lines start with '#', so a metric name as prefix skips them. The cut is at the
    // last space because label values may hold spaces themselves:
    // tarvo_cpu_tsc_info{invariant="true"} 1 becomes tarvo_cpu_tsc_info{invariant="true"}. A
    // prefix that stops inside a name takes in every family whose name begins that way.
    if (line.starts_with(prefix)) series.insert(line.substr(0, line.rfind(' ')));
  }
  return series;
}

// The one test that sees everything at once, including the order of the families and the help
// texts. The tests after it look at single lines and lean on this one for the rest.
TEST(ExpositionTest, EveryFigureWithHelpTypeAndBaseUnits) {
  std::string compiler;
  // Also fills compiler with the real value before it is replaced, so this has to run before the
  // check below.
  EXPECT_EQ(WithoutCompiler(ExpositionText(FourCpus(), "0.99"), &compiler), kFourCpus);
  // The real compiler can't be compared with a fixed text, so only its form is checked: gcc or
  // clang, a space, a digit, then anything but quotes and backslashes. regex_match has to cover
  // the whole value, so text before the name fails as well.
  EXPECT_TRUE(std::regex_match(compiler, std::regex("(gcc|clang) [0-9][^\"\\\\]*"))) << compiler;
}

// A family without a value must lose its HELP and TYPE lines too, not just its value lines. The
// probe counters are the exception: they are there at 0 before the first probe, so that a later
// increase can be seen as a step from 0.
TEST(ExpositionTest, FamiliesWithoutAnyValueAreLeftOutAndTheCountersStartAtZero) {
  MonitorSample sample = FourCpus();
  sample.counter_invariant.reset();
  // The argument is read before the record is overwritten, so each CPU keeps its number and loses
  // all that probing had given it.
  for (coreclock::CpuRecord& cpu : sample.cpus) cpu = Unprobed(cpu.cpu);
  const std::string text = ExpositionText(sample, "0.99");
  // Searching for the bare name also finds HELP and TYPE lines, so this proves the whole family is
  // gone. It works because no other family's help text mentions this name.
  EXPECT_EQ(text.find("tarvo_cpu_tsc_invariant"), std::string::npos);
  // Unlike the deprecated gauge, the info metric is still written and says that the answer is not
  // known.
  EXPECT_NE(text.find("tarvo_cpu_tsc_info{invariant=\"unknown\"} 1\n"), std::string::npos);
  EXPECT_EQ(text.find("tarvo_cpu_kernel"), std::string::npos);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  // Of the core clock only the counters, at zero for every outcome of every CPU known.
  std::set<std::string> expected;
  // Four CPUs times four outcomes make sixteen series. The numbers skip 3 because the sample has
  // no such CPU.
  for (const char* cpu : {"0", "1", "2", "4"}) {
    for (const char* outcome : {"figure", "disagreement", "not_allowed", "failed"}) {
      expected.insert(std::string("tarvo_cpu_core_clock_probes_total{cpu=\"") + cpu + "\",outcome=\"" +
                      outcome + "\"}");
    }
  }
  // The prefix covers every core clock family and the sets must be equal, so a stray figure,
  // timestamp or ratio fails here just as a missing counter does.
  EXPECT_EQ(Series(text, "tarvo_cpu_core_clock"), expected);
  // Series drops the values, so the zero needs its own check. The same counter stands at 12 in the
  // unchanged sample.
  EXPECT_NE(text.find("tarvo_cpu_core_clock_probes_total{cpu=\"0\",outcome=\"figure\"} 0\n"),
            std::string::npos);
  // The counter rate and the sample time don't depend on the probes or on the invariance flag, so
  // they must come through unchanged.
  EXPECT_NE(text.find("tarvo_cpu_tsc_hertz 2095934123\n"), std::string::npos);
  EXPECT_NE(text.find("tarvo_cpu_last_sample_timestamp_seconds 1714564987.512\n"), std::string::npos);
}

TEST(ExpositionTest, WithoutACounterRateNoNaNIsWritten) {
  MonitorSample sample = FourCpus();
  // An empty rate has to remove the family, not turn into a NaN value.
  sample.counter_rate_hz.reset();
  const std::string text = ExpositionText(sample, "0.99");
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_EQ(text.find("tarvo_cpu_tsc_hertz"), std::string::npos);
  // A missing counter rate must not take the core clock figures with it.
  EXPECT_NE(text.find("tarvo_cpu_core_clock_figure_hertz{cpu=\"0\"}"), std::string::npos);
}

// A probe that gives no figure (its cross-check disagreed, it could not run)
// and a change of method keep every CPU's series of the core clock: one series
// per CPU and family, the last figure with its time; only the info metric's
// method and the deprecated families change.
TEST(ExpositionTest, ACpusCoreClockSeriesStayWhateverItsLatestProbeGave) {
  // Kept unchanged, so that both texts come from samples that differ only in the edits below.
  const MonitorSample before = FourCpus();
  MonitorSample after = before;
  // Refers to CPU 0's latest probe inside after. Only that probe is changed and last_figure is
  // left alone, which is how the older figure can survive in the text.
  coreclock::CoreClockResult& failed = *after.cpus[0].latest;
  failed.hz.reset();
  failed.status = coreclock::CpuStatus::PinFailed;
  failed.probed_unix_time = 1714564999.0;
  // The outcome's enum value is the index into the counters. CPU 0 starts with one failed probe,
  // so the text must show 2.
  after.cpus[0].probes.by_outcome[static_cast<std::size_t>(coreclock::Outcome::Failed)] += 1;
  // CPU 1 is the other case: its probe does give a figure, but by another method than before.
  coreclock::CpuRecord& changed = after.cpus[1];
  changed.latest->method = coreclock::Method::HardwareCounter;
  changed.latest->hz = 3700000000.0;
  changed.latest->probed_unix_time = 1714564999.5;
  // Has to follow the edits above, so that the last figure takes on the new method, clock and
  // time. The figure families are expected to show this record.
  changed.last_figure = changed.latest;

  const std::string first = ExpositionText(before, "0.99");
  const std::string second = ExpositionText(after, "0.99");
  // Families that must keep the same series through both changes. The info metric is not among
  // them because its method label is meant to change for CPU 1.
  for (const char* family :
       {"tarvo_cpu_core_clock_figure_hertz", "tarvo_cpu_core_clock_figure_timestamp_seconds",
        "tarvo_cpu_core_clock_uncertainty_ratio", "tarvo_cpu_core_clock_stall_ratio",
        "tarvo_cpu_core_clock_probes_total", "tarvo_cpu_core_clock_probe_timestamp_seconds"}) {
    // The brace marks the end of the name, so a longer family name that starts the same way can't
    // slip in.
    const std::string prefix = std::string(family) + "{";
    // Compares names and labels only. The values may differ, and the lines that matter are checked
    // below.
    EXPECT_EQ(Series(first, prefix), Series(second, prefix)) << family;
  }
  // CPU 0 still shows its older figure, with the time of the probe that gave it. A reader can tell
  // its age from the probe timestamp, which has moved on to 1714564999.
  EXPECT_NE(second.find("tarvo_cpu_core_clock_figure_hertz{cpu=\"0\"} 3500123457\n"), std::string::npos);
  EXPECT_NE(second.find("tarvo_cpu_core_clock_figure_timestamp_seconds{cpu=\"0\"} 1714564987.3\n"),
            std::string::npos);
  // A whole number of seconds is written without a decimal point: 1714564999.0 comes out as
  // 1714564999.
  EXPECT_NE(second.find("tarvo_cpu_core_clock_probe_timestamp_seconds{cpu=\"0\"} 1714564999\n"),
            std::string::npos);
  EXPECT_NE(second.find("tarvo_cpu_core_clock_probes_total{cpu=\"0\",outcome=\"failed\"} 2\n"),
            std::string::npos);
  EXPECT_NE(second.find("tarvo_cpu_core_clock_figure_hertz{cpu=\"1\"} 3700000000\n"), std::string::npos);
  // The new method shows up in this label and not in the figure's own labels, so CPU 1's figure
  // series carries on across the change.
  EXPECT_NE(second.find("tarvo_cpu_core_clock_info{cpu=\"1\",method=\"hardware_counter\"} 1\n"),
            std::string::npos);
  // The deprecated family still loses the CPU without a figure, as it did.
  EXPECT_EQ(second.find("tarvo_cpu_core_clock_hertz{cpu=\"0\""), std::string::npos);
}

// One state of the invariance flag with the lines it must lead to. The lines are given without
// their newline, which the test adds so that the value is matched to its end.
struct InvarianceCase {
  std::optional<bool> invariant;
  const char* info;        // the info metric's line
  const char* deprecated;  // the deprecated gauge's line, or "" for none
};

// Adds nothing to the base class: each case builds its own sample, so the cases share no state.
class InvarianceTest : public ::testing::TestWithParam<InvarianceCase> {};

// Runs once for each case listed below. The info metric must appear in all of them, the deprecated
// gauge only when the flag has a value.
TEST_P(InvarianceTest, TheInfoMetricAlwaysSaysAndTheOldGaugeOnlyWhenKnown) {
  MonitorSample sample = FourCpus();
  sample.counter_invariant = GetParam().invariant;
  const std::string text = ExpositionText(sample, "0.99");
  EXPECT_NE(text.find(std::string(GetParam().info) + "\n"), std::string::npos) << text;
  // Exactly one series, so a text that gave two answers at once, say both true and unknown, would
  // fail even though the expected line is found.
  EXPECT_EQ(Series(text, "tarvo_cpu_tsc_info").size(), 1u);
  if (*GetParam().deprecated != '\0') {
    EXPECT_NE(text.find(std::string(GetParam().deprecated) + "\n"), std::string::npos) << text;
  } else {
    // Without a known answer the gauge's HELP and TYPE lines must be missing too, not only its
    // value.
    EXPECT_EQ(text.find("tarvo_cpu_tsc_invariant"), std::string::npos);
  }
}

// The three states an optional bool can have. Unknown is not the same as false: false writes the
// gauge as 0, unknown writes no gauge at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvarianceTest,
    ::testing::Values(
        InvarianceCase{true, "tarvo_cpu_tsc_info{invariant=\"true\"} 1", "tarvo_cpu_tsc_invariant 1"},
        InvarianceCase{false, "tarvo_cpu_tsc_info{invariant=\"false\"} 1", "tarvo_cpu_tsc_invariant 0"},
        InvarianceCase{std::nullopt, "tarvo_cpu_tsc_info{invariant=\"unknown\"} 1", ""}));

// The format ends a sample at the newline and a label value at the quote, so both must be escaped
// inside a value, and the backslash as well. The version here has all three: the quotes become \",
// the backslash becomes \\, and the line break becomes a backslash and an n, which keeps the
// sample on one line.
TEST(ExpositionTest, TheVersionIsALabelValueWithItsEscapes) {
  const std::string text = ExpositionText(FourCpus(), "1.0 \"rc\\1\"\nx");
  EXPECT_NE(WithoutCompiler(text).find(
                "tarvo_cpu_speed_build_info{version=\"1.0 \\\"rc\\\\1\\\"\\nx\",compiler=\"C\"} 1\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tarvo::monitor
