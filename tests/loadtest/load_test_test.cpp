/*
 * Runs the load test on a scripted system whose CPUs have known frequencies, and checks what it
 * reports when all goes well, when a CPU or a load cannot be used and when it is cancelled. A run
 * goes through steps, each a load on a set of busy CPUs, and gives a figure or a reason for the
 * CPUs of the step. Separate tests check how several probes become one figure and how a result is
 * written as JSON, CSV and a list of CPUs. The cancel tests also check that no prober thread
 * outlives the run.
 */
#include "loadtest/load_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "coreclock/estimator.h"
#include "loadtest/load_report.h"
#include "tests/fakes/fake_load_system.h"

namespace tarvo::loadtest {
namespace {

using tarvo::testing::ScriptedLoadSystem;

// Times are kept short so that a whole run of many steps stays quick; the stretch of 0.01 s fits
// five times into a step of 0.05 s.
LoadTestSettings Quick() {
  LoadTestSettings settings;
  settings.seconds = 0.05;  // 50 readings of the scripted clock
  settings.stretch_seconds = 0.01;
  settings.idle_pause_seconds = 0.001;
  return settings;
}

// The reference points into the step passed in, so that step must outlive it.
const CpuUnderLoad& CpuOf(const StepResult& step, int cpu) {
  for (const CpuUnderLoad& entry : step.cpus)
    if (entry.cpu == cpu) return entry;
  // Throwing makes the calling test fail with this message, where a made-up entry could let a
  // check for a missing figure pass.
  throw std::out_of_range("no such CPU in the step");
}

TEST(LoadTestTest, EachBusyCpuGetsItsFigureUnderItsLoadAndTheIdleOnesTheirs) {
  ScriptedLoadSystem system;
  system.online = system.allowed = {0, 1, 2};
  LoadTest test(system, Quick());
  const LoadTestResult result = test.Run();
  // Three loads, each with three steps of one busy CPU and two steps of several: 3 x 5 = 15.
  ASSERT_EQ(result.steps.size(), 3U * (3 + 2));
  EXPECT_EQ(result.StepsRun(), 15);
  EXPECT_FALSE(result.cancelled);
  for (const StepResult& step : result.steps) {
    ASSERT_TRUE(step.ran) << step.why_not;
    ASSERT_EQ(step.cpus.size(), 3U);
    // The scripted slowdown of the load kind, which comes on top of the 100 MHz that any busy CPU
    // loses.
    const double kind_drop = step.step.load == LoadKind::Avx2     ? 50e6
                             : step.step.load == LoadKind::Avx512 ? 100e6
                                                                  : 0;
    for (const CpuUnderLoad& cpu : step.cpus) {
      const bool busy = std::find(step.step.busy_cpus.begin(), step.step.busy_cpus.end(), cpu.cpu) !=
                        step.step.busy_cpus.end();
      EXPECT_EQ(cpu.busy, busy);
      ASSERT_TRUE(cpu.hz.has_value()) << cpu.why_no_figure;
      // The extra 1 MHz per CPU number shows up figures given to the wrong CPU. Under AVX-512, CPU
      // 2 has 3,000 + 2 - 200 = 2,802 MHz when busy and 3,002 MHz when idle.
      const double expected = 3e9 + 1e6 * cpu.cpu - (busy ? 100e6 + kind_drop : 0);
      EXPECT_DOUBLE_EQ(*cpu.hz, expected) << LoadKindKey(step.step.load) << " CPU " << cpu.cpu;
      EXPECT_GE(cpu.figures, 1);
      ASSERT_TRUE(cpu.movement.has_value());
      EXPECT_EQ(cpu.movement->figures, cpu.figures);
    }
    EXPECT_GT(step.seconds, 0);
  }
  // The probers count themselves in the scripted system, so a count of 0 here shows that the run
  // ended them before it returned.
  EXPECT_EQ(system.live_probers, 0);
  EXPECT_EQ(test.Progress().fraction, 1.0);
}

TEST(LoadTestTest, StepsThatCannotRunSayWhyAndLoadNothing) {
  ScriptedLoadSystem system;
  system.online = {0, 1, 2};
  system.allowed = {0, 2};
  // The table is indexed by the value of the load kind, hence the cast.
  system.kinds.kinds[static_cast<std::size_t>(LoadKind::Avx512)] = {false,
                                                                    "the processor has no AVX-512 (CPUID)"};
  LoadTest test(system, Quick());
  const LoadTestResult result = test.Run();
  for (const StepResult& step : result.steps) {
    // A step is refused when CPU 1 is its one busy CPU. Steps that keep other CPUs busy still run.
    const bool not_allowed = step.step.busy_cpus == std::vector<int>{1};
    const bool missing = step.step.load == LoadKind::Avx512;
    EXPECT_EQ(step.ran, !not_allowed && !missing);
    // This is tested first because both reasons can hold at once, for AVX-512 on CPU 1, and then
    // the missing load is the one reported.
    if (missing) {
      EXPECT_NE(step.why_not.find("AVX-512 is not available"), std::string::npos) << step.why_not;
    } else if (not_allowed) {
      EXPECT_EQ(step.why_not, "CPU 1 is outside the CPUs this process may run on");
    } else {
      // CPU 1 is shown beside the others, without a figure.
      EXPECT_FALSE(CpuOf(step, 1).hz.has_value());
      EXPECT_EQ(CpuOf(step, 1).why_no_figure, "CPU 1 is outside the CPUs this process may run on");
    }
  }
  // The system notes the loads it was asked to run, which shows that the refused steps started
  // nothing and did not just hide their result.
  for (const LoadKind kind : system.loads) EXPECT_NE(kind, LoadKind::Avx512);
}

TEST(LoadTestTest, ABusyCpuThatCannotBePinnedHasNoFigureAndSaysWhy) {
  ScriptedLoadSystem system;
  // CPU 1 is allowed but moving a thread to it fails, so this comes to light while the step is
  // running and not when the steps are planned. The step still counts and CPU 0 keeps its figure.
  system.refuse_pin = {1};
  LoadTest test(system, Quick());
  const LoadTestResult result = test.Run();
  // The index relies on the order of the steps; the assertion after it stops the test if another
  // step ever stands there.
  const StepResult& both = result.steps[2];
  ASSERT_EQ(both.step.busy_cpus, (std::vector<int>{0, 1}));
  EXPECT_TRUE(CpuOf(both, 0).hz.has_value());
  EXPECT_FALSE(CpuOf(both, 1).hz.has_value());
  EXPECT_EQ(CpuOf(both, 1).why_no_figure, "the load could not be moved to it");
}

TEST(LoadTestTest, CancelDuringAProbeEndsTheTestWithNoThreadLeftAndNoLoadAfter) {
  ScriptedLoadSystem system;
  // The callback needs the test object, which is built after it, so it goes through this pointer.
  // The pointer must be set before Run, where the probes begin.
  LoadTest* running = nullptr;
  system.on_busy_probe = [&](int probes) {
    if (probes == 3) running->Cancel();
  };
  LoadTest test(system, Quick());
  running = &test;
  const LoadTestResult result = test.Run();
  EXPECT_TRUE(result.cancelled);
  // The step in progress when the cancel came does not count as run, and it carries the same
  // reason as the steps that never began.
  EXPECT_EQ(result.StepsRun(), 0);
  for (const StepResult& step : result.steps) EXPECT_EQ(step.why_not, "cancelled");
  EXPECT_EQ(system.live_probers, 0);
  EXPECT_EQ(system.loads_after_stop, 0);
  const int probes = system.busy_probes;
  // The cancel came in the third probe, so a fourth would mean that the run went on after it.
  EXPECT_EQ(probes, 3);
}

TEST(LoadTestTest, CancelFromAnotherThreadEndsLoadsThatWouldRunForever) {
  ScriptedLoadSystem system;
  LoadTestSettings settings = Quick();
  // With a step and a stretch this long, nothing but the cancel can end the run: a load that
  // failed to notice it would hang the test.
  settings.seconds = 1e12;
  settings.stretch_seconds = 1e12;
  std::atomic<bool> loading{false};
  system.on_load = [&] { loading = true; };
  LoadTest test(system, settings);
  // Waits until a load has been reported, so that the cancel meets a run under way and not one
  // still to start. The flag is atomic because two threads use it.
  std::thread canceller([&] {
    while (!loading) std::this_thread::yield();
    test.Cancel();
  });
  const LoadTestResult result = test.Run();
  // The thread uses the test object and the flag, so it must end before they go out of scope;
  // destroying a thread that was not joined would also end the program.
  canceller.join();
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(system.live_probers, 0);
  EXPECT_TRUE(test.Progress().finished);
}

// Figures and uncertainties belong together by position, so both lists must have the same length.
struct SummaryCase {
  std::string name;
  std::vector<double> figures;  // 0: a probe without a figure
  std::vector<double> uncertainties;
  double hz;
  double uncertainty;
};

class SummariseProbesTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummariseProbesTest, MeanWithTheLargerOfScatterAndOwnUncertainty) {
  const SummaryCase& c = GetParam();
  std::vector<coreclock::CoreClockResult> probes;
  for (std::size_t i = 0; i < c.figures.size(); ++i) {
    coreclock::CoreClockResult probe;
    probe.cpu = 4;
    probe.status = coreclock::CpuStatus::Probed;
    // For a 0 the frequency is left unset, which is how a probe that gave no figure looks.
    if (c.figures[i] > 0) probe.hz = c.figures[i];
    probe.uncertainty = c.uncertainties[i];
    probe.probed_unix_time = 100.0 + static_cast<double>(i);
    probes.push_back(probe);
  }
  const CpuUnderLoad summary = SummariseProbes(4, true, probes);
  ASSERT_TRUE(summary.hz.has_value());
  EXPECT_NEAR(*summary.hz, c.hz, 1e-3);
  EXPECT_NEAR(summary.uncertainty, c.uncertainty, 1e-9);
  // Probes without a figure are still counted here, though they take no part in the mean: the last
  // case has one figure and three probes.
  EXPECT_EQ(summary.probes, static_cast<int>(c.figures.size()));
}

// Two figures 2 MHz apart around 3 GHz: deviation sqrt(2) MHz over sqrt(2), by t with 1 degree.
const double kScatterOfTwo = coreclock::StudentT975(1) * 1e6 / 3e9;

// In "scatter_wins" the own uncertainties join to sqrt(2 x 0.0001^2) / 2, about 0.00007, far below
// the scatter of about 0.0042 (12.7 x 1 MHz / 3 GHz). A single figure has no scatter, so its own
// uncertainty stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummariseProbesTest,
    ::testing::Values(SummaryCase{"one_figure_its_own", {3e9}, {0.002}, 3e9, 0.002},
                      SummaryCase{"scatter_wins", {2.999e9, 3.001e9}, {0.0001, 0.0001}, 3e9, kScatterOfTwo},
                      // Four equal figures: no scatter, their own 0.004 joined: sqrt(4 x 0.004^2) / 4.
                      SummaryCase{"own_wins", {3e9, 3e9, 3e9, 3e9}, {0.004, 0.004, 0.004, 0.004}, 3e9, 0.002},
                      SummaryCase{"probes_without_figure_left_out", {3e9, 0, 0}, {0.001, 0, 0}, 3e9, 0.001}),
    [](const ::testing::TestParamInfo<SummaryCase>& param_info) { return param_info.param.name; });

// One CPU has all its figures and the other none, so the two expected texts show both forms of
// each field.
TEST(LoadReportTest, JsonOfAStepWithABusyAndAMissingCpu) {
  LoadTestResult result;
  result.seconds = 2;
  result.online = {0, 1};
  result.allowed = {0};
  result.kinds.kinds[0] = {true, ""};
  result.kinds.kinds[1] = {false, "no AVX2"};
  result.kinds.kinds[2] = {false, "no AVX-512"};
  StepResult step;
  step.step.busy_cpus = {0};
  step.ran = true;
  // Chosen to show the rounding: 2.0004 is written as 2, and the frequency 3456789012.4 below
  // without its fraction.
  step.seconds = 2.0004;
  CpuUnderLoad busy;
  busy.cpu = 0;
  busy.busy = true;
  busy.hz = 3456789012.4;
  busy.uncertainty = 0.001;
  busy.stall_share = 0.02;
  busy.figures = 1;
  coreclock::Movement movement;
  movement.figures = 1;
  movement.lowest_hz = movement.p10_hz = movement.median_hz = movement.p90_hz = movement.highest_hz =
      3456789012.4;
  busy.movement = movement;
  CpuUnderLoad missing;
  missing.cpu = 1;
  missing.why_no_figure = "CPU 1 is outside the CPUs this process may run on";
  step.cpus = {busy, missing};
  result.steps = {step};
  EXPECT_EQ(
      FormatLoadTestJson(result, "1.2"),
      "{\"program\":\"TARVO CPU Speed\",\"version\":\"1.2\",\"seconds\":2,\"cancelled\":false,"
      "\"busy_counts\":[],\"counts_subset\":false,\"loads\":["
      "{\"load\":\"scalar\",\"available\":true,\"why_not\":null},"
      "{\"load\":\"avx2\",\"available\":false,\"why_not\":\"no AVX2\"},"
      "{\"load\":\"avx512\",\"available\":false,\"why_not\":\"no AVX-512\"}],"
      "\"steps\":[{\"busy_cpus\":[0],\"load\":\"scalar\",\"seconds\":2,\"ran\":true,\"why_not\":null,"
      "\"cpus\":[{\"cpu\":0,\"busy\":true,\"hz\":3456789012,\"uncertainty\":0.001,\"movement\":"
      "{\"lookback_seconds\":0,\"seconds\":0,\"figures\":1,\"lowest_hz\":3456789012,\"p10_hz\":3456789012,"
      "\"median_hz\":3456789012,"
      "\"p90_hz\":3456789012,\"highest_hz\":3456789012},\"stall_share\":0.02,\"figures\":1,"
      "\"why_no_figure\":null},"
      "{\"cpu\":1,\"busy\":false,\"hz\":null,\"uncertainty\":null,\"movement\":null,\"stall_share\":null,"
      "\"figures\":0,\"why_no_figure\":\"CPU 1 is outside the CPUs this process may run on\"}]}]}\n");
  // The CSV leaves missing figures empty where the JSON writes null, and it has no column for the
  // reason. The commas must still be there, or later columns would shift.
  EXPECT_EQ(
      FormatLoadTestCsv(result),
      "load,busy_count,busy_cpus,cpu,busy,hz,uncertainty,lowest_hz,median_hz,highest_hz,stall_share,figures\n"
      "scalar,1,0,0,1,3456789012,0.001,3456789012,3456789012,3456789012,0.02,1\n"
      "scalar,1,0,1,0,,,,,,,0\n");
}

struct CpuListCase {
  std::vector<int> cpus;
  std::string text;
};

class CpuListTextTest : public ::testing::TestWithParam<CpuListCase> {};

// Two neighbours stay apart, since "0-1" would be no shorter than "0 1". So 0, 1, 2, 3 become
// "0-3", while 8 and 9 stay "8 9".
TEST_P(CpuListTextTest, RunsOfThreeOrMoreJoined) { EXPECT_EQ(CpuListText(GetParam().cpus), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Lists, CpuListTextTest,
                         ::testing::Values(CpuListCase{{}, ""}, CpuListCase{{0, 1}, "0 1"},
                                           CpuListCase{{0, 1, 2, 3, 6, 8, 9}, "0-3 6 8 9"},
                                           CpuListCase{{5, 6, 7}, "5-7"}));

}  // namespace
}  // namespace tarvo::loadtest
