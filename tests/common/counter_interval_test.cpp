// The counter over a stopwatch's interval: the counter is read before the
// watch starts and after it stops, so its cycles span everything the watch
// timed.
#include "common/counter_interval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fakes/fake_source.h"

namespace tarvo {
namespace {

TEST(CounterIntervalTest, TheCounterIsReadOutsideTheWatchsInterval) {
  testing::FakeSource source;
  source.cycles = {5'000, 3'005'000};
  source.perf_counts = {100, 10'000'100};  // one second at 10 MHz
  TStopWatch watch(source);
  watch.SetMode(smPerfCounter);
  source.journal.clear();

  std::int64_t start = 0;
  std::int64_t end = 0;
  StartCounterInterval(source, watch, start);
  const CounterSpan span = StopCounterInterval(source, watch, start, end);

  EXPECT_EQ(source.journal, (std::vector<std::string>{"tsc", "qpc", "qpc", "tsc"}));
  EXPECT_EQ(start, 5'000);
  EXPECT_EQ(end, 3'005'000);
  EXPECT_EQ(span.cycles, 3'000'000);
  EXPECT_EQ(span.seconds, 1.0L);
}

TEST(CounterIntervalTest, AWatchThatNeverStartedGivesNoSecondsButStillTheCycles) {
  testing::FakeSource source;
  source.cycles = {7'000};
  TStopWatch watch(source);
  watch.SetMode(smPerfCounter);
  std::int64_t end = 0;
  const CounterSpan span = StopCounterInterval(source, watch, 2'000, end);
  EXPECT_EQ(span.seconds, -1.0L);
  EXPECT_EQ(end, 7'000);
  EXPECT_EQ(span.cycles, 5'000);
}

}  // namespace
}  // namespace tarvo
