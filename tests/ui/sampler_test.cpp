// The real-time sampler: priming, timed samples, rounding, pages, the ceiling,
// the sample period, pausing and the scroll buttons.
#include <gtest/gtest.h>

#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

using SamplerTest = WindowTest;

TEST_F(SamplerTest, FirstTickPrimesAndTheNextAddsSampleZero) {
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "Updating...");
  EXPECT_EQ(w.Series1->Count(), 0u);
  // FSampleCount is the number of the last sample, so -1 means none and 0 means one.
  EXPECT_EQ(w.FSampleCount, -1);
  EXPECT_EQ(w.FLastTsc, cycles_now);

  // 1,234,567,891 cycles over 2 s: 617,283,945.5 Hz.
  QueueTimedTick(617'283'945.5L, 2.0);
  Tick();
  // The half rounds to the even neighbour, 946. The readout keeps whole Hz, while the chart gets
  // the same sample as 617 MHz.
  EXPECT_EQ(w.lblClockspeed.Caption(), "617,283,946 Hz");
  ASSERT_EQ(w.Series1->Count(), 1u);
  EXPECT_EQ(w.Series1->XValue(0), 0.0);
  EXPECT_EQ(w.Series1->YValue(0), 617.0);
  EXPECT_EQ(w.FSampleCount, 0);
  EXPECT_EQ(w.FNowTsc, cycles_now);
  // The reading that ends this sample is carried over as the start of the next, so later ticks
  // need no priming.
  EXPECT_EQ(w.FLastTsc, cycles_now);
}

TEST_F(SamplerTest, ChartedValueIsTheNearestWholeMHzWithHalvesToEven) {
  struct Case {
    long double hz;
    double mhz;
    const char* readout;
  };
  const Case cases[] = {
      {600'500'000.0L, 600.0, "600,500,000 Hz"},  // half-way: the even one
      {601'500'000.0L, 602.0, "601,500,000 Hz"},  // half-way: the even one
      {600'499'999.0L, 600.0, "600,499,999 Hz"},      {600'500'001.0L, 601.0, "600,500,001 Hz"},
      {2'999'999'999.0L, 3000.0, "2,999,999,999 Hz"},
  };
  // A speed of 5,000 MHz puts the chart's ceiling well above the largest sample, so no case here
  // raises it.
  TfrmCPUSpeed& w = Create({}, 5000.0);
  QueuePrimingTick();
  Tick();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    QueueTimedTick(cases[i].hz);
    Tick();
    EXPECT_EQ(w.lblClockspeed.Caption(), cases[i].readout) << i;
    EXPECT_EQ(w.Series1->YValue(i), cases[i].mhz) << i;
  }
}

TEST_F(SamplerTest, ReadoutFollowsTheLocaleSeparators) {
  text::SetFormatSettings(GermanSettings());
  TfrmCPUSpeed& w = Create();
  EXPECT_EQ(w.StatusBar1.PanelText(1), "Max CPU speed: ~600.000.000 Hz");
  QueuePrimingTick();
  Tick();
  QueueTimedTick(617'283'945.5L, 2.0);
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "617.283.946 Hz");
}

TEST_F(SamplerTest, TimedTickStopsBeforeReadingAndStartsAfterReading) {
  Create();
  QueuePrimingTick();
  Tick();
  // Drops the reads made by creation and by the priming tick, leaving those of one timed tick.
  source.journal.clear();
  QueueTimedTick(600e6L);
  Tick();
  // The first pair ends the running interval and the second begins the next. Stopping the
  // stopwatch before the counter is read, and starting it after, keeps its interval inside the
  // counter's, as in the one-shot measurement.
  EXPECT_EQ(source.journal, (std::vector<std::string>{"qpc", "tsc", "tsc", "qpc"}));
}

TEST_F(SamplerTest, SampleSixtyScrollsTheViewByOnePage) {
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  // These are samples 0 to 59, which fill the first page without turning it.
  for (int i = 0; i < 60; ++i) {
    QueueTimedTick(600e6L);
    Tick();
  }
  EXPECT_EQ(w.FSampleCount, 59);
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Minimum(), 0);
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Maximum(), 60);
  EXPECT_EQ(process_messages_calls, 0);
  QueueTimedTick(600e6L);
  Tick();
  EXPECT_EQ(w.FSampleCount, 60);
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Minimum(), 60);
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Maximum(), 120);
  EXPECT_FALSE(w.chartClockSpeed.BottomAxis().Automatic());
  // Pending messages are processed only when the page turns, and not for the 60 samples before.
  EXPECT_EQ(process_messages_calls, 2);
  // Sample 120 is the last of these and opens the third page, 120 to 180.
  for (int i = 0; i < 60; ++i) {
    QueueTimedTick(600e6L);
    Tick();
  }
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Minimum(), 120);
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Maximum(), 180);
}

TEST_F(SamplerTest, CeilingRisesOnlyAboveItself) {
  TfrmCPUSpeed& w = Create({}, 600.0);
  // The ceiling starts at 1.1 times the speed found at creation: 600 x 1.1 = 660.
  ASSERT_EQ(w.FChartMaxMHz, 660);
  QueuePrimingTick();
  Tick();
  QueueTimedTick(660e6L);  // equal: stays
  Tick();
  EXPECT_EQ(w.FChartMaxMHz, 660);
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Increment(), 10);
  QueueTimedTick(700e6L);
  Tick();
  // The new ceiling comes from the sample and not from the old ceiling: 700 x 1.1 = 770.
  EXPECT_EQ(w.FChartMaxMHz, 770);
  EXPECT_EQ(w.chartClockSpeed.LeftAxis().Maximum(), 770);
  EXPECT_EQ(w.chartClockSpeed.LeftAxis().Minimum(), 0);
  // Raising the ceiling also changes the bottom axis increment from 10 to 5, but the page stays at
  // 60 points.
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Increment(), 5);
  EXPECT_EQ(w.chartClockSpeed.Model().MaxPointsPerPage(), 60);
}

TEST_F(SamplerTest, CeilingTestUsesTheUnroundedSample) {
  TfrmCPUSpeed& w = Create({}, 600.0);
  QueuePrimingTick();
  Tick();
  QueueTimedTick(660'400'000.0L);  // charts as 660, but is above the ceiling
  Tick();
  // Had the test used this rounded value, 660 would equal the ceiling and leave it where it was.
  EXPECT_EQ(w.Series1->YValue(0), 660.0);
  EXPECT_EQ(w.FChartMaxMHz, 726);  // round(660.4 x 1.1) = round(726.44)
}

TEST_F(SamplerTest, SampleOverAZeroLengthIntervalDoesNotWrapTheCeiling) {
  TfrmCPUSpeed& w = Create({}, 600.0);
  QueuePrimingTick();
  Tick();
  // 600 million cycles while the stopwatch measured no time at all.
  source.perf_counts.push_back(perf_now);
  cycles_now += 600'000'000;
  // Queued twice because a timed tick reads the counter once to end the interval and once to begin
  // the next.
  source.cycles.push_back(cycles_now);
  source.cycles.push_back(cycles_now);
  source.perf_counts.push_back(perf_now);
  Tick();
  // Only a lower bound is checked, since no exact ceiling follows from a division by zero.
  EXPECT_GT(w.FChartMaxMHz, 660);
  QueueTimedTick(700e6L);
  Tick();
  // A ceiling that had wrapped to a negative or small number would lie below 700, and this
  // ordinary sample would then set it to 770.
  EXPECT_GT(w.FChartMaxMHz, 770);  // not raised again to 770 from a wrapped value
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Increment(), 5);
}

TEST_F(SamplerTest, TrackBarSetsPeriodLabelAndAxisTitle) {
  struct Case {
    int position;
    std::uint32_t interval;
    const char* label;
    const char* title;
  };
  // Position p means p tenths of a second, or p x 100 ms. The label drops needless decimals: "1s",
  // but "2.5s".
  const Case cases[] = {
      {1, 100, "0.1s", "Sample number x 0.1 second(s)"},
      {5, 500, "0.5s", "Sample number x 0.5 second(s)"},
      {10, 1000, "1s", "Sample number x 1 second(s)"},
      {25, 2500, "2.5s", "Sample number x 2.5 second(s)"},
      {100, 10000, "10s", "Sample number x 10 second(s)"},
  };
  TfrmCPUSpeed& w = Create();
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Title(), "Sample number x 1 second(s)");
  for (const Case& c : cases) {
    w.tbTime.SetPosition(c.position);
    EXPECT_EQ(w.tmrSpeedUpdate.Interval(), c.interval) << c.position;
    EXPECT_EQ(w.lblUpdatePeriod.Caption(), c.label) << c.position;
    EXPECT_EQ(w.chartClockSpeed.BottomAxis().Title(), c.title) << c.position;
  }
  text::SetFormatSettings(GermanSettings());
  // The loop ended at position 100, so this is a real change and the label is formatted again, now
  // with a comma.
  w.tbTime.SetPosition(1);
  EXPECT_EQ(w.lblUpdatePeriod.Caption(), "0,1s");
}

TEST_F(SamplerTest, PausingStopsTheTimerAndResumingPrimesAgain) {
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  QueueTimedTick(600e6L);
  Tick();
  ASSERT_EQ(w.Series1->Count(), 1u);

  w.ckbxAuto.SetChecked(false);
  EXPECT_TRUE(w.btnCounter.Enabled());
  EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
  // Zero means that there is no earlier reading, which makes the first tick after resuming a
  // priming one. Otherwise the whole pause would fall into one sample.
  EXPECT_EQ(w.FLastTsc, 0);
  // No readings are queued for it, and both the readout and the chart must stay as they were.
  Tick();  // a tick that still arrives does nothing
  EXPECT_EQ(w.lblClockspeed.Caption(), "600,000,000 Hz");
  EXPECT_EQ(w.Series1->Count(), 1u);

  w.ckbxAuto.SetChecked(true);
  EXPECT_FALSE(w.btnCounter.Enabled());
  EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());
  QueuePrimingTick();
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "Updating...");
  // The priming tick changes the readout only; the series keeps its earlier point.
  EXPECT_EQ(w.Series1->Count(), 1u);
  QueueTimedTick(650e6L);
  Tick();
  ASSERT_EQ(w.Series1->Count(), 2u);
  EXPECT_EQ(w.Series1->YValue(1), 650.0);  // the chart goes on where it stopped
}

TEST_F(SamplerTest, ScrollButtonsMoveByHalfAPageAndLeftStopsAtTheFirstPoint) {
  TfrmCPUSpeed& w = Create();
  QueuePrimingTick();
  Tick();
  // The loop includes 60, so the 61st sample has just turned the view to the page 60 to 120.
  for (int i = 0; i <= 60; ++i) {
    QueueTimedTick(600e6L);
    Tick();
  }
  chart::Axis& bottom = w.chartClockSpeed.BottomAxis();
  ASSERT_EQ(bottom.Minimum(), 60);
  w.btnScrollLeft.Click();
  EXPECT_EQ(bottom.Minimum(), 30);
  EXPECT_EQ(bottom.Maximum(), 90);
  w.btnScrollLeft.Click();
  EXPECT_EQ(bottom.Minimum(), 0);
  EXPECT_EQ(bottom.Maximum(), 60);
  // A further click at the left end must keep the page's width of 60 too, not just its minimum.
  w.btnScrollLeft.Click();
  EXPECT_EQ(bottom.Minimum(), 0);
  EXPECT_EQ(bottom.Maximum(), 60);
  for (int i = 0; i < 5; ++i) w.btnScrollRight.Click();  // also past the newest point
  // Five half pages of 30 from 0 give 150, though the newest sample is number 60: there is no stop
  // on the right.
  EXPECT_EQ(bottom.Minimum(), 150);
  EXPECT_EQ(bottom.Maximum(), 210);
}

TEST_F(SamplerTest, ScrollButtonOnAnAutomaticAxisSetsTheFirstPage) {
  TfrmCPUSpeed& w = Create();
  chart::Axis& bottom = w.chartClockSpeed.BottomAxis();
  for (auto* button : {&w.btnScrollLeft, &w.btnScrollRight}) {
    // Unzooming makes the axis automatic again, so the second button starts from the same state as
    // the first.
    w.chartClockSpeed.Model().Unzoom();
    ASSERT_TRUE(bottom.Automatic());
    button->Click();
    EXPECT_FALSE(bottom.Automatic());
    // Both buttons give 0 to 60. The right one does not add its half page, as an automatic axis
    // has no page to move from.
    EXPECT_EQ(bottom.Minimum(), 0);
    EXPECT_EQ(bottom.Maximum(), 60);
  }
}

TEST_F(SamplerTest, TransmetaTicksChartTheProcessorsOwnFigureFromTheFirstTick) {
  source.SetVendor("GenuineTMx86");
  source.cpuid[0x80860007] = os::CpuidResult{600, 1200, 100, 50};
  TfrmCPUSpeed& w = Create({}, 0.0);
  // Differs from the 600 at creation, so the tick must query the processor anew.
  source.cpuid[0x80860007].eax = 933;
  const auto cycles_before = source.Count("tsc");
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "933 MHz");
  // The first tick already adds a sample, since a reported speed needs no earlier reading.
  ASSERT_EQ(w.Series1->Count(), 1u);
  EXPECT_EQ(w.Series1->YValue(0), 933.0);
  EXPECT_EQ(w.FSampleCount, 0);
  // 933 x 1.1 = 1,026.3, so the ceiling follows reported speeds by the same rule as timed ones.
  EXPECT_EQ(w.FChartMaxMHz, 1026);  // round(933 x 1.1)
  source.cpuid[0x80860007].eax = 1200;
  Tick();
  EXPECT_EQ(w.lblClockspeed.Caption(), "1,200 MHz");
  EXPECT_EQ(source.Count("tsc"), cycles_before);  // nothing timed
}

}  // namespace
}  // namespace tarvo::testing
