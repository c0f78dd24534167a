// The one-shot measurement and the manual cycle counter.
#include <gtest/gtest.h>

#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

using OneShotTest = WindowTest;

TEST_F(OneShotTest, MeasuresOverTenSamplePeriodsAndReportsTimeTicksAndSpeed) {
  // The slider counts tenths of a second, so ten periods at position p are p x 1,000 ms.
  struct Case {
    int position;
    std::uint32_t sleep_ms;
  };
  for (const Case c : {Case{1, 1000}, Case{10, 10000}, Case{100, 100000}}) {
    SCOPED_TRACE(c.position);
    TfrmCPUSpeed& w = Create();
    w.tbTime.SetPosition(c.position);
    // Sleeps made while the window was created must not count as part of the measurement.
    source.sleeps.clear();
    dialogs->messages.clear();
    // 12,345,678,901 cycles over 10.0000001 s (100,000,001 ticks at 10 MHz).
    QueueEnclosedInterval(12'345'678'901, 100'000'001);
    w.btnGetCPUSpeed.Click();
    EXPECT_EQ(source.sleeps, std::vector<std::uint32_t>{c.sleep_ms});
    ASSERT_EQ(dialogs->messages.size(), 1u);
    // The time is the stopwatch's, not the sleep asked for: all three cases report 10.0000001 s.
    // 12,345,678,901 / 10.0000001 is about 1,234,567,877.75, hence 878 at the end. The ticks are
    // written without separators.
    EXPECT_EQ(dialogs->messages[0],
              "Measured time = 10.0000001s, Ticks = 12345678901, Clockspeed = 1,234,567,878 Hz");
    form->Destroy();
    form.reset();
  }
}

TEST_F(OneShotTest, MeasureOnceRoundsHalvesToEvenAndEnclosesTheStopwatch) {
  TfrmCPUSpeed& w = Create();
  source.journal.clear();
  // 5 cycles over 2 s: 2.5 Hz rounds to 2.
  QueueEnclosedInterval(5, 2 * kPerfFrequency);
  std::int64_t ticks = 0;
  double seconds = 0;
  EXPECT_EQ(w.MeasureOnce(ticks, seconds), 2);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(seconds, 2.0);
  // The sleep of 10,000 ms is ten periods of the default 1 second. The counter is read first and
  // last, so its interval always contains the stopwatch's.
  EXPECT_EQ(source.journal, (std::vector<std::string>{"tsc", "qpc", "sleep 10000", "qpc", "tsc"}));
}

TEST_F(OneShotTest, LocaleSeparatorsAppearInEveryPiece) {
  text::SetFormatSettings(GermanSettings());
  TfrmCPUSpeed& w = Create();
  // 12,345,678,901 cycles over 10.0000005 s are about 1,234,567,828.37 Hz.
  QueueEnclosedInterval(12'345'678'901, 100'000'005);
  w.btnGetCPUSpeed.Click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0],
            "Measured time = 10,0000005s, Ticks = 12345678901, Clockspeed = 1.234.567.828 Hz");
}

TEST_F(OneShotTest, ClearsRealtimeOnceAndRunsItsHandlerOnlyIfItWasSet) {
  TfrmCPUSpeed& w = Create();
  // The priming tick makes FLastTsc non-zero. Without it, the reset to 0 by the check box's
  // handler could not be seen.
  QueuePrimingTick();
  Tick();
  ASSERT_NE(w.FLastTsc, 0);
  QueueEnclosedInterval(1'000'000'000, kPerfFrequency);
  w.btnGetCPUSpeed.Click();
  EXPECT_FALSE(w.ckbxAuto.Checked());
  EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
  EXPECT_TRUE(w.btnCounter.Enabled());
  EXPECT_EQ(w.FLastTsc, 0);  // the handler ran

  // Already clear: no click event, so the sampler state is left alone.
  w.FLastTsc = 42;
  QueueEnclosedInterval(1'000'000'000, kPerfFrequency);
  w.btnGetCPUSpeed.Click();
  EXPECT_EQ(w.FLastTsc, 42);
  EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
  EXPECT_TRUE(w.btnCounter.Enabled());
  EXPECT_EQ(dialogs->messages.size(), 2u);
}

TEST_F(OneShotTest, TransmetaReportsTheProcessorsFigureWithoutTiming) {
  source.SetVendor("GenuineTMx86");
  source.cpuid[0x80860007] = os::CpuidResult{1200, 1200, 100, 50};
  TfrmCPUSpeed& w = Create({}, 0.0);
  // Changed after creation, so the 1,333 in the message must be a fresh reading and not the 1,200
  // from the start.
  source.cpuid[0x80860007].eax = 1333;
  w.btnGetCPUSpeed.Click();
  EXPECT_TRUE(source.sleeps.empty());
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Transmeta Clockspeed = 1,333 MHz"});
  std::int64_t ticks = 0;
  double seconds = 0;
  // On this path the result is in MHz, whereas a timed measurement returns Hz. Ticks and seconds
  // of -1 tell the caller that nothing was timed.
  EXPECT_EQ(w.MeasureOnce(ticks, seconds), 1333);
  EXPECT_EQ(ticks, -1);
  EXPECT_EQ(seconds, -1.0);
}

TEST_F(OneShotTest, CounterStartAndStopShowTheCyclesBetweenTheClicks) {
  TfrmCPUSpeed& w = Create();
  // The counter button is enabled only while real-time sampling is off.
  w.ckbxAuto.SetChecked(false);
  ASSERT_TRUE(w.btnCounter.Enabled());
  EXPECT_TRUE(w.btnCounter.Default());
  EXPECT_EQ(w.edTicks.Text(), "Ticks");

  source.journal.clear();
  source.cycles.push_back(1'000'000);
  w.btnCounter.Click();
  EXPECT_EQ(w.btnCounter.Caption(), "Stop");
  EXPECT_EQ(w.edTicks.Text(), "Counting... Press \"Stop\" for tick count.");
  EXPECT_EQ(w.FCounterStart, 1'000'000);

  // While the message box is open, the edit box and caption still show counting.
  std::string text_while_open;
  std::string caption_while_open;
  // The hook runs while the message box is up, the only moment at which the state behind the box
  // can be captured.
  dialogs->on_message = [&](const std::string&) {
    text_while_open = w.edTicks.Text();
    caption_while_open = w.btnCounter.Caption();
  };
  source.cycles.push_back(1'234'567'891'234);
  w.btnCounter.Click();
  // 1,234,567,891,234 - 1,000,000 = 1,234,566,891,234. The message groups the digits and adds two
  // decimals, while the edit box shows the plain number.
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Elapsed CPU cycles: 1,234,566,891,234.00"});
  EXPECT_EQ(text_while_open, "Counting... Press \"Stop\" for tick count.");
  EXPECT_EQ(caption_while_open, "Stop");
  EXPECT_EQ(w.edTicks.Text(), "Ticks: 1234566891234");
  EXPECT_EQ(w.btnCounter.Caption(), "Start");
  // One read per click: updating the texts costs no further reads.
  EXPECT_EQ(source.Count("tsc"), 2);
}

TEST_F(OneShotTest, CountSurvivesADisabledButton) {
  TfrmCPUSpeed& w = Create();
  w.ckbxAuto.SetChecked(false);
  source.cycles.push_back(500);
  w.btnCounter.Click();
  w.ckbxAuto.SetChecked(true);  // the button is disabled and keeps "Stop"
  EXPECT_FALSE(w.btnCounter.Enabled());
  EXPECT_EQ(w.btnCounter.Caption(), "Stop");
  w.btnCounter.Click();  // a disabled button does nothing
  EXPECT_TRUE(dialogs->messages.empty());
  w.ckbxAuto.SetChecked(false);
  // The start value of 500 has survived both switches of the check box: 10,500 - 500 = 10,000.
  source.cycles.push_back(10'500);
  w.btnCounter.Click();
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Elapsed CPU cycles: 10,000.00"});
  EXPECT_EQ(w.edTicks.Text(), "Ticks: 10000");
}

TEST_F(OneShotTest, CounterMessageUsesTheLocaleSeparators) {
  text::SetFormatSettings(GermanSettings());
  TfrmCPUSpeed& w = Create();
  w.ckbxAuto.SetChecked(false);
  // A start value of 0 is a valid reading. The second click must still count as a stop, so 0
  // cannot serve as the sign that no count is running.
  source.cycles.push_back(0);
  w.btnCounter.Click();
  source.cycles.push_back(1'234'567);
  w.btnCounter.Click();
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Elapsed CPU cycles: 1.234.567,00"});
}

}  // namespace
}  // namespace tarvo::testing
