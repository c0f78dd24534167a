// The program's one clock, against the standard library's clocks and a known
// calendar.
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace tarvo::os {
namespace {

double LibraryUnixTime() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(ClockTest, TheWallClockIsTheSystemsAndTheSteadyClockNeverGoesBack) {
  Clock& clock = SystemClock();
  EXPECT_NEAR(clock.UnixTime(), LibraryUnixTime(), 1.0);
  double last = clock.Steady();
  for (int i = 0; i < 1000; ++i) {
    const double now = clock.Steady();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(ClockTest, ASleepLastsAtLeastItsTimeAndNothingForNone) {
  Clock& clock = SystemClock();
  const double before = clock.Steady();
  clock.Sleep(0.03);
  EXPECT_GE(clock.Steady() - before, 0.03 - 1e-6);
  // No sleep at all, not even a turn given away, for 0, less or no number.
  clock.Sleep(0);
  clock.Sleep(-1);
  clock.Sleep(std::nan(""));
}

TEST(ClockTest, TheThreadsProcessorTimeGrowsWithItsWorkAndNotWithItsSleep) {
  Clock& clock = SystemClock();
  const double start = clock.ThreadProcessorSeconds();
  // Work until the processor clock moves (on Windows in ticks of 10 to 16 ms),
  // for at most ten seconds of wall time.
  volatile double sink = 0;
  const double until = clock.Steady() + 10;
  while (clock.ThreadProcessorSeconds() == start && clock.Steady() < until) {
    for (int i = 0; i < 100000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  }
  const double worked = clock.ThreadProcessorSeconds();
  EXPECT_GT(worked, start);
  clock.Sleep(0.2);
  // A sleep costs next to nothing: far less than the 0.2 s it lasted.
  EXPECT_LT(clock.ThreadProcessorSeconds() - worked, 0.1);
}

TEST(ClockTest, CalendarFieldsInUtcAndTheLocalZonesOffset) {
  const std::time_t noon = 1714564800;  // 2024-05-01T12:00:00Z
  const std::tm utc = UtcFields(noon);
  EXPECT_EQ(utc.tm_year, 124);
  EXPECT_EQ(utc.tm_mon, 4);
  EXPECT_EQ(utc.tm_mday, 1);
  EXPECT_EQ(utc.tm_hour, 12);
  EXPECT_EQ(utc.tm_min, 0);
  // The local fields are the UTC ones moved by the offset, whatever the zone.
  long offset = 0;
  const std::tm local = LocalFields(noon, offset);
  const std::tm moved = UtcFields(noon + offset);
  EXPECT_EQ(local.tm_year, moved.tm_year);
  EXPECT_EQ(local.tm_yday, moved.tm_yday);
  EXPECT_EQ(local.tm_hour, moved.tm_hour);
  EXPECT_EQ(local.tm_min, moved.tm_min);
  EXPECT_LE(std::labs(offset), 14L * 3600);
}

}  // namespace
}  // namespace tarvo::os
