// The load test's window, opened from the core-clock window, on scripted
// machines: its progress, chart, table, CSV file and Cancel, and the counter
// check's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ui/load_test_window.h"
#include "loadtest/load_report.h"
#include "tests/ui/core_clock_window_fixture.h"
#include "tests/ui/window_test_support.h"

namespace tarvo::testing {
namespace {

using LoadTestWindowTest = CoreClockWindowFixture;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(LoadTestWindowTest, CtrlLOpensItAndALoadTestShowsItsProgressChartTableAndCsv) {
  load_system.kinds.kinds[static_cast<std::size_t>(loadtest::LoadKind::Avx512)] = {false, "no AVX-512 here"};
  window->Open();
  ShowActive(*window);
  UserPressesKeys(window->btnPause, "Ctrl+L");
  ASSERT_NE(window->LoadTest(), nullptr);
  corewatch::LoadTestWindow& test = *window->LoadTest();
  EXPECT_TRUE(test.Visible());
  EXPECT_FALSE(test.btnCancel.Enabled());
  EXPECT_FALSE(test.btnSave.Enabled());

  test.edtSeconds.SetText("0.05");
  test.btnStart.Click();
  EXPECT_TRUE(test.Running());
  EXPECT_TRUE(test.btnCancel.Enabled());
  EXPECT_FALSE(test.btnStart.Enabled());
  test.WaitForTask();
  EXPECT_FALSE(test.Running());
  EXPECT_EQ(test.prgProgress.Position(), test.prgProgress.Max());
  ASSERT_TRUE(test.LoadResult().has_value());
  const loadtest::LoadTestResult& result = *test.LoadResult();
  EXPECT_EQ(result.StepsRun(), 6);  // two kinds, each CPU alone and both

  // A row per CPU of each step that ran, a row per step that did not.
  EXPECT_EQ(test.tblResults.RowCount(), 6 * 2 + 3);
  EXPECT_EQ(test.tblResults.Cell(0, 0), "scalar integer");
  EXPECT_EQ(test.tblResults.Cell(0, 3), "busy");
  EXPECT_EQ(test.tblResults.Cell(0, 4), "2,900");  // the scripted 3,000 MHz less 100 under load
  EXPECT_EQ(test.tblResults.Cell(12, 3), "not run");
  EXPECT_NE(test.lblStatus.Caption().find("AVX-512 not available: no AVX-512 here"), std::string::npos)
      << test.lblStatus.Caption();

  // A line per kind: the busy CPUs' mean clock at 1 and 2 busy CPUs, its band the uncertainty.
  const chart::LineSeries& scalar = test.chartLoad.Model().SeriesAt(0);
  ASSERT_EQ(scalar.Count(), 2U);
  EXPECT_EQ(scalar.XValue(0), 1);
  EXPECT_EQ(scalar.XValue(1), 2);
  EXPECT_DOUBLE_EQ(scalar.YValue(1), 2900.5);  // CPUs 0 and 1: 2,900 and 2,901 MHz
  EXPECT_DOUBLE_EQ(scalar.HighValue(1), 2900.5 * 1.001);
  EXPECT_DOUBLE_EQ(test.chartLoad.Model().SeriesAt(1).YValue(0), 2850.5);
  EXPECT_EQ(test.chartLoad.Model().SeriesAt(2).Count(), 0U);

  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tarvo_load_test_window.csv";
  std::filesystem::remove(file);
  dialogs.AnswerSave(file.string());
  EXPECT_TRUE(test.btnSave.Enabled());
  test.btnSave.Click();
  ASSERT_EQ(dialogs.save_requests.size(), 1U);
  EXPECT_EQ(dialogs.save_requests[0].owner, &test);  // the load test's own dialog
  EXPECT_EQ(ReadFile(file), loadtest::FormatLoadTestCsv(result));
  std::filesystem::remove(file);
}

TEST_F(LoadTestWindowTest, CancelEndsARunningTestAtOnceAndTheCounterCheckShowsItsFigures) {
  corewatch::LoadTestWindow& test = [&]() -> corewatch::LoadTestWindow& {
    window->btnLoadTest.Click();
    return *window->LoadTest();
  }();
  std::atomic<bool> loading{false};
  load_system.on_load = [&] { loading = true; };
  test.edtSeconds.SetText("3600");
  test.btnStart.Click();
  while (!loading) std::this_thread::yield();
  test.btnCancel.Click();
  EXPECT_FALSE(test.Running());
  EXPECT_EQ(load_system.live_probers, 0);
  ASSERT_TRUE(test.LoadResult().has_value());
  EXPECT_TRUE(test.LoadResult()->cancelled);
  EXPECT_EQ(test.lblStatus.Caption().rfind("Load test cancelled: 0 steps ran.", 0), 0U)
      << test.lblStatus.Caption();
  EXPECT_TRUE(test.btnStart.Enabled());

  test.edtSeconds.SetText("1");
  test.btnCheck.Click();
  test.WaitForTask();
  ASSERT_TRUE(test.CounterResult().has_value());
  EXPECT_NE(test.memCounter.Text().find("Drift of the counter against CLOCK_MONOTONIC: -10 ppm"),
            std::string::npos)
      << test.memCounter.Text();
  EXPECT_NE(test.memCounter.Text().find("CPU 0 -> CPU 1: 1000 ns"), std::string::npos)
      << test.memCounter.Text();
  EXPECT_EQ(test.lblStatus.Caption(), "Counter check done.");

  // Every control a user works or reads says what it is.
  const std::vector<const gui::Control*> controls = {&test.edtSeconds, &test.prgProgress, &test.lblStatus,
                                                     &test.chartLoad,  &test.tblResults,  &test.memCounter};
  for (const gui::Control* control : controls) {
    EXPECT_FALSE(control->AccessibleName().empty());
  }
}

}  // namespace
}  // namespace tarvo::testing
