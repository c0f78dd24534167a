// The periodic logger and the two text exports, files compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "platform/text/format.h"
#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each "\r\n" as it was written, so the byte comparisons hold. A file that
// cannot be opened gives an empty string rather than an error, and the comparison with a header
// then fails.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test runs with its own temporary folder as the current directory, so a relative name given
// to the save dialog lands there. The process id and test name in the folder's name keep parallel
// runs apart.
class LoggerTest : public WindowTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so its members can be used throughout.
    WindowTest::SetUp();
    folder_ = fs::temp_directory_path() / ("tarvo-logger-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from a run that broke off would upset the checks for an empty folder or for a
    // file's existence.
    fs::remove_all(folder_);
    // A parameterized test's name holds a slash, as in
    // "KeepsThePreviousLogAndLeavesTheLoggerStopped/0", so the parent folder has to be made as
    // well.
    fs::create_directories(folder_);
    old_folder_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted. Otherwise it would stay in a directory
    // that no longer exists, and the next test's current_path() would fail.
    fs::current_path(old_folder_);
    fs::remove_all(folder_);
    WindowTest::TearDown();
  }

  // The clock readings of one save: the date, then the time.
  void QueueSaveClock() {
    // The date's reading is at midnight and only the second one carries 09:05:07. A header with
    // that time therefore proves that the time came from the second reading; swapped readings
    // would print 00:00:00.
    source.wall_clock.push_back(text::EncodeDateTime(2026, 12, 15, 0, 0, 0, 0));
    source.wall_clock.push_back(text::EncodeDateTime(2026, 12, 15, 9, 5, 7, 0));
  }

  // Saves through the dialog hook and returns the file's bytes.
  std::string SaveLog(const std::string& answer = "log.txt") {
    // The clock readings and the dialog's answer must be queued before the click, because the
    // whole save runs inside Click().
    QueueSaveClock();
    dialogs->AnswerSave(answer);
    form->btnSaveLogFile.Click();
    // The window trims the name it gets from the dialog, so the helper trims it too to find the
    // same file. A blank answer leads to a default name instead, which is why that case is tested
    // without this helper.
    return ReadFile(folder_ / text::Trim(answer));
  }
  std::string SaveGraph(const std::string& answer = "graph.txt") {
    QueueSaveClock();
    dialogs->AnswerSave(answer);
    form->btnSave.Click();
    return ReadFile(folder_ / text::Trim(answer));
  }

  // The button is a toggle: called while the logger runs, this stops it, and the new period is not
  // applied until the next call. Tests that change the period of a running logger therefore call
  // it twice.
  void StartLogging(const std::string& period = "1") {
    form->cboLogPeriod.SetText(period);
    form->btnLogCpuSpeed.Click();
  }

  // The period goes in as the text of the box, not as a number, so "0,5" or even a refused text
  // such as "abc" is expected back unchanged.
  static std::string LogHeader(const std::string& period, const std::string& date = "15/12/2026",
                               const std::string& time = "09:05:07") {
    return "Cpu Speed Log File\r\n\r\nDate: " + date + ", Time: " + time + ", Update Interval: " + period +
           " seconds\r\n\r\nSample    Clock speed (MHz)\r\n========  =================\r\n";
  }
  // Unlike the log's header, this one has no update interval.
  static std::string GraphHeader(const std::string& date = "15/12/2026",
                                 const std::string& time = "09:05:07") {
    return "Cpu Speed Output File\r\n\r\nDate: " + date + ", Time: " + time +
           "\r\n\r\nSample    Clock speed (MHz)\r\n========  =================\r\n";
  }

  // An absolute path, so it stays valid after the current directory has changed to it.
  fs::path folder_;
  // The directory to return to in TearDown.
  fs::path old_folder_;
};

TEST_F(LoggerTest, StartAndStopSwitchTheControls) {
  TfrmCPUSpeed& w = Create();
  StartLogging("0.01");
  EXPECT_TRUE(w.TimerLog.Enabled());
  // The period is in seconds and the timer's interval in milliseconds: 0.01 s gives 10.
  EXPECT_EQ(w.TimerLog.Interval(), 10u);
  EXPECT_EQ(w.btnLogCpuSpeed.Caption(), "Stop Logging");
  EXPECT_FALSE(w.btnSaveLogFile.Enabled());
  EXPECT_FALSE(w.cboLogPeriod.Enabled());
  // FLogIndex is the index of the last stored entry, not a count, so -1 stands for an empty log.
  EXPECT_EQ(w.FLogIndex, -1);
  w.btnLogCpuSpeed.Click();
  EXPECT_FALSE(w.TimerLog.Enabled());
  EXPECT_EQ(w.btnLogCpuSpeed.Caption(), "Start Logging");
  EXPECT_TRUE(w.btnSaveLogFile.Enabled());
  EXPECT_TRUE(w.cboLogPeriod.Enabled());
  StartLogging("3600");
  EXPECT_EQ(w.TimerLog.Interval(), 3'600'000u);
  StartLogging("0.0125");  // stops
  StartLogging("0.0125");  // 12.5 ms: halves to even
  EXPECT_EQ(w.TimerLog.Interval(), 12u);
  StartLogging("0.0006");  // stops
  StartLogging("0.0006");  // the shortest period: rounds to 1 ms
  EXPECT_TRUE(w.TimerLog.Enabled());
  EXPECT_EQ(w.TimerLog.Interval(), 1u);
}

// A timed speed needs two readings, so the first tick can store nothing. Each later tick yields
// one entry, measured from the tick before it.
TEST_F(LoggerTest, FirstTickOnlyReadsThenEachTickStoresRoundedMHz) {
  TfrmCPUSpeed& w = Create();
  StartLogging();
  QueuePrimingTick();
  w.TimerLog.Fire();
  EXPECT_EQ(w.FLogIndex, -1);
  EXPECT_EQ(w.FLogLastTsc, cycles_now);
  // The first two lie half-way and go to the even neighbour: 600.5 becomes 600 and 601.5 becomes
  // 602. The last shows rounding rather than truncation, as 599.9999999 would be cut to 599.
  const long double samples[] = {600'500'000.0L, 601'500'000.0L, 733'333'333.0L, 599'999'999.9L};
  const std::int64_t expected[] = {600, 602, 733, 600};
  for (long double hz : samples) {
    QueueTimedTick(hz);
    w.TimerLog.Fire();
  }
  // Four samples fill entries 0 to 3. The assertion stops the test before the loop would compare
  // entries that were not stored.
  ASSERT_EQ(w.FLogIndex, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.FLog[static_cast<std::size_t>(i)], expected[i]) << i;
  w.btnLogCpuSpeed.Click();
  // The sample number is right-aligned in 6 characters, then come a tab and the speed
  // right-aligned in 14.
  EXPECT_EQ(SaveLog(), LogHeader("1") +
                           "     0\t           600\r\n"
                           "     1\t           602\r\n"
                           "     2\t           733\r\n"
                           "     3\t           600\r\n");
}

TEST_F(LoggerTest, LoggerRunsWhileTheSamplerIsPausedOnItsOwnStopwatch) {
  TfrmCPUSpeed& w = Create();
  w.ckbxAuto.SetChecked(false);
  StartLogging();
  QueuePrimingTick();
  w.TimerLog.Fire();
  // 400 million cycles in half a second are 800 MHz. The period is set to 1 second, so the result
  // also shows that the logger divides by the time measured and not by the period chosen.
  QueueTimedTick(800e6L, 0.5);
  w.TimerLog.Fire();
  EXPECT_EQ(w.FLog[0], 800);
  EXPECT_EQ(w.FLastTsc, 0);  // the sampler's state is untouched
  EXPECT_EQ(w.Series1->Count(), 0u);
}

// The only tick was the priming one, so FLogIndex is still -1 and the file ends after its header.
TEST_F(LoggerTest, StartAndStopBeforeTheSecondTickLeaveAnEmptyLog) {
  TfrmCPUSpeed& w = Create();
  StartLogging();
  QueuePrimingTick();
  w.TimerLog.Fire();
  w.btnLogCpuSpeed.Click();
  EXPECT_EQ(SaveLog(), LogHeader("1"));
}

TEST_F(LoggerTest, TransmetaStoresFromTheFirstTick) {
  source.SetVendor("GenuineTMx86");
  source.cpuid[0x80860007] = os::CpuidResult{600, 1200, 100, 50};
  TfrmCPUSpeed& w = Create({}, 0.0);
  StartLogging();
  // Counted after creation and start, so that only counter reads made by the ticks can change the
  // figure.
  const auto reads = source.Count("tsc");
  // The value differs from the 600 present at creation, so a stored 933 must have been read by the
  // tick itself.
  source.cpuid[0x80860007].eax = 933;
  w.TimerLog.Fire();
  source.cpuid[0x80860007].eax = 667;
  w.TimerLog.Fire();
  // Two ticks give two entries, 0 and 1: no priming tick is needed where the processor reports its
  // own speed.
  ASSERT_EQ(w.FLogIndex, 1);
  EXPECT_EQ(w.FLog[0], 933);
  EXPECT_EQ(w.FLog[1], 667);
  EXPECT_EQ(source.Count("tsc"), reads);
}

TEST_F(LoggerTest, LogFileStatesThePeriodAsTheBoxReadsWhenSaved) {
  TfrmCPUSpeed& w = Create();
  StartLogging("0.5");
  QueuePrimingTick();
  w.TimerLog.Fire();
  QueueTimedTick(1e9L, 0.5);
  w.TimerLog.Fire();
  w.btnLogCpuSpeed.Click();
  // The log was taken at 0.5 seconds, but the header follows the box at the time of saving. The
  // stored samples are not affected.
  w.cboLogPeriod.SetText("60");
  EXPECT_EQ(SaveLog(), LogHeader("60") + "     0\t          1000\r\n");
}

TEST_F(LoggerTest, LogRowsUnderTheGermanLocale) {
  // Set before the window is created, so that everything it formats from the start uses these
  // separators.
  text::SetFormatSettings(GermanSettings());
  TfrmCPUSpeed& w = Create();
  StartLogging("0,5");
  EXPECT_EQ(w.TimerLog.Interval(), 500u);
  QueuePrimingTick();
  w.TimerLog.Fire();
  // 1,001 samples are needed to reach sample number 1000, the first one that gets a thousands
  // separator.
  for (int i = 0; i < 1001; ++i) {
    QueueTimedTick(1'234e6L);
    w.TimerLog.Fire();
  }
  w.btnLogCpuSpeed.Click();
  const std::string file = SaveLog();
  const std::string header = LogHeader("0,5", "15.12.2026", "09:05:07");
  ASSERT_EQ(file.substr(0, header.size()), header);
  // Only the sample number is grouped: 1.000 stands beside a plain 1234.
  EXPECT_NE(file.find("\r\n   999\t          1234\r\n 1.000\t          1234\r\n"), std::string::npos);
  // Each row is 23 bytes (6 + tab + 14 + "\r\n"), since numbers up to 1.000 fit the 6 characters.
  // The total proves that no row is missing or doubled.
  EXPECT_EQ(file.size(), header.size() + 1001 * std::string(" 1.000\t          1234\r\n").size());
}

TEST_F(LoggerTest, GraphFileOfAnEmptyChartHasTheHeaderOnly) {
  Create();
  EXPECT_EQ(SaveGraph(), GraphHeader());
  ASSERT_EQ(dialogs->save_requests.size(), 1u);
  EXPECT_EQ(dialogs->save_requests[0].filter, "*.txt");
  EXPECT_EQ(dialogs->save_requests[0].file_name, "DezAdovuZeduv_OUT.txt");
  EXPECT_EQ(dialogs->save_requests[0].owner, nullptr);  // the main form's
}

TEST_F(LoggerTest, GraphFileListsEveryPointWithTwoDecimals) {
  Create();
  QueuePrimingTick();
  Tick();
  // The chart holds whole MHz, so the decimals in the file are zeros: 987.5 is charted as 988, the
  // even neighbour, and written as 988.00.
  for (long double hz : {600e6L, 1'234e6L, 987'500'000.0L}) {
    QueueTimedTick(hz);
    Tick();
  }
  EXPECT_EQ(SaveGraph(), GraphHeader() +
                             "     0\t        600.00\r\n"
                             "     1\t      1,234.00\r\n"
                             "     2\t        988.00\r\n");
}

TEST_F(LoggerTest, GraphRowsWithLargeSampleNumbersUnderTwoLocales) {
  for (const auto& settings : {EnglishSettings(), GermanSettings()}) {
    text::SetFormatSettings(settings);
    TfrmCPUSpeed& w = Create();
    // Points are added straight to the series, which avoids 100,001 scripted ticks. The loop
    // includes 100,000, whose grouped form has 7 characters and outgrows the 6-character column.
    for (int i = 0; i <= 100'000; ++i) w.Series1->Add(2'345.0);
    const std::string file = SaveGraph();
    const bool english = settings.ThousandSeparator == ',';
    const std::string row999 = english ? "   999\t      2,345.00\r\n" : "   999\t      2.345,00\r\n";
    const std::string row1000 = english ? " 1,000\t      2,345.00\r\n" : " 1.000\t      2.345,00\r\n";
    const std::string row100000 = english ? "100,000\t      2,345.00\r\n" : "100.000\t      2.345,00\r\n";
    // The leading line end ties the match to the start of a line, so the padding is compared in
    // full.
    EXPECT_NE(file.find("\r\n" + row999 + row1000), std::string::npos);
    // The last point's row must also be the end of the file, with nothing after it.
    EXPECT_EQ(file.substr(file.size() - row100000.size()), row100000);
    // The window has to go before the next pass creates another in the same fixture member.
    form->Destroy();
    form.reset();
  }
}

TEST_F(LoggerTest, DialogNameIsTrimmedEmptyMeansDefaultAndNoExtensionIsAdded) {
  TfrmCPUSpeed& w = Create();
  // The two clicks start and stop the logger without a tick, which leaves an empty log that can be
  // saved.
  w.btnLogCpuSpeed.Click();
  w.btnLogCpuSpeed.Click();
  SaveLog("  spaced.txt \t");
  EXPECT_TRUE(fs::exists(folder_ / "spaced.txt"));
  QueueSaveClock();
  dialogs->AnswerSave("   ");
  w.btnSaveLogFile.Click();
  EXPECT_TRUE(fs::exists(folder_ / "DezAdovuZeduv_LOG.txt"));
  // The dialog's filter is "*.txt", yet the name is used as given.
  SaveGraph("noextension");
  EXPECT_TRUE(fs::exists(folder_ / "noextension"));
  EXPECT_FALSE(fs::exists(folder_ / "noextension.txt"));
  EXPECT_EQ(dialogs->save_requests[0].file_name, "DezAdovuZeduv_LOG.txt");
}

TEST_F(LoggerTest, CancelledDialogWritesNothingAndAnExistingFileIsReplaced) {
  TfrmCPUSpeed& w = Create();
  // A cancelled dialog must end the save before a file is created; even an empty file would fail
  // the check below.
  dialogs->CancelSave();
  w.btnSave.Click();
  EXPECT_TRUE(fs::is_empty(folder_));
  // The temporary stream is flushed and closed at the end of this statement, before the save opens
  // the same file. Appending would leave this text in front of the header.
  std::ofstream(folder_ / "graph.txt") << "old contents that are longer than the new header ...........";
  EXPECT_EQ(SaveGraph(), GraphHeader());
}

// --- Faults mended: nothing is lost or reported as done when it was not ---

TEST_F(LoggerTest, UnwritableFileIsReportedWithItsNameAndReason) {
  Create();
  // Drops messages shown during creation, so that the count below covers the save alone.
  dialogs->messages.clear();
  QueueSaveClock();
  // A missing parent folder makes the open fail for root too, which a read-only file would not.
  dialogs->AnswerSave("missing-folder/graph.txt");
  form->btnSave.Click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_NE(dialogs->messages[0].find("missing-folder/graph.txt"), std::string::npos) << dialogs->messages[0];
  EXPECT_NE(dialogs->messages[0].find("No such file or directory"), std::string::npos)
      << dialogs->messages[0];
}

TEST_F(LoggerTest, FullDiskIsReportedNotSilentlyTruncated) {
  // On Linux this device can be opened, but every write to it fails as if the disk were full. The
  // error thus appears only after a successful open.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TfrmCPUSpeed& w = Create();
  // 20,000 rows of 23 bytes come to 460,000, far more than a usual stream buffer, so data is
  // already written before the file is closed.
  for (int i = 0; i < 20'000; ++i) w.Series1->Add(1'000.0);
  dialogs->messages.clear();
  QueueSaveClock();
  dialogs->AnswerSave("/dev/full");
  w.btnSave.Click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_NE(dialogs->messages[0].find("/dev/full"), std::string::npos) << dialogs->messages[0];
}

// Adds a period text as parameter to the logger's fixture, so each refused text gets its own
// window and folder.
class BadPeriodTest : public LoggerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadPeriodTest, KeepsThePreviousLogAndLeavesTheLoggerStopped) {
  TfrmCPUSpeed& w = Create();
  // A good log with one 700 MHz sample is taken first, so there is something that the refused
  // start could destroy.
  StartLogging();
  QueuePrimingTick();
  w.TimerLog.Fire();
  QueueTimedTick(700e6L);
  w.TimerLog.Fire();
  w.btnLogCpuSpeed.Click();
  ASSERT_TRUE(w.btnSaveLogFile.Enabled());
  dialogs->messages.clear();

  StartLogging(GetParam());
  EXPECT_FALSE(w.TimerLog.Enabled());
  EXPECT_EQ(w.btnLogCpuSpeed.Caption(), "Start Logging");
  EXPECT_TRUE(w.btnSaveLogFile.Enabled());
  EXPECT_TRUE(w.cboLogPeriod.Enabled());
  // A successful start resets this to -1. Still 0 means that the period was checked before the old
  // log was touched.
  EXPECT_EQ(w.FLogIndex, 0);
  ASSERT_EQ(dialogs->messages.size(), 1u);
  const std::string period = GetParam();
  // These three texts are not numbers and get the conversion error word for word. The others are
  // numbers outside the range, and for them only the quoted text is fixed.
  if (period == "abc" || period.empty() || period == "1.5.") {
    EXPECT_EQ(dialogs->messages[0], "'" + period + "' is not a valid floating point value");
  } else {
    EXPECT_NE(dialogs->messages[0].find("'" + period + "'"), std::string::npos) << dialogs->messages[0];
  }
  EXPECT_EQ(SaveLog(), LogHeader(period) + "     0\t           700\r\n");
}

// 0.0004 and 0.0005 seconds are 0.4 and 0.5 ms, which both round to 0, while 0.0006 is accepted
// elsewhere as 1 ms. 5000000 seconds are 5,000,000,000 ms, more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(Periods, BadPeriodTest,
                         ::testing::Values("abc", "", "1.5.", "0", "0.0004", "0.0005", "-1", "5000000"));

TEST_F(LoggerTest, FullLogStopsTheLoggerAndSaysSo) {
  TfrmCPUSpeed& w = Create();
  StartLogging();
  QueuePrimingTick();
  w.TimerLog.Fire();
  w.FLogIndex = TfrmCPUSpeed::kLogEntries - 2;  // as if the log had run for a long time
  QueueTimedTick(700e6L);
  w.TimerLog.Fire();
  EXPECT_EQ(w.FLogIndex, TfrmCPUSpeed::kLogEntries - 1);
  EXPECT_EQ(w.FLog[TfrmCPUSpeed::kLogEntries - 1], 700);
  // Filling the last entry is not yet an error. Only the next tick finds no room, and that is when
  // the logger stops and reports.
  EXPECT_TRUE(dialogs->messages.empty());
  QueueTimedTick(800e6L);
  w.TimerLog.Fire();
  EXPECT_EQ(w.FLogIndex, TfrmCPUSpeed::kLogEntries - 1);
  // The 800 MHz sample is dropped: it neither overwrites the last entry nor starts again at the
  // front.
  EXPECT_EQ(w.FLog[TfrmCPUSpeed::kLogEntries - 1], 700);
  EXPECT_FALSE(w.TimerLog.Enabled());
  EXPECT_EQ(w.btnLogCpuSpeed.Caption(), "Start Logging");
  EXPECT_TRUE(w.btnSaveLogFile.Enabled());
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_NE(dialogs->messages[0].find("full"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::testing
