#include "coreclock/timebase.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_source.h"

namespace tarvo::coreclock {
namespace {

using testing::FakeSource;

// A counter that ticks at `counter_hz` in the fake's time, read as the probe reads it.
struct Counter {
  FakeSource source;
  Counter() {
    source.perf_frequency = 1'000'000'000;  // nanoseconds
    source.perf_step = 0;
    source.counter_hz = 2'095'934'123.0;
    source.sleep_moves_clock = true;
  }
  std::uint64_t Read() { return static_cast<std::uint64_t>(source.ReadCycles()); }
};

TEST(CounterRateTest, TheRateIsTheCountersTicksOverTheClocksTimeBetweenTwoPairs) {
  Counter counter;
  CounterRate rate(counter.source, [&] { return counter.Read(); });
  EXPECT_FALSE(rate.Started());
  EXPECT_EQ(rate.Hz(), 0);
  rate.Mark();
  EXPECT_TRUE(rate.Started());
  EXPECT_EQ(rate.Hz(), 0);  // one pair is no rate
  counter.source.Sleep(250);
  rate.Mark();
  EXPECT_NEAR(rate.SpanSeconds(), 0.25, 1e-9);
  EXPECT_NEAR(rate.Hz() / 2'095'934'123.0, 1.0, 1e-8);
  // The clock never moved within a pair here: no bracket, no error.
  EXPECT_EQ(rate.RelativeError(), 0);
  // Later pairs stretch the span from the first.
  counter.source.Sleep(750);
  rate.Mark();
  EXPECT_NEAR(rate.SpanSeconds(), 1.0, 1e-9);
}

TEST(CounterRateTest, TheTightestBracketOfAPairIsKept) {
  Counter counter;
  counter.source.perf_step = 0;
  // Five tries per pair: brackets of 900, 300, 50, 700 and 400 ns; the third is kept.
  counter.source.perf_counts = {1000, 1900, 2000, 2300, 3000, 3050, 4000, 4700, 5000, 5400};
  CounterRate rate(counter.source, [&] { return counter.Read(); });
  rate.Mark();
  // A second later, every try's bracket is 100 ns; the first of them is kept.
  counter.source.perf_counts.clear();
  for (std::int64_t at = 1'000'000'000; at < 1'000'001'000; at += 100)
    counter.source.perf_counts.push_back(at);
  rate.Mark();
  const double span = 1.0 + 50e-9 - 3025e-9;  // the middles of the kept brackets
  EXPECT_NEAR(rate.SpanSeconds(), span, 1e-12);
  // Half of each kept bracket over the span.
  EXPECT_NEAR(rate.RelativeError(), (50e-9 + 100e-9) / 2 / span, 1e-15);
  EXPECT_EQ(counter.source.Count("qpc"), 20);
}

TEST(CounterRateTest, WithoutAHighResolutionClockThereIsNoRate) {
  Counter counter;
  counter.source.has_perf_counter = false;
  CounterRate rate(counter.source, [&] { return counter.Read(); });
  rate.Mark();
  rate.Mark();
  EXPECT_FALSE(rate.Started());
  EXPECT_EQ(rate.Hz(), 0);
}

TEST(CounterTimebaseTest, TheFirstRateWaitsOutTheShortestSpanAsleepThenRefines) {
  Counter counter;
  CounterTimebase timebase(
      counter.source, [&] { return counter.Read(); }, 20);
  // Within a tick of the counter over 20 ms.
  EXPECT_NEAR(timebase.TicksPerSecond() / 2'095'934'123.0, 1.0, 5e-8);
  EXPECT_EQ(counter.source.sleeps, (std::vector<std::uint32_t>{20}));
  counter.source.Sleep(1000);
  EXPECT_NEAR(timebase.TicksPerSecond() / 2'095'934'123.0, 1.0, 1e-9);
  // The span has grown; no more sleeping.
  EXPECT_NEAR(timebase.Rate().SpanSeconds(), 1.02, 1e-9);
  EXPECT_EQ(counter.source.sleeps.size(), 2u);
  EXPECT_EQ(timebase.Name(), "invariant counter");
}

TEST(MeasureStepTest, TheGreatestCommonDivisorOfTheDifferencesBetweenReadings) {
  // A counter that moves 21 ticks at a time, by one to three steps between two readings.
  std::uint64_t counter = 1'000'000;
  std::uint64_t reads = 0;
  EXPECT_EQ(MeasureStep([&] { return counter += 21 * (1 + ++reads % 3); }), 21u);
  // Tick by tick.
  EXPECT_EQ(MeasureStep([&] { return counter += 1 + ++reads % 5; }), 1u);
  // A reading that never moves tells nothing: 1.
  EXPECT_EQ(MeasureStep([&] { return counter; }), 1u);
}

TEST(ClockTimebaseTest, ReadsTheHighResolutionClockAtItsFrequency) {
  FakeSource source;
  source.perf_counts = {123, 456};
  ClockTimebase timebase(source);
  EXPECT_EQ(timebase.TicksPerSecond(), 10'000'000.0);
  EXPECT_EQ(timebase.Read(), 123u);
  EXPECT_EQ(timebase.Read(), 456u);
  EXPECT_EQ(timebase.Name(), "high-resolution clock");
  EXPECT_EQ(timebase.StepTicks(), 1u);
}

TEST(RealTimebaseTest, ReadsInOrderAndKnowsItsRate) {
  Timebase& timebase = RealTimebase();
  const std::uint64_t first = timebase.Read();
  const std::uint64_t second = timebase.Read();
  EXPECT_GE(second, first);
  // Between 100 MHz and 10 GHz: any clock this program can meet.
  EXPECT_GT(timebase.TicksPerSecond(), 1e8);
  EXPECT_LT(timebase.TicksPerSecond(), 1e10);
}

}  // namespace
}  // namespace tarvo::coreclock
