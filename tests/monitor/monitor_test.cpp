#include "monitor/monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "monitor/exposition.h"
#include "tests/fakes/fake_monitor.h"
#include "tests/fakes/fake_source.h"
#include "tests/fakes/locale_settings.h"

namespace tarvo::monitor {
namespace {

using testing::FakeMonitorClock;
using testing::FakeSource;
using testing::MonitoredMachine;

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
  Monitor monitor(source, clock, nullptr);
  source.cycles = {1'000'000};  // opens the first interval
  source.perf_counts = {0};
  monitor.Begin();

  source.perf_counts = {12'500'000, 12'500'010};               // 1.25 s, then the next start
  source.cycles = {1'000'000 + 2'620'000'000, 2'621'000'100};  // 2.62 G cycles, then the next start
  const MonitorSample first = monitor.TakeSample();
  EXPECT_DOUBLE_EQ(first.interval_seconds, 1.25);
  EXPECT_DOUBLE_EQ(*first.counter_rate_hz, 2'096'000'000.0);
  EXPECT_TRUE(first.cpus.empty());
  EXPECT_FALSE(first.counter_invariant.has_value());
  EXPECT_DOUBLE_EQ(first.unix_time, clock.UnixTime());

  // The next interval starts at the readings taken right after the first one ended.
  source.perf_counts = {22'500'010};
  source.cycles = {2'621'000'100 + 2'000'000'000};
  const MonitorSample second = monitor.TakeSample();
  EXPECT_DOUBLE_EQ(second.interval_seconds, 1.0);
  EXPECT_DOUBLE_EQ(*second.counter_rate_hz, 2'000'000'000.0);
}

TEST(MonitorSampleTest, BeginProbesEveryCpuAndTheSampleReportsWhatIsKnownOfEach) {
  FakeSource source;
  FakeMonitorClock clock;
  MonitoredMachine machine(clock, {0, 2, 5});
  machine.machine.online = {0, 1, 2, 5};  // CPU 1 is outside the process's set
  machine.machine.refused = {5};          // and CPU 5 cannot be reached
  source.cpuid[0x8000'0000u] = os::CpuidResult{0x8000'0008u, 0, 0, 0};
  source.cpuid[0x8000'0007u] = os::CpuidResult{0, 0, 0, 0};  // not invariant
  coreclock::ProbeScheduler scheduler(machine.Services());
  Monitor monitor(source, clock, &scheduler);
  EXPECT_TRUE(monitor.Cpus().empty());  // known once probed
  monitor.Begin();
  EXPECT_EQ(monitor.Cpus(), (std::vector<int>{0, 1, 2, 5}));
  EXPECT_EQ(scheduler.ProbeCount(), 4u);

  clock.steady += 1.0;
  const MonitorSample sample = monitor.TakeSample();
  EXPECT_EQ(sample.counter_invariant, std::optional<bool>(false));
  ASSERT_EQ(sample.cpus.size(), 4u);
  EXPECT_NEAR(*sample.cpus[0].latest->hz / 3.0e9, 1.0, 1e-6);
  EXPECT_EQ(sample.cpus[1].latest->status, coreclock::CpuStatus::NotAllowed);
  EXPECT_EQ(sample.cpus[3].latest->status, coreclock::CpuStatus::PinFailed);
  EXPECT_FALSE(sample.cpus[3].last_figure.has_value());
  // The first sample probed the CPUs most in need: the one without a figure first.
  EXPECT_GE(sample.probed, 1u);
  EXPECT_EQ(sample.cpus[3].probes.Of(coreclock::Outcome::Failed), 2u);
  // Results carry the monitor's own wall-clock time.
  EXPECT_DOUBLE_EQ(*sample.cpus[1].latest->probed_unix_time, clock.unix_offset + 100.0);
}

TEST(MonitorSampleTest, OverManySamplesTheProbesKeepToTheBudgetOnTheMonitorsClock) {
  for (const double period : {0.1, 1.0, 15.0}) {
    FakeSource source;
    FakeMonitorClock clock;
    MonitoredMachine machine(clock, Numbers(40));
    machine.core.hz = 1.0e9;  // 688 us of processor time a probe
    coreclock::ProbeScheduler scheduler(machine.Services());
    Monitor monitor(source, clock, &scheduler);
    monitor.Begin();
    const double processor_at_start = machine.machine.processor_seconds;
    const double start = clock.steady;
    for (int sample = 0; sample < 60; ++sample) {
      clock.steady += period;
      monitor.TakeSample();
    }
    const double used = machine.machine.processor_seconds - processor_at_start;
    const double allowed = coreclock::ScheduleSettings{}.background_share * (clock.steady - start);
    EXPECT_LE(used, allowed + 0.002 + 2 * 688e-6) << "period " << period;
    EXPECT_GE(used, allowed - 2 * 688e-6) << "period " << period;
  }
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() : machine(clock, {0, 1}) {
    folder = std::filesystem::path(TARVO_TEST_BINARY_DIR) / "monitor-run" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  int Run(const MonitorOptions& options, const MetricsFile* metrics = nullptr) {
    MonitorOutputs outputs;
    outputs.metrics = metrics;
    return Run(options, outputs);
  }
  int Run(const MonitorOptions& options, const MonitorOutputs& outputs) {
    coreclock::ProbeScheduler scheduler(machine.Services());
    Monitor monitor(source, clock, &scheduler);
    return RunMonitor(options, monitor, clock, outputs, out, err, testing::EnglishSettings(), "CPUSpeed",
                      "9.9");
  }

  FakeSource source;
  FakeMonitorClock clock;
  MonitoredMachine machine;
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

  // Start 100 s: deadlines every 0.5 s from there.
  ASSERT_EQ(clock.deadlines.size(), 3u);
  EXPECT_DOUBLE_EQ(clock.deadlines[0], 100.5);
  EXPECT_DOUBLE_EQ(clock.deadlines[1], 101.0);
  EXPECT_DOUBLE_EQ(clock.deadlines[2], 101.5);

  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines)
    EXPECT_TRUE(line.starts_with("{\"time\":\"2024-05-01T12:01:4")) << line;
  // The file holds the last sample and nothing else.
  std::ifstream in(folder / "cpu.prom");
  std::ostringstream file;
  file << in.rdbuf();
  EXPECT_NE(file.str().find("tarvo_cpu_last_sample_timestamp_seconds 1714564901.5\n"), std::string::npos)
      << file.str();
  EXPECT_EQ(file.str().find("tarvo_cpu_last_sample_timestamp_seconds 1714564901\n"), std::string::npos);
  EXPECT_NE(file.str().find("tarvo_cpu_speed_build_info{version=\"9.9\","), std::string::npos) << file.str();
}

// The file's counter of each CPU's probes by outcome against the probes the
// machine saw: a pinning of the probing thread to the CPU for every probe that
// ran; none for the CPU outside the process's CPUs.
TEST_F(RunTest, TheFileCountsTheProbesOfEveryCpuByOutcome) {
  machine.machine.online = {0, 1, 2};  // CPU 2 is outside the process's CPUs
  MonitorOptions options;
  options.count = 4;
  const MetricsFile metrics((folder / "cpu.prom").string());
  EXPECT_EQ(Run(options, &metrics), 0);
  std::ifstream in(folder / "cpu.prom");
  std::map<std::string, double> counts;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("tarvo_cpu_core_clock_probes_total{")) continue;
    const std::size_t space = line.rfind(' ');
    counts[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  ASSERT_EQ(counts.size(), 12u) << "four outcomes for each of the three CPUs";
  const auto count = [&counts](int cpu, const char* outcome) {
    return counts["tarvo_cpu_core_clock_probes_total{cpu=\"" + std::to_string(cpu) + "\",outcome=\"" +
                  outcome + "\"}"];
  };
  for (const int cpu : {0, 1}) {
    const auto pins = std::count(machine.machine.set_affinity_calls.begin(),
                                 machine.machine.set_affinity_calls.end(), std::vector<int>{cpu});
    EXPECT_GE(pins, 2) << "the probe at the start and at least one more of CPU " << cpu;
    EXPECT_EQ(count(cpu, "figure"), static_cast<double>(pins)) << cpu;
    for (const char* outcome : {"disagreement", "not_allowed", "failed"})
      EXPECT_EQ(count(cpu, outcome), 0) << cpu;
  }
  EXPECT_GE(count(2, "not_allowed"), 1);
  for (const char* outcome : {"figure", "disagreement", "failed"}) EXPECT_EQ(count(2, outcome), 0) << outcome;
}

TEST_F(RunTest, CsvStartsWithTheHeader) {
  MonitorOptions options;
  options.count = 2;
  options.format = LineFormat::Csv;
  EXPECT_EQ(Run(options), 0);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("time,unix_time,")) << lines[0];
  EXPECT_NE(lines[0].find(",cpu1_stall_share,cpu0_movement_lookback_seconds,"), std::string::npos)
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(",cpu1_wander_uncertainty")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("2024-05-01T12:01:41.000Z,")) << lines[1];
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
  // Every probe takes the monitor's clock on by 0.125 s (42 runs of its chains):
  // the start-up probes end at 100.25, every sample overruns its period.
  machine.seconds_per_run = 0.125 / 42;
  EXPECT_EQ(Run(options), 0);
  ASSERT_EQ(clock.deadlines.size(), 3u);
  EXPECT_NEAR(clock.deadlines[0], 100.35, 1e-9);
  // The first sample probes one or both CPUs (0.125 s each), overruns its
  // deadline of 100.45 and starts again from where it ended.
  const double probing = clock.deadlines[1] - 0.1 - 100.35;
  EXPECT_GT(probing, 0.1);
  EXPECT_NEAR(std::remainder(probing, 0.125), 0, 1e-9);
  EXPECT_GT(clock.deadlines[2], clock.deadlines[1] + 0.1);
}

// A standard output whose writes fail as the system's would: nothing taken,
// errno set to the given reason.
class FailingOutput : public std::streambuf {
 public:
  explicit FailingOutput(int reason) : reason_(reason) {}

 protected:
  int_type overflow(int_type) override {
    errno = reason_;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = reason_;
    return 0;
  }

 private:
  int reason_;
};

TEST(DeliverOutputTest, SaysWhyTheOutputWasLostWhereTheWriteGaveAReason) {
  struct Case {
    const char* name;
    int reason;  // 0: the stream fails without a write under it
    const char* message;
  };
  for (const Case& c : {
           Case{"a full disk", ENOSPC,
                "CPUSpeed: cannot write to standard output: No space left on device\n"},
           Case{"a closed output", EBADF, "CPUSpeed: cannot write to standard output: Bad file descriptor\n"},
           Case{"no reason", 0, "CPUSpeed: cannot write to standard output\n"},
       }) {
    FailingOutput buffer(c.reason);
    std::ostream out(&buffer);
    std::ostringstream err;
    errno = EINTR;  // an old value from before is no reason
    EXPECT_FALSE(DeliverOutput(out, err, "CPUSpeed", "line\n")) << c.name;
    EXPECT_EQ(err.str(), c.message) << c.name;
  }

  std::ostringstream out, err;
  EXPECT_TRUE(DeliverOutput(out, err, "CPUSpeed", "line\n"));
  EXPECT_EQ(out.str(), "line\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(RunTest, ALineThatCannotBeWrittenEndsTheRunWithStatusOne) {
  MonitorOptions options;
  options.count = 3;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(Run(options), 1);
  EXPECT_EQ(err.str(), "CPUSpeed: cannot write to standard output\n");
  EXPECT_EQ(clock.deadlines.size(), 1u);
}

// The file cannot be written for three samples, for two reasons in turn (a
// folder in its place; then its own folder removed), and is written again
// once the folder is back: the run goes on, each reason is said once, the
// recovery once, and the failures are counted in what is written and served.
TEST_F(RunTest, AMetricsFileThatCannotBeReplacedIsTriedAgainEveryPeriodAndTheFailuresCounted) {
  MonitorOptions options;
  options.count = 5;
  const std::filesystem::path path = folder / "cpu.prom";
  const MetricsFile metrics(path.string());
  std::filesystem::create_directories(path / "in-the-way");
  std::vector<std::string> published;
  std::vector<bool> file_there;
  MonitorOutputs outputs;
  outputs.metrics = &metrics;
  // Called after each sample's write: the world changes between samples.
  outputs.publish = [&](const std::string& figures) {
    published.push_back(figures);
    file_there.push_back(std::filesystem::is_regular_file(path));
    if (published.size() == 2) std::filesystem::remove_all(folder);
    if (published.size() == 3) std::filesystem::create_directories(folder);
  };
  EXPECT_EQ(Run(options, outputs), 0);
  EXPECT_EQ(Lines(out.str()).size(), 5u) << "every sample's line";
  EXPECT_EQ(file_there, (std::vector<bool>{false, false, false, true, true}));

  const std::vector<std::string> messages = Lines(err.str());
  ASSERT_EQ(messages.size(), 3u) << err.str();
  const std::string prefix = "CPUSpeed: cannot write the metrics file '" + path.string() + "': ";
  EXPECT_EQ(messages[0], prefix + "it is a folder; trying again every period");
  EXPECT_TRUE(messages[1].starts_with(prefix)) << messages[1];
  EXPECT_NE(messages[1], messages[0]);
  EXPECT_TRUE(messages[1].ends_with("; trying again every period")) << messages[1];
  EXPECT_EQ(messages[2], "CPUSpeed: the metrics file '" + path.string() + "' is written again, after 3 failed writes");

  const std::string counter = "tarvo_cpu_speed_metrics_file_write_failures_total ";
  const std::vector<std::string> counts = {"1", "2", "3", "3", "3"};
  ASSERT_EQ(published.size(), counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_NE(published[i].find("\n" + counter + counts[i] + "\n"), std::string::npos)
        << "sample " << i + 1 << ":\n" << published[i];
  }
  std::ifstream in(path);
  std::ostringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), published.back()) << "the file holds what is served";
}

// Without a metrics file the figures are published without the counter of its writes.
TEST_F(RunTest, WithoutAFileTheFiguresArePublishedAfterEverySample) {
  MonitorOptions options;
  options.count = 2;
  std::vector<std::string> published;
  MonitorOutputs outputs;
  outputs.publish = [&](const std::string& figures) { published.push_back(figures); };
  EXPECT_EQ(Run(options, outputs), 0);
  ASSERT_EQ(published.size(), 2u);
  EXPECT_NE(published[1].find("tarvo_cpu_last_sample_timestamp_seconds 1714564902\n"), std::string::npos)
      << published[1];
  EXPECT_EQ(published[1].find("write_failures"), std::string::npos);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace tarvo::monitor
