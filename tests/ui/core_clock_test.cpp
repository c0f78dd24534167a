// The core clock in the window: its own label in the read-out's band, updated
// with every real-time sample (one CPU per sample in turn), and the "?" button
// that explains it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

class CoreClockWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    core_machine.online = {0, 1};
    core_machine.affinity = {0, 1};
    core.cpu_hz = {{0, 3.2e9}, {1, 2.8e9}};
  }
};

TEST_F(CoreClockWindowTest, TheFigureAppearsWithTheFirstSampleAndFollowsEachSample) {
  TfrmCPUSpeed& w = Create();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock: measuring...");
  EXPECT_TRUE(w.lblCoreClock.Visible());

  QueuePrimingTick();
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "Updating...");
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 3,200 MHz, CPU 0\nadd. chain, spread 0 %");

  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "600,000,000 Hz");
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 2,800 MHz, CPU 1\nadd. chain, spread 0 %");

  // Round again; the clock of CPU 0 has changed meanwhile.
  core.cpu_hz[0] = 3.6e9;
  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 3,600 MHz, CPU 0\nadd. chain, spread 0 %");
  // The read-out and chart go on as before.
  EXPECT_EQ(w.Series1->Count(), 2);
}

TEST_F(CoreClockWindowTest, MethodAndSpreadAreShownInTheLocaleOfTheUser) {
  text::SetFormatSettings(GermanSettings());
  TfrmCPUSpeed& w = Create();
  // Both chains scatter: every timed addition window (7.7 us at 3.2 GHz) is
  // late by a little more than the one before, every multiplication window
  // slower by a little more; the multiplications scatter less. The first run
  // of each list is the warm-up.
  core.delays = {0, 0};
  core.multiplication_scale = {1};
  for (int window = 1; window <= 64; ++window) {
    core.delays.push_back(window * 2e-9);
    core.delays.push_back(0);
    core.multiplication_scale.push_back(1.0 + window * 0.00005);
  }
  QueuePrimingTick();
  Tick();
  // std::regex: GoogleTest's own regular expressions on Windows have no
  // bracket expressions.
  const std::string caption = w.lblCoreClock.Caption();
  EXPECT_TRUE(std::regex_match(
      caption, std::regex("Core clock 3\\.19[0-9] MHz, CPU 0\nmul\\. chain, spread 0,0[1-9] %")))
      << caption;
}

TEST_F(CoreClockWindowTest, ADisagreementIsSaidBesideTheNewestFigure) {
  TfrmCPUSpeed& w = Create();
  // The first probe already disagrees: there is no figure to show yet.
  core.multiplication_cycles = 4;
  QueuePrimingTick();
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock: no figure yet\nCPU 0: chains disagree by 25 %");

  core.multiplication_cycles = 3;
  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 2,800 MHz, CPU 1\nadd. chain, spread 0 %");

  // CPU 0 disagrees again: CPU 1's figure stays, and the trouble is named.
  core.multiplication_cycles = 4;
  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 2,800 MHz, CPU 1\nCPU 0: chains disagree by 25 %");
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

TEST_F(CoreClockWindowTest, TheButtonExplainsAndListsTheLatestFigureOfEachCpu) {
  TfrmCPUSpeed& w = Create();
  core_machine.kernel_hz = {{1, 2.75e9}};
  QueuePrimingTick();
  Tick();
  QueueTimedTick(600e6);
  Tick();

  w.btnCoreClockInfo.Click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  const std::string& text = dialogs->messages.front();
  for (const char* expected : {"time-stamp counter", "one fixed rate", "boost", "power saving", "throttling",
                               "virtual machine", "within 2 %", "hardware cycle counter"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  EXPECT_NE(text.find("\n\nLatest figures:\nCPU 0: 3,200 MHz (addition chain, spread 0 %)\n"
                      "CPU 1: 2,800 MHz (addition chain, spread 0 %); the kernel says 2,750 MHz"),
            std::string::npos)
      << text;
}

TEST_F(CoreClockWindowTest, TheHardwareCounterIsNamedAndAFigureTheChainsDoNotConfirmIsSaidSo) {
  core_machine.offer_counter = true;
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 3,200 MHz, CPU 0\ncycle counter, spread 0 %");

  // CPU 1's counter counts 6.25 % more cycles than its chains take: the
  // counter's figure is shown, and the explanation says the chains disagree.
  core.hardware_scale = 1.0625;
  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 2,975 MHz, CPU 1\ncycle counter, spread 0 %");
  w.btnCoreClockInfo.Click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_NE(
      dialogs->messages.front().find("\nCPU 0: 3,200 MHz (hardware counter, spread 0 %)\n"
                                     "CPU 1: 2,975 MHz (hardware counter, spread 0 %), not confirmed by "
                                     "the chains"),
      std::string::npos)
      << dialogs->messages.front();
}

TEST_F(CoreClockWindowTest, ACpuTheProbeCannotReachIsNamedAndTheLastFigureStays) {
  core_machine.refused = {1};
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  QueueTimedTick(600e6);
  Tick();
  EXPECT_EQ(w.lblCoreClock.Caption(), "Core clock 3,200 MHz, CPU 0\nCPU 1: not reachable");

  w.btnCoreClockInfo.Click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_NE(dialogs->messages.front().find("\nCPU 0: 3,200 MHz (addition chain, spread 0 %)\n"
                                           "CPU 1: not reachable from this program"),
            std::string::npos)
      << dialogs->messages.front();
}

}  // namespace
}  // namespace tarvo::testing
