// The core clock in the window: its own label in the read-out's band, updated
// with every real-time sample (the latest figure of one CPU after the other),
// and the "?" button that explains it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fakes/locale_settings.h"
#include "tests/ui/window_fixture.h"
#include "tests/ui/window_test_support.h"

namespace tarvo::testing {
namespace {

// The caption's first line for a figure: whole MHz, then a 95 % interval that
// never reads as nothing.
std::string Figure(const std::string& mhz) {
  return "Core clock " + mhz + Narrow(" MHz ± (< )?[0-9]\\.[0-9]+ %\n");
}

class CoreClockWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    core_machine.online = {0, 1};
    core_machine.affinity = {0, 1};
    core.cpu_hz = {{0, 3.2e9}, {1, 2.8e9}};
  }

  // std::regex: GoogleTest's own regular expressions on Windows have no
  // bracket expressions.
  static void ExpectCaption(const TfrmCPUSpeed& w, const std::string& pattern) {
    const std::string caption = w.lblCoreClock.Caption();
    EXPECT_TRUE(std::regex_match(caption, std::regex(pattern))) << caption << "\n  does not match\n"
                                                                << pattern;
  }
};

TEST_F(CoreClockWindowTest, TheFigureAppearsWithTheFirstSampleAndTheCpusTakeTurns) {
  TfrmCPUSpeed& w = Create();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock: measuring...");
  EXPECT_TRUE(w.lblCoreClock.Visible());

  QueuePrimingTick();
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "Updating...");
  ExpectCaption(w, Figure("3,200") + "CPU 0, mul\\. chain, away 0\\.0 %");

  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "600,000,000 Hz");
  ExpectCaption(w, Figure("2,800") + "CPU 1, mul\\. chain, away 0\\.0 %");

  // Round again; the clock of CPU 0 has changed meanwhile. With three figures
  // of it, the second line says how far its clock moved over the last minute.
  core.cpu_hz[0] = 3.6e9;
  QueueTimedTick(600e6);
  Tick();
  ExpectCaption(w, Figure("3,600") + "CPU 0: 10-90 % 3,200-3,520");
  // The read-out and chart go on as before.
  EXPECT_EQ(w.Series1->Count(), 2);
}

TEST_F(CoreClockWindowTest, TheFiguresUncertaintyIsItsProbesOwnFromTheFirstFigureOn) {
  // Every probe's multiplication windows scatter alike (the warm-up, the long
  // halves and the short windows: 33 runs a probe), so every probe measures
  // its figure equally well however much history there is.
  for (int probe = 0; probe < 40; ++probe) {
    for (int run = 0; run < 33; ++run) core.multiplication_scale.push_back(run % 2 == 0 ? 1.002 : 0.998);
  }
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  const std::string first = w.lblCoreClock.Caption().substr(0, w.lblCoreClock.Caption().find('\n'));
  ExpectCaption(w, Narrow("Core clock 3,200 MHz ± 0\\.[0-9]+ %\nCPU 0, mul\\. chain, away 0\\.0 %"));
  for (int sample = 0; sample < 6; ++sample) {
    QueueTimedTick(600e6);
    Tick();
  }
  // The same "±" six samples on: no narrowing as the history grows.
  const std::string later = w.lblCoreClock.Caption().substr(0, w.lblCoreClock.Caption().find('\n'));
  EXPECT_EQ(later, first);
}

TEST_F(CoreClockWindowTest, FiguresAndTheTimeAwayAreShownInTheLocaleOfTheUser) {
  text::SetFormatSettings(GermanSettings());
  TfrmCPUSpeed& w = Create();
  // The first timed multiplication window is stretched by 20 us.
  core.delays = {0, 0, 20e-6};
  QueuePrimingTick();
  Tick();
  ExpectCaption(
      w,
      Narrow("Core clock 3\\.200 MHz ± (< )?[0-9],[0-9]+ %\nCPU 0, mul\\. chain, away [1-9][0-9]?,[0-9] %"));
}

TEST_F(CoreClockWindowTest, ADisagreementIsSaidBesideTheLastFigure) {
  TfrmCPUSpeed& w = Create();
  // The first probes already disagree: there is no figure to show yet.
  core.multiplication_cycles = 4;
  QueuePrimingTick();
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock: no figure yet\nCPU 0: chains disagree by 25.0 %");

  core.multiplication_cycles = 3;
  QueueTimedTick(600e6);
  Tick();
  ExpectCaption(w, Figure("2,800") + "CPU 1, mul\\. chain, away 0\\.0 %");

  // CPU 0 disagrees again: CPU 1's figure stays, and the trouble is named.
  core.multiplication_cycles = 4;
  QueueTimedTick(600e6);
  Tick();
  ExpectCaption(w, Figure("2,800") + "CPU 0: chains disagree by 25\\.0 %");
}

TEST_F(CoreClockWindowTest, NoSampleNoProbe) {
  TfrmCPUSpeed& w = Create();
  w.ckbxAuto.SetChecked(false);
  Tick();
  EXPECT_TRUE(core.runs.empty());
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock: measuring...");
}

TEST_F(CoreClockWindowTest, TheLabelAndItsButtonLieInTheReadOutBandAndMoveNothing) {
  TfrmCPUSpeed& w = Create();
  // The read-out and the panel under it keep their places.
  EXPECT_EQ(w.lblClockspeed.Left(), 0);
  EXPECT_EQ(w.lblClockspeed.Top(), 0);
  EXPECT_EQ(w.lblClockspeed.Width(), 384);
  EXPECT_EQ(w.lblClockspeed.Height(), 21);
  EXPECT_EQ(w.pnlGraphOptions.Top(), 21);
  EXPECT_EQ(w.chartClockSpeed.Top(), 68);
  for (const gui::Control* control : {static_cast<const gui::Control*>(&w.lblCoreClock),
                                      static_cast<const gui::Control*>(&w.btnCoreClockInfo)}) {
    EXPECT_EQ(control->GetAlign(), gui::Align::None);
    EXPECT_GE(control->Top(), 0);
    EXPECT_LE(control->Top() + control->Height(), 21);
    // Right of the widest read-out text, "10,000,000,000 Hz" at 19 pixels of Courier New.
    EXPECT_GE(control->Left(), 195);
    EXPECT_LE(control->Left() + control->Width(), 384);
  }
  EXPECT_LE(w.lblCoreClock.Left() + w.lblCoreClock.Width(), w.btnCoreClockInfo.Left());
}

TEST_F(CoreClockWindowTest, TheButtonOpensTheCoreClockWindowWithTheExplanationAndEveryCpusLatestFigure) {
  TfrmCPUSpeed& w = Create();
  core_machine.kernel_hz = {{1, 2.75e9}};
  QueuePrimingTick();
  Tick();
  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.frmCoreClock, nullptr) << "made before it was asked for";

  w.btnCoreClockInfo.Click();
  EXPECT_TRUE(dialogs->messages.empty()) << "the explanation is in the window now";
  ASSERT_NE(w.frmCoreClock, nullptr);
  const corewatch::CoreClockWindow& window = *w.frmCoreClock;
  EXPECT_TRUE(window.Visible());
  EXPECT_EQ(window.Caption(), "Core clock");
  const std::string& text = window.memExplanation.Text();
  for (const char* expected :
       {"time-stamp counter", "one fixed rate", "boost", "power saving", "throttling", "virtual machine",
        "hardware cycle counter", "95 % interval", "Work per second"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // The table: every CPU's latest figure, as the history has it.
  ASSERT_EQ(window.tblCpus.RowCount(), 2);
  const auto cell = [&](int row, int column) { return window.tblCpus.Cell(row, column); };
  EXPECT_EQ(cell(0, 0), "CPU 0");
  EXPECT_EQ(cell(0, 1), "3,200 MHz");
  EXPECT_TRUE(std::regex_match(cell(0, 2), std::regex(Narrow("± (< )?[0-9]\\.[0-9]+ %")))) << cell(0, 2);
  EXPECT_EQ(cell(0, 3), "multiplication chain");
  EXPECT_EQ(cell(0, 4), "measured");
  EXPECT_EQ(cell(0, 5), "3,200 MHz");
  EXPECT_EQ(cell(0, 6), "0.0 %");
  EXPECT_EQ(cell(0, 7), "");
  EXPECT_EQ(cell(1, 1), "2,800 MHz");
  EXPECT_EQ(cell(1, 7), "2,750 MHz");
  // How far each CPU's clock moved over the last minute: not at all here.
  EXPECT_EQ(cell(0, 8), "3,200-3,200 MHz");
  EXPECT_EQ(cell(0, 9), "3,200-3,200 MHz");
  // The keyboard's way in, from the main window: the same window again.
  const corewatch::CoreClockWindow* const opened = w.frmCoreClock.get();
  w.frmCoreClock->Close();
  EXPECT_FALSE(w.frmCoreClock->Visible());
  w.tmrSpeedUpdate.SetEnabled(false);
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  UserPressesKeys(w.tbTime, "Ctrl+K");
  EXPECT_EQ(w.frmCoreClock.get(), opened);
  EXPECT_TRUE(w.frmCoreClock->Visible());
  EXPECT_EQ(w.frmCoreClock->tblCpus.RowCount(), 2);
}

TEST_F(CoreClockWindowTest, TheHardwareCounterIsNamedAndAFigureTheChainsDoNotConfirmIsSaidSo) {
  core_machine.offer_counter = true;
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  ExpectCaption(w, Figure("3,200") + "CPU 0, cycle counter, away 0\\.0 %");

  // The counter counts 6.25 % more cycles than the chains take: the counter's
  // figure is shown, and the explanation says the chains disagree.
  core.hardware_scale = 1.0625;
  QueueTimedTick(600e6);
  Tick();
  ExpectCaption(w, Figure("2,975") + "CPU 1, cycle counter, away 0\\.0 %");
  w.btnCoreClockInfo.Click();
  ASSERT_NE(w.frmCoreClock, nullptr);
  const gui::Table& table = w.frmCoreClock->tblCpus;
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.Cell(1, 1), "2,975 MHz");
  EXPECT_EQ(table.Cell(1, 3), "hardware counter, not confirmed by the chains");
  EXPECT_EQ(table.Cell(1, 5), "2,975 MHz");
}

TEST_F(CoreClockWindowTest, ACpuTheProbeCannotReachIsNamedAndTheLastFigureStays) {
  core_machine.refused = {1};
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  QueueTimedTick(600e6);
  Tick();
  ExpectCaption(w, Figure("3,200") + "CPU 1: not reachable");

  w.btnCoreClockInfo.Click();
  ASSERT_NE(w.frmCoreClock, nullptr);
  const gui::Table& table = w.frmCoreClock->tblCpus;
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.Cell(0, 1), "3,200 MHz");
  EXPECT_EQ(table.Cell(1, 1), "");
  EXPECT_EQ(table.Cell(1, 4), "failed");
}

// Ctrl+K from the main window opens the core-clock window whichever of its
// controls has the focus.
struct FocusCase {
  const char* name;
  std::function<gui::Control&(TfrmCPUSpeed&)> control;
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class CoreClockKeyTest : public CoreClockWindowTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(CoreClockKeyTest, CtrlKOpensTheCoreClockWindowFromTheMainWindow) {
  TfrmCPUSpeed& w = Create();
  w.tmrSpeedUpdate.SetEnabled(false);
  QueuePrimingTick();
  Tick();
  QueueTimedTick(600e6);
  Tick();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  // Another combination with K is no shortcut.
  UserPressesKeys(GetParam().control(w), "Ctrl+Shift+K");
  EXPECT_EQ(w.frmCoreClock, nullptr);

  UserPressesKeys(GetParam().control(w), "Ctrl+K");
  ASSERT_NE(w.frmCoreClock, nullptr) << "Ctrl+K opened nothing";
  EXPECT_TRUE(w.frmCoreClock->Visible());
  EXPECT_EQ(w.frmCoreClock->Caption(), "Core clock");
  ASSERT_EQ(w.frmCoreClock->tblCpus.RowCount(), 2);
  EXPECT_EQ(w.frmCoreClock->tblCpus.Cell(0, 1), "3,200 MHz");
  EXPECT_EQ(w.frmCoreClock->tblCpus.Cell(1, 1), "2,800 MHz");
}

using C = gui::Control&;
INSTANTIATE_TEST_SUITE_P(
    Focus, CoreClockKeyTest,
    ::testing::Values(FocusCase{"SaveButton", [](TfrmCPUSpeed& w) -> C { return w.btnSave; }},
                      FocusCase{"Chart", [](TfrmCPUSpeed& w) -> C { return w.chartClockSpeed; }},
                      FocusCase{"TrackBar", [](TfrmCPUSpeed& w) -> C { return w.tbTime; }},
                      FocusCase{"CheckBox", [](TfrmCPUSpeed& w) -> C { return w.ckbxAuto; }},
                      FocusCase{"PeriodBox", [](TfrmCPUSpeed& w) -> C { return w.cboLogPeriod; }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The probes' budget: the watching rate while the window is open, the
// background rate again once it is closed, however it is closed; and a
// closed window's timer probes nothing.
struct ClosingCase {
  const char* name;
  std::function<void(corewatch::CoreClockWindow&)> close;
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class CoreClockBudgetTest : public CoreClockWindowTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(CoreClockBudgetTest, TheWindowWatchesWhileItIsOpenAndProbesNothingOnceClosed) {
  using coreclock::ProbeRate;
  TfrmCPUSpeed& w = Create();
  w.tmrSpeedUpdate.SetEnabled(false);
  QueuePrimingTick();
  Tick();
  EXPECT_EQ(core_feed->rates, std::vector<ProbeRate>{}) << "the label probes in the background";
  EXPECT_EQ(core_feed->requests, 1);

  UserClicks(w.btnCoreClockInfo);
  ASSERT_NE(w.frmCoreClock, nullptr);
  corewatch::CoreClockWindow& window = *w.frmCoreClock;
  EXPECT_EQ(core_feed->rates, std::vector<ProbeRate>{ProbeRate::Watching});
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  // Its own samples probe, at the watching rate.
  const int requests = core_feed->requests;
  const std::size_t runs = core.runs.size();
  EXPECT_TRUE(window.tmrSample.Fire());
  EXPECT_EQ(core_feed->requests, requests + 1);
  EXPECT_GT(core.runs.size(), runs);

  GetParam().close(window);
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(core_feed->rates, (std::vector<ProbeRate>{ProbeRate::Watching, ProbeRate::Background}));
  EXPECT_FALSE(window.tmrSample.Running());
  const int closed_requests = core_feed->requests;
  const std::size_t closed_runs = core.runs.size();
  EXPECT_FALSE(window.tmrSample.Fire());
  EXPECT_EQ(core_feed->requests, closed_requests);
  EXPECT_EQ(core.runs.size(), closed_runs);
  // The label's samples go on, in the background.
  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(core_feed->requests, closed_requests + 1);
  EXPECT_EQ(core_feed->Rate(), ProbeRate::Background);

  // Opened again: the watching rate again, and the same window.
  UserClicks(w.btnCoreClockInfo);
  EXPECT_EQ(w.frmCoreClock.get(), &window);
  EXPECT_EQ(core_feed->Rate(), ProbeRate::Watching);
  EXPECT_EQ(core_feed->rates.size(), 3U);
  EXPECT_TRUE(window.tmrSample.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Closing, CoreClockBudgetTest,
    ::testing::Values(
        ClosingCase{"CloseButton", [](corewatch::CoreClockWindow& c) { UserClicks(c.btnClose); }},
        ClosingCase{"Escape", [](corewatch::CoreClockWindow& c) { UserPressesKeys(c.tblCpus, "Esc"); }},
        ClosingCase{"EscapeOnTheChart",
                    [](corewatch::CoreClockWindow& c) { UserPressesKeys(c.chartCoreClock, "Esc"); }},
        ClosingCase{"TheWindowsOwnClose", [](corewatch::CoreClockWindow& c) { UserCloses(c); }},
        ClosingCase{"Close", [](corewatch::CoreClockWindow& c) { c.Close(); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tarvo::testing
