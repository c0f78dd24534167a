#include "monitor/monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/exposition.h"
#include "tests/fakes/fake_monitor.h"
#include "tests/fakes/fake_source.h"
#include "tests/fakes/locale_settings.h"

namespace tarvo::monitor {
namespace {

using testing::FakeMonitorClock;
using testing::FakeProbe;
using testing::FakeSource;

std::vector<int> Numbers(int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  std::iota(numbers.begin(), numbers.end(), 0);
  return numbers;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(MonitorSampleTest, CounterRateIsCyclesOverTheStopwatchSeconds) {
  FakeSource source;  // performance counter at 10 MHz
  FakeMonitorClock clock;
  Monitor monitor(1.0, source, clock, nullptr);
  source.cycles = {1'000'000};  // opens the first interval
  source.perf_counts = {0};
  monitor.Begin();

  source.perf_counts = {12'500'000, 12'500'010};               // 1.25 s, then the next start
  source.cycles = {1'000'000 + 2'620'000'000, 2'621'000'100};  // 2.62 G cycles, then the next start
  const MonitorSample first = monitor.TakeSample();
  EXPECT_DOUBLE_EQ(first.interval_seconds, 1.25);
  EXPECT_DOUBLE_EQ(first.counter_rate_hz, 2'096'000'000.0);
  EXPECT_TRUE(first.cpus.empty());
  EXPECT_FALSE(first.counter_invariant.has_value());
  EXPECT_DOUBLE_EQ(first.unix_time, clock.UnixTime());

  // The next interval starts at the readings taken right after the first one ended.
  source.perf_counts = {22'500'010};
  source.cycles = {2'621'000'100 + 2'000'000'000};
  const MonitorSample second = monitor.TakeSample();
  EXPECT_DOUBLE_EQ(second.interval_seconds, 1.0);
  EXPECT_DOUBLE_EQ(second.counter_rate_hz, 2'000'000'000.0);
}

TEST(MonitorSampleTest, BeginProbesEveryCpuAndTheSampleReportsEveryLatestFigure) {
  FakeSource source;
  FakeMonitorClock clock;
  FakeProbe probe(clock, {0, 2, 5});
  probe.invariant = false;
  ProbeResult none;
  none.note = "the chains disagree";
  none.kernel_hz = 1.2e9;
  none.agreement = false;
  probe.scripted[5] = none;
  probe.no_figure_first[2] = 1;
  Monitor monitor(1.0, source, clock, &probe);
  EXPECT_EQ(monitor.Cpus(), (std::vector<int>{0, 2, 5}));
  monitor.Begin();
  // A CPU without a figure is tried again at the start, up to three probes in all.
  EXPECT_EQ(probe.probed, (std::vector<int>{0, 2, 2, 5, 5, 5}));

  clock.steady += 1.0;
  const MonitorSample sample = monitor.TakeSample();
  EXPECT_EQ(probe.probed, (std::vector<int>{0, 2, 2, 5, 5, 5, 0}));
  ASSERT_EQ(sample.cpus.size(), 3u);
  EXPECT_EQ(sample.counter_invariant, std::optional<bool>(false));
  EXPECT_EQ(sample.cpus[0].cpu, 0);
  EXPECT_DOUBLE_EQ(sample.cpus[0].hz, 3.0e9 + 7.0e6) << "cpu 0 has its new figure";
  EXPECT_DOUBLE_EQ(sample.cpus[0].probed_unix_time, clock.unix_offset + 100.0 + 0.018 + 1.0);
  EXPECT_EQ(sample.cpus[1].cpu, 2);
  EXPECT_DOUBLE_EQ(sample.cpus[1].hz, 3.2e9 + 3.0e6) << "cpu 2 keeps its figure from the second start probe";
  EXPECT_DOUBLE_EQ(sample.cpus[1].probed_unix_time, clock.unix_offset + 100.006);
  EXPECT_EQ(sample.cpus[1].method, "addition_chain");
  EXPECT_EQ(sample.cpus[1].method_name, "addition chain");
  EXPECT_EQ(sample.cpus[1].note, "");
  EXPECT_EQ(sample.cpus[1].agreement, std::optional<bool>(true));
  EXPECT_EQ(sample.cpus[2].cpu, 5);
  EXPECT_TRUE(std::isnan(sample.cpus[2].hz));
  EXPECT_EQ(sample.cpus[2].note, "the chains disagree");
  EXPECT_EQ(sample.cpus[2].agreement, std::optional<bool>(false));
  EXPECT_DOUBLE_EQ(sample.cpus[2].kernel_hz, 1.2e9);
}

TEST(MonitorSampleTest, InContinuousUseACpuWithoutAFigureIsNotProbedAgainAtOnce) {
  FakeSource source;
  FakeMonitorClock clock;
  FakeProbe probe(clock, {0, 1});
  probe.cost_seconds = 0.001;  // two fit into the 5 ms of a one-second period
  Monitor monitor(1.0, source, clock, &probe);
  monitor.Begin();
  probe.no_figure_first[0] = 1;
  const MonitorSample sample = monitor.TakeSample();
  EXPECT_EQ(probe.probed, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_TRUE(std::isnan(sample.cpus[0].hz));
  EXPECT_EQ(sample.cpus[0].note, "the chains disagree");
}

struct Budget {
  double period;
  double probe_cost;
  int cpus;
  std::size_t per_sample;
};

class BudgetTest : public ::testing::TestWithParam<Budget> {};

// The probes of a sample take at most kProbeShare of the period at the mean
// cost, and at least one CPU is probed.
TEST_P(BudgetTest, ProbesAsManyCpusAsTheShareOfThePeriodAllows) {
  const Budget& c = GetParam();
  FakeSource source;
  FakeMonitorClock clock;
  FakeProbe probe(clock, Numbers(c.cpus));
  probe.cost_seconds = c.probe_cost;
  Monitor monitor(c.period, source, clock, &probe);
  monitor.Begin();
  EXPECT_EQ(probe.probed.size(), static_cast<std::size_t>(c.cpus)) << "the one-off start probes every CPU";

  std::vector<int> expected_order;
  for (int sample = 0; sample < 3; ++sample) {
    const std::size_t before = probe.probed.size();
    const double start = clock.steady;
    monitor.TakeSample();
    EXPECT_EQ(monitor.ProbesInLastSample(), c.per_sample);
    EXPECT_EQ(probe.probed.size() - before, c.per_sample);
    if (c.per_sample > 1) {
      EXPECT_LE(clock.steady - start, kProbeShare * c.period * (1 + 1e-9));
    }
  }
  // In turn: sample after sample the probes go on where the last one stopped.
  ASSERT_EQ(probe.probed.size(), static_cast<std::size_t>(c.cpus) + 3 * c.per_sample);
  for (std::size_t i = 0; i < 3 * c.per_sample; ++i) {
    EXPECT_EQ(probe.probed[static_cast<std::size_t>(c.cpus) + i],
              static_cast<int>(i % static_cast<std::size_t>(c.cpus)));
  }
}

INSTANTIATE_TEST_SUITE_P(Periods, BudgetTest,
                         ::testing::Values(Budget{1.0, 0.003, 4, 1},     // 5 ms: one 3 ms probe
                                           Budget{1.0, 0.001, 8, 5},     // 5 ms: five 1 ms probes
                                           Budget{1.0, 0.001, 3, 3},     // never a CPU twice in a sample
                                           Budget{15.0, 0.003, 40, 25},  // 75 ms: 25 probes
                                           Budget{15.0, 0.003, 4, 4},
                                           Budget{0.1, 0.003, 4, 1}));  // over budget: still one

class RunTest : public ::testing::Test {
 protected:
  RunTest() : probe(clock, {0, 1}) {
    folder = std::filesystem::path(TARVO_TEST_BINARY_DIR) / "monitor-run" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  int Run(const MonitorOptions& options, const MetricsFile* metrics = nullptr) {
    Monitor monitor(options.period_seconds, source, clock, &probe);
    return RunMonitor(options, monitor, clock, metrics, out, err, testing::EnglishSettings());
  }

  FakeSource source;
  FakeMonitorClock clock;
  FakeProbe probe;
  std::ostringstream out;
  std::ostringstream err;
  std::filesystem::path folder;
};

TEST_F(RunTest, TakesCountSamplesOnAFixedScheduleAndWritesALineAndTheFileForEach) {
  MonitorOptions options;
  options.period_seconds = 0.5;
  options.count = 3;
  options.format = LineFormat::Json;
  const MetricsFile metrics((folder / "cpu.prom").string());
  EXPECT_EQ(Run(options, &metrics), 0);
  EXPECT_EQ(err.str(), "");

  // Start 100 s, then the start-up probes of both CPUs (6 ms): deadlines every 0.5 s from there.
  ASSERT_EQ(clock.deadlines.size(), 3u);
  EXPECT_DOUBLE_EQ(clock.deadlines[0], 100.006 + 0.5);
  EXPECT_DOUBLE_EQ(clock.deadlines[1], 100.006 + 1.0);
  EXPECT_DOUBLE_EQ(clock.deadlines[2], 100.006 + 1.5);

  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines)
    EXPECT_TRUE(line.starts_with("{\"time\":\"2024-05-01T12:01:4")) << line;
  // The file holds the last sample and nothing else.
  std::ifstream in(folder / "cpu.prom");
  std::ostringstream file;
  file << in.rdbuf();
  EXPECT_NE(file.str().find("tarvo_cpu_last_sample_timestamp_seconds 1714564901.506\n"), std::string::npos)
      << file.str();
  EXPECT_EQ(file.str().find("1714564900.506"), std::string::npos);
}

TEST_F(RunTest, CsvStartsWithTheHeader) {
  MonitorOptions options;
  options.count = 2;
  options.format = LineFormat::Csv;
  EXPECT_EQ(Run(options), 0);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("time,unix_time,")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(",cpu1_probed_unix_time")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("2024-05-01T12:01:41.006Z,")) << lines[1];
}

TEST_F(RunTest, AStopEndsTheRunWithStatusZeroAfterTheSamplesSoFar) {
  MonitorOptions options;  // no count: until stopped
  clock.stop_at_wait = 4;
  EXPECT_EQ(Run(options), 0);
  EXPECT_EQ(Lines(out.str()).size(), 3u);
  EXPECT_EQ(err.str(), "");
}

TEST_F(RunTest, AStopBeforeTheFirstSampleWritesNothing) {
  MonitorOptions options;
  options.count = 5;
  clock.stop_at_wait = 1;
  EXPECT_EQ(Run(options), 0);
  EXPECT_EQ(out.str(), "");
}

TEST_F(RunTest, AfterADelayLongerThanAPeriodTheScheduleStartsAgainInsteadOfCatchingUp) {
  MonitorOptions options;
  options.period_seconds = 0.1;
  options.count = 3;
  probe.cost_seconds = 0.25;  // every sample overruns its period
  EXPECT_EQ(Run(options), 0);
  ASSERT_EQ(clock.deadlines.size(), 3u);
  // Start-up probes end at 100.5; the first sample ends at 100.6 + 0.25.
  EXPECT_DOUBLE_EQ(clock.deadlines[0], 100.6);
  EXPECT_DOUBLE_EQ(clock.deadlines[1], 100.85 + 0.1);
  EXPECT_DOUBLE_EQ(clock.deadlines[2], 101.2 + 0.1);
}

TEST_F(RunTest, ALineThatCannotBeWrittenEndsTheRunWithStatusOne) {
  MonitorOptions options;
  options.count = 3;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(Run(options), 1);
  EXPECT_EQ(err.str(), "CPUSpeed: cannot write to standard output\n");
  EXPECT_EQ(clock.deadlines.size(), 1u);
}

TEST_F(RunTest, AMetricsFileThatCannotBeReplacedEndsTheRunWithStatusOne) {
  MonitorOptions options;
  options.count = 3;
  const std::filesystem::path path = folder / "cpu.prom";
  const MetricsFile metrics(path.string());
  std::filesystem::create_directories(path / "in-the-way");
  EXPECT_EQ(Run(options, &metrics), 1);
  EXPECT_TRUE(err.str().starts_with("CPUSpeed: cannot write the metrics file '" + path.string() + "': "))
      << err.str();
  EXPECT_EQ(Lines(out.str()).size(), 1u) << "the line of the sample comes first";
}

}  // namespace
}  // namespace tarvo::monitor
