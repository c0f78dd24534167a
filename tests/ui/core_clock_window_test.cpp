// The core-clock window itself, on a scripted history: Pause keeps the table
// and the chart still while the history goes on and Resume follows the newest
// probes again, a zoom or a pan of the chart by the keyboard stops the
// following until Resume, and Save writes the history as a CSV file as a whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/os/os_test_support.h"
#include "tests/ui/core_clock_window_fixture.h"
#include "tests/ui/window_test_support.h"

namespace tarvo::testing {
namespace {

using coreclock::CoreClockResult;
using Range = std::pair<double, double>;

// The files in a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// --- Pause and Resume ----------------------------------------------------------------

// A CPU's row as the table shows it (the CPU, its core clock and its state),
// and a line of the chart (its title, its count of points and its latest
// figure in MHz).
struct RowShown {
  std::string cpu, clock, state;
  bool operator==(const RowShown&) const = default;
};
void PrintTo(const RowShown& r, std::ostream* os) { *os << r.cpu << " | " << r.clock << " | " << r.state; }
struct LineShown {
  std::string title;
  std::size_t points = 0;
  double latest_mhz = 0;
  bool operator==(const LineShown&) const = default;
};
void PrintTo(const LineShown& l, std::ostream* os) {
  *os << l.title << ": " << l.points << " points, latest " << l.latest_mhz;
}

struct PauseCase {
  const char* name;
  std::vector<CoreClockResult> while_paused;  // probed 10 s after the start
  std::vector<RowShown> rows;                 // after Resume
  std::vector<LineShown> lines;               // after Resume
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class CoreClockPauseTest : public CoreClockWindowFixture, public ::testing::WithParamInterface<PauseCase> {
 protected:
  std::vector<RowShown> Rows() const {
    std::vector<RowShown> rows;
    for (const std::vector<std::string>& row : TableShown()) rows.push_back({row[0], row[1], row[4]});
    return rows;
  }
  // The CPUs' lines, as the chart holds them now.
  std::vector<LineShown> CpuLines() const {
    std::vector<LineShown> lines;
    for (const SeriesShown& series : ChartShown()) {
      if (series.title.rfind("CPU ", 0) != 0 || series.y.empty()) continue;
      // The CPU's name, without what its band shows.
      lines.push_back({series.title.substr(0, series.title.find(" (")), series.y.size(), series.y.back()});
    }
    return lines;
  }
};

TEST_P(CoreClockPauseTest, KeepsTheTableAndTheChartStillWhileTheProbesReachTheHistory) {
  const PauseCase& c = GetParam();
  window->Open();
  CounterRate(1, 2.1e9);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 1, 3.2e9), MeasuredProbe(1, 1, 2.8e9)}));
  ASSERT_EQ(Rows(),
            (std::vector<RowShown>{{"CPU 0", "3,200 MHz", "measured"}, {"CPU 1", "2,800 MHz", "measured"}}));
  const std::vector<std::vector<std::string>> table = TableShown();
  const std::vector<SeriesShown> chart = ChartShown();
  const Range view = BottomRange();

  UserClicks(window->btnPause);
  EXPECT_TRUE(window->Paused());
  EXPECT_EQ(window->btnPause.Caption(), "&Resume");
  CounterRate(10, 2.2e9);
  EXPECT_TRUE(Sample(c.while_paused)) << "the window stopped sampling";
  EXPECT_EQ(feed->requests, 2);
  // The probes reach the history; the window shows what it showed.
  EXPECT_EQ(session.History().ProbesKept(), 2 + c.while_paused.size());
  EXPECT_EQ(TableShown(), table);
  EXPECT_EQ(ChartShown(), chart);
  EXPECT_EQ(BottomRange(), view);

  UserClicks(window->btnPause);
  EXPECT_FALSE(window->Paused());
  EXPECT_EQ(window->btnPause.Caption(), "&Pause");
  EXPECT_TRUE(window->Following());
  EXPECT_EQ(Rows(), c.rows);
  EXPECT_EQ(CpuLines(), c.lines);
  const chart::LineSeries* counter = Line("Counter rate");
  ASSERT_NE(counter, nullptr);
  ASSERT_EQ(counter->Count(), 2U);
  EXPECT_EQ(counter->XValue(1), 10.0);
  EXPECT_EQ(counter->YValue(1), 2200.0);
}

INSTANTIATE_TEST_SUITE_P(
    WhilePaused, CoreClockPauseTest,
    ::testing::Values(PauseCase{"NewFigures",
                                {MeasuredProbe(0, 10, 3.6e9), MeasuredProbe(1, 10, 2.4e9)},
                                {{"CPU 0", "3,600 MHz", "measured"}, {"CPU 1", "2,400 MHz", "measured"}},
                                {{"CPU 0", 2, 3600}, {"CPU 1", 2, 2400}}},
                      PauseCase{"ACpuSeenFirst",
                                {MeasuredProbe(2, 10, 3.0e9)},
                                {{"CPU 0", "3,200 MHz", "measured"},
                                 {"CPU 1", "2,800 MHz", "measured"},
                                 {"CPU 2", "3,000 MHz", "measured"}},
                                {{"CPU 0", 1, 3200}, {"CPU 1", 1, 2800}, {"CPU 2", 1, 3000}}},
                      // The table says so; the line has no point to add.
                      PauseCase{
                          "AProbeWithoutAFigure",
                          {DisagreeingProbe(1, 10)},
                          {{"CPU 0", "3,200 MHz", "measured"}, {"CPU 1", "2,800 MHz", "chains disagree"}},
                          {{"CPU 0", 1, 3200}, {"CPU 1", 1, 2800}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Following the newest probes, the keyboard's zoom and pan ----------------------------

using CoreClockFollowTest = CoreClockWindowFixture;

TEST_F(CoreClockFollowTest, TheViewMovesOnByHalfAPageAndAfterAPauseResumesAtTheNewestProbe) {
  window->Open();
  ASSERT_TRUE(Sample({MeasuredProbe(0, 10, 3.2e9)}));
  EXPECT_TRUE(window->Following());
  EXPECT_EQ(BottomRange(), Range(0, 300));
  ASSERT_TRUE(Sample({MeasuredProbe(0, 310, 3.2e9)}));
  EXPECT_EQ(BottomRange(), Range(150, 450));

  UserClicks(window->btnPause);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 700, 3.3e9)}));
  EXPECT_EQ(BottomRange(), Range(150, 450)) << "the view moved while paused";
  UserClicks(window->btnPause);
  EXPECT_TRUE(window->Following());
  EXPECT_EQ(BottomRange(), Range(450, 750));
  const chart::LineSeries* cpu0 = Line("CPU 0");
  ASSERT_NE(cpu0, nullptr);
  ASSERT_EQ(cpu0->Count(), 3U);
  EXPECT_EQ(cpu0->XValue(2), 700.0);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 760, 3.3e9)}));
  EXPECT_EQ(BottomRange(), Range(600, 900));
}

// Each figure's band is its 95 % interval; one wider than the figure itself
// (a clock that wandered wildly) ends at 0 MHz, never below.
TEST_F(CoreClockFollowTest, TheBandsAreTheClocksTenToNinetyPercentRangeAndTheLegendSaysSo) {
  window->Open();
  EXPECT_FALSE(window->ckbxUncertaintyBands.Checked());
  ASSERT_TRUE(Sample({MovedProbe(0, 10, 3.2e9, 3.0e9, 3.3e9), MeasuredProbe(1, 10, 2.8e9)}));
  ASSERT_TRUE(Sample({MovedProbe(0, 11, 3.1e9, 2.9e9, 3.25e9)}));
  const chart::LineSeries* cpu0 = Line("CPU 0");
  const chart::LineSeries* cpu1 = Line("CPU 1");
  ASSERT_NE(cpu0, nullptr);
  ASSERT_NE(cpu1, nullptr);
  EXPECT_EQ(cpu0->Title(), "CPU 0 (band: 10-90 % of the last 60 s)");
  ASSERT_EQ(cpu0->Count(), 2U);
  constexpr double kMHz = 0.01;
  EXPECT_NEAR(cpu0->LowValue(0), 3000.0, kMHz);
  EXPECT_NEAR(cpu0->HighValue(0), 3300.0, kMHz);
  EXPECT_NEAR(cpu0->LowValue(1), 2900.0, kMHz);
  EXPECT_NEAR(cpu0->HighValue(1), 3250.0, kMHz);
  // No movement yet: no band, not the figure's uncertainty in its place.
  EXPECT_NEAR(cpu1->LowValue(0), 2800.0, kMHz);
  EXPECT_NEAR(cpu1->HighValue(0), 2800.0, kMHz);
  // The table says the same ranges.
  EXPECT_EQ(window->tblCpus.Cell(0, 8), "2,900-3,250 MHz");
  EXPECT_EQ(window->tblCpus.Cell(0, 9), "2,755-3,412 MHz");
  EXPECT_EQ(window->tblCpus.Cell(1, 8), "");

  // The box switches every line's band to the figure's uncertainty, and the legend with it.
  window->ckbxUncertaintyBands.SetChecked(true);
  cpu0 = Line("CPU 0");
  ASSERT_NE(cpu0, nullptr);
  EXPECT_EQ(cpu0->Title(), "CPU 0 (band: the figure's 95 % uncertainty)");
  ASSERT_EQ(cpu0->Count(), 2U);
  EXPECT_NEAR(cpu0->LowValue(1), 3100.0 * 0.999, kMHz);
  EXPECT_NEAR(cpu0->HighValue(1), 3100.0 * 1.001, kMHz);
  // And back; a later probe gets the band asked for.
  window->ckbxUncertaintyBands.SetChecked(false);
  ASSERT_TRUE(Sample({MovedProbe(0, 12, 3.0e9, 2.8e9, 3.2e9)}));
  cpu0 = Line("CPU 0");
  ASSERT_EQ(cpu0->Count(), 3U);
  EXPECT_NEAR(cpu0->LowValue(1), 2900.0, kMHz);
  EXPECT_NEAR(cpu0->LowValue(2), 2800.0, kMHz);
  EXPECT_NEAR(cpu0->HighValue(2), 3200.0, kMHz);
}

TEST_F(CoreClockFollowTest, TheBandIsTheIntervalAndEndsAtZero) {
  window->Open();
  window->ckbxUncertaintyBands.SetChecked(true);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 10, 3.2e9, 0.05), MeasuredProbe(1, 10, 1.5e9, 1.4)}));
  ASSERT_TRUE(Sample({MeasuredProbe(0, 11, 3.0e9, 2.0)}));
  const chart::LineSeries* cpu0 = Line("CPU 0");
  const chart::LineSeries* cpu1 = Line("CPU 1");
  ASSERT_NE(cpu0, nullptr);
  ASSERT_NE(cpu1, nullptr);
  ASSERT_EQ(cpu0->Count(), 2U);  // the first copied whole, the second added
  // The history keeps an uncertainty in single precision.
  constexpr double kMHz = 0.01;
  EXPECT_NEAR(cpu0->LowValue(0), 3040.0, kMHz);
  EXPECT_NEAR(cpu0->HighValue(0), 3360.0, kMHz);
  EXPECT_EQ(cpu0->LowValue(1), 0.0);
  EXPECT_NEAR(cpu0->HighValue(1), 9000.0, kMHz);
  ASSERT_EQ(cpu1->Count(), 1U);
  EXPECT_EQ(cpu1->LowValue(0), 0.0);
  EXPECT_NEAR(cpu1->HighValue(0), 3600.0, kMHz);
}

// The counter rate's dashed line, the kernel's dotted figures and every band
// lie inside the plot, clear of its frame by a margin, whether the counter
// rate is the lowest figure in view, the highest, or every figure's.
struct InsideCase {
  const char* name;
  std::vector<CoreClockResult> probes;  // 10 s after the start; the counter rate is 2,096 MHz
  std::size_t kernel_lines = 0;
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

CoreClockResult WithKernel(CoreClockResult result, double kernel_hz) {
  result.kernel_hz = kernel_hz;
  return result;
}

class CoreClockInsideTest : public CoreClockWindowFixture,
                            public ::testing::WithParamInterface<InsideCase> {};

TEST_P(CoreClockInsideTest, EveryLineAndBandInViewLiesInsideThePlotClearOfItsFrame) {
  window->Open();
  CounterRate(5, 2.096e9);
  CounterRate(10, 2.096e9);
  ASSERT_TRUE(Sample(GetParam().probes));
  const chart::Chart& model = window->chartCoreClock.Model();
  const chart::DrawingPlan plan = model.Plan();
  const auto [low, high] = plan.y;
  ASSERT_GT(high, low);
  // A twentieth of the plot's height at least.
  const double clear = (high - low) / 20.0;
  std::vector<std::string> seen;
  for (std::size_t s = 0; s < model.SeriesCount(); ++s) {
    const chart::LineSeries& series = model.SeriesAt(s);
    for (std::size_t i = 0; i < series.Count(); ++i) {
      if (series.XValue(i) < plan.x.first || series.XValue(i) > plan.x.second) continue;
      const double bottom = series.HasBand() ? series.LowValue(i) : series.YValue(i);
      const double top = series.HasBand() ? series.HighValue(i) : series.YValue(i);
      EXPECT_GE(bottom - low, clear) << series.Title() << ", point " << i;
      EXPECT_GE(high - top, clear) << series.Title() << ", point " << i;
      if (seen.empty() || seen.back() != series.Title()) seen.push_back(series.Title());
    }
  }
  // The counter rate and every CPU's line, and the kernel's where it has one.
  EXPECT_EQ(seen.size(), 3 + GetParam().kernel_lines);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, CoreClockInsideTest,
    ::testing::Values(
        InsideCase{"CounterRateUnderBoostedCpus",
                   {MovedProbe(0, 10, 3.5e9, 3.4e9, 3.6e9), MovedProbe(1, 10, 3.628e9, 3.3e9, 3.75e9)},
                   0},
        InsideCase{"CounterRateOverThrottledCpus",
                   {MovedProbe(0, 10, 1.2e9, 1.1e9, 1.3e9), MovedProbe(1, 10, 1.9e9, 1.85e9, 1.95e9)},
                   0},
        // A virtual machine: every line on one row.
        InsideCase{"EveryFigureTheCounterRate",
                   {WithKernel(MovedProbe(0, 10, 2.096e9, 2.096e9, 2.096e9), 2.096e9),
                    WithKernel(MovedProbe(1, 10, 2.096e9, 2.096e9, 2.096e9), 2.096e9)},
                   2},
        InsideCase{"TheKernelsFiguresBeyondTheRest",
                   {WithKernel(MovedProbe(0, 10, 2.5e9, 2.4e9, 2.6e9), 3.9e9),
                    WithKernel(MovedProbe(1, 10, 2.5e9, 2.4e9, 2.6e9), 0.8e9)},
                   2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The MHz axis reads as the table beside it does: "3,500", not "3500"
// (the user's thousands separator).
TEST_F(CoreClockFollowTest, TheMhzAxisIsLabelledAsTheTableWritesItsFigures) {
  window->Open();
  double seconds = 0;
  for (const auto& [settings, separator] :
       {std::pair{EnglishSettings(), ','}, std::pair{GermanSettings(), '.'}}) {
    SCOPED_TRACE(separator);
    text::SetFormatSettings(settings);
    seconds += 10;
    CounterRate(seconds, 2.096e9);
    ASSERT_TRUE(Sample({MovedProbe(0, seconds, 3.628e9, 3.4e9, 3.75e9)}));
    const std::vector<std::string> labels = LeftAxisLabelsDrawn(window->chartCoreClock);
    ASSERT_GE(labels.size(), 2U);
    for (const std::string& label : labels) {
      EXPECT_NE(label.find(separator), std::string::npos) << label;  // each is 2,000 or more
    }
    EXPECT_EQ(window->tblCpus.Cell(0, 1).find(separator), 1U);  // "3,628 MHz"
  }
}

struct ViewKeyCase {
  const char* name;
  chart::ViewKey key;
  Range after_key;      // the bottom axis's range from 0-300
  Range after_samples;  // ... once later probes came, up to 700 s
};

void PrintTo(const ViewKeyCase& c, std::ostream* os) { *os << c.name; }

class CoreClockViewKeyTest : public CoreClockWindowFixture,
                             public ::testing::WithParamInterface<ViewKeyCase> {};

TEST_P(CoreClockViewKeyTest, StopsTheFollowingUntilResume) {
  const ViewKeyCase& c = GetParam();
  window->Open();
  for (const double t : {10.0, 20.0, 30.0}) {
    CounterRate(t, 2.1e9);
    ASSERT_TRUE(Sample({MeasuredProbe(0, t, 3.2e9), MeasuredProbe(1, t, 2.8e9)}));
  }
  ASSERT_TRUE(window->Following());
  ASSERT_EQ(BottomRange(), Range(0, 300));

  UserPressesChartKey(window->chartCoreClock, c.key);
  EXPECT_FALSE(window->Following());
  EXPECT_EQ(BottomRange(), c.after_key);
  // Probes past the page, and past the next: the view stays the user's.
  for (const double t : {200.0, 400.0, 700.0}) {
    CounterRate(t, 2.1e9);
    ASSERT_TRUE(Sample({MeasuredProbe(0, t, 3.3e9), MeasuredProbe(1, t, 2.9e9)}));
    EXPECT_FALSE(window->Following()) << t;
  }
  EXPECT_EQ(BottomRange(), c.after_samples);
  // The lines go on all the same.
  const chart::LineSeries* cpu1 = Line("CPU 1");
  ASSERT_NE(cpu1, nullptr);
  EXPECT_EQ(cpu1->Count(), 6U);

  // Pause, then Resume: the newest probes are followed again, on both axes.
  UserClicks(window->btnPause);
  UserClicks(window->btnPause);
  EXPECT_TRUE(window->Following());
  EXPECT_EQ(BottomRange(), Range(450, 750));
  EXPECT_TRUE(window->chartCoreClock.Model().LeftAxis().Automatic());
  ASSERT_TRUE(Sample({MeasuredProbe(0, 760, 3.3e9)}));
  EXPECT_TRUE(window->Following());
  EXPECT_EQ(BottomRange(), Range(600, 900));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CoreClockViewKeyTest,
    ::testing::Values(ViewKeyCase{"ZoomIn", chart::ViewKey::ZoomIn, {75, 225}, {75, 225}},
                      ViewKeyCase{"ZoomOut", chart::ViewKey::ZoomOut, {-150, 450}, {-150, 450}},
                      ViewKeyCase{"PanLeft", chart::ViewKey::PanLeft, {-30, 270}, {-30, 270}},
                      ViewKeyCase{"PanRight", chart::ViewKey::PanRight, {30, 330}, {30, 330}},
                      // Only the left axis moves; the bottom one is the user's all the same.
                      ViewKeyCase{"PanUp", chart::ViewKey::PanUp, {0, 300}, {0, 300}},
                      ViewKeyCase{"PanDown", chart::ViewKey::PanDown, {0, 300}, {0, 300}},
                      // Everything, as it grows.
                      ViewKeyCase{"Unzoom", chart::ViewKey::Unzoom, {10, 30}, {10, 700}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Save ----------------------------------------------------------------------------

// The history of the save tests, as the file holds it: two CPUs, a probe
// without a figure, two probes at the same time (in CPU order), and times to
// the millisecond. The counter rate is no probe of a CPU: it is not in the file.
constexpr const char* kSavedHistory =
    "time,cpu,hz,uncertainty,method,state\r\n"
    "2024-05-01T12:00:01.250Z,1,3300000400,0.004123,multiplication_chain,figure\r\n"
    "2024-05-01T12:00:01.500Z,0,3421400000,0.004,multiplication_chain,figure\r\n"
    "2024-05-01T12:00:02.000Z,0,3400000000,0.01,multiplication_chain,figure\r\n"
    "2024-05-01T12:00:02.000Z,1,,,multiplication_chain,disagreement\r\n"
    "2024-05-01T12:00:03.001Z,0,3200000000,0.004,multiplication_chain,figure\r\n";

class CoreClockSaveTest : public CoreClockWindowFixture {
 protected:
  void SetUp() override {
    CoreClockWindowFixture::SetUp();
    here_ = std::make_unique<ScopedCurrentFolder>(folder_.Path());
    window->Open();
    CounterRate(1, 2.1e9);
    ASSERT_TRUE(Sample({MeasuredProbe(1, 1.25, 3300.0004e6, 0.0041234), MeasuredProbe(0, 1.5, 3421.4e6)}));
    CounterRate(2, 2.1e9);
    ASSERT_TRUE(Sample({MeasuredProbe(0, 2.0, 3400e6, 0.01), DisagreeingProbe(1, 2.0)}));
    ASSERT_TRUE(Sample({MeasuredProbe(0, 3.001, 3200e6)}));
  }
  void TearDown() override {
    here_.reset();
    CoreClockWindowFixture::TearDown();
  }

  TempFolder folder_;
  std::unique_ptr<ScopedCurrentFolder> here_;
};

struct SaveNameCase {
  const char* name;
  const char* answer;  // the name given in the dialog
  const char* file;    // the file written
};

void PrintTo(const SaveNameCase& c, std::ostream* os) { *os << c.name; }

class CoreClockSaveNameTest : public CoreClockSaveTest, public ::testing::WithParamInterface<SaveNameCase> {};

TEST_P(CoreClockSaveNameTest, WritesEveryProbeKeptAsCsv) {
  dialogs.AnswerSave(GetParam().answer);
  UserClicks(window->btnSave);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{});
  ASSERT_EQ(dialogs.save_requests.size(), 1U);
  EXPECT_EQ(dialogs.save_requests[0].filter, "CSV files|*.csv");
  EXPECT_EQ(dialogs.save_requests[0].file_name, "core_clock.csv");
  // The window's own dialog: modal to it and over it, not the main form's.
  EXPECT_EQ(dialogs.save_requests[0].owner, window.get());
  EXPECT_EQ(ReadBytes(folder_ / GetParam().file), kSavedHistory);
  // The file alone: no temporary file is left beside it.
  EXPECT_EQ(FilesIn(folder_.Path()), std::vector<std::string>{GetParam().file});
}

INSTANTIATE_TEST_SUITE_P(Names, CoreClockSaveNameTest,
                         ::testing::Values(SaveNameCase{"AsGiven", "probes.csv", "probes.csv"},
                                           SaveNameCase{"Trimmed", "  probes.csv \t", "probes.csv"},
                                           SaveNameCase{"NoExtensionAdded", "probes", "probes"},
                                           SaveNameCase{"NoneIsTheDefault", "   ", "core_clock.csv"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CoreClockSaveTest, ACancelledDialogWritesNothing) {
  dialogs.CancelSave();
  UserClicks(window->btnSave);
  EXPECT_EQ(dialogs.save_requests.size(), 1U);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{});
  EXPECT_EQ(FilesIn(folder_.Path()), std::vector<std::string>{});
}

TEST_F(CoreClockSaveTest, AFolderThatDoesNotExistIsReportedWithTheNameAndTheReasonAndLeavesNothing) {
  dialogs.AnswerSave("missing-folder/probes.csv");
  UserClicks(window->btnSave);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Cannot create file \"missing-folder/probes.csv\": " +
                                                       MissingFolderText()});
  EXPECT_EQ(FilesIn(folder_.Path()), std::vector<std::string>{});
  // The window goes on: a second try with a good name writes the file.
  dialogs.AnswerSave("probes.csv");
  UserClicks(window->btnSave);
  EXPECT_EQ(ReadBytes(folder_ / "probes.csv"), kSavedHistory);
}

TEST_F(CoreClockSaveTest, AnExistingFileIsReplacedWhole) {
  const std::string longer_than_the_history(4 * std::string(kSavedHistory).size(), 'x');
  WriteBytes(folder_ / "probes.csv", longer_than_the_history);
  dialogs.AnswerSave("probes.csv");
  UserClicks(window->btnSave);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(folder_ / "probes.csv"), kSavedHistory);

  // Again with one more probe: the file holds it, and nothing of the first save is left over.
  ASSERT_TRUE(Sample({MeasuredProbe(1, 4.5, 2.9e9)}));
  dialogs.AnswerSave("probes.csv");
  UserClicks(window->btnSave);
  EXPECT_EQ(ReadBytes(folder_ / "probes.csv"),
            std::string(kSavedHistory) +
                "2024-05-01T12:00:04.500Z,1,2900000000,0.004,multiplication_chain,figure\r\n");
  EXPECT_EQ(FilesIn(folder_.Path()), std::vector<std::string>{"probes.csv"});
}

}  // namespace
}  // namespace tarvo::testing
