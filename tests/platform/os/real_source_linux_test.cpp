// The machine binding on the real system: its clocks against the kernel's own
// clocks read around them, sleeping through signals, and priorities.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "platform/os/date_time.h"
#include "platform/os/hardware_source.h"

namespace tarvo::os {
namespace {

std::int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  // Widened before the multiplication, so that it is done in 64 bits whatever the width of time_t.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

TEST(RealSourceTest, PerformanceCounterIsMonotonicRawNanoseconds) {
  HardwareSource& source = RealSource();
  std::int64_t frequency = 0;
  EXPECT_TRUE(source.QueryPerformanceFrequency(frequency));
  EXPECT_EQ(frequency, 1'000'000'000);

  // The raw clock is not adjusted by NTP. CLOCK_MONOTONIC is, so the two drift apart and it could
  // not serve as a bound here.
  const std::int64_t before = Nanoseconds(CLOCK_MONOTONIC_RAW);
  std::int64_t previous = source.QueryPerformanceCounter();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t reading = source.QueryPerformanceCounter();
    ASSERT_GE(reading, previous);
    previous = reading;
  }
  const std::int64_t after = Nanoseconds(CLOCK_MONOTONIC_RAW);
  EXPECT_GE(previous, before);
  EXPECT_LE(previous, after);
}

TEST(RealSourceTest, TickCountIsMonotonicMillisecondsInThirtyTwoBits) {
  // The cut to 32 bits wraps after about 49.7 days. If before is 0xFFFFFFFF, tick 1 and after 2,
  // the differences are 2 and 3 and the check holds; a tick just earlier than before would give a
  // huge difference and fail.
  const auto before = static_cast<std::uint32_t>(Nanoseconds(CLOCK_MONOTONIC) / 1'000'000);
  const std::uint32_t tick = RealSource().GetTickCount();
  const auto after = static_cast<std::uint32_t>(Nanoseconds(CLOCK_MONOTONIC) / 1'000'000);
  // Unsigned differences, so a wrap between the readings does no harm.
  EXPECT_LE(static_cast<std::uint32_t>(tick - before), static_cast<std::uint32_t>(after - before));
}

TEST(RealSourceTest, NowIsTheLocalTimeToTheMillisecond) {
  // The seconds of the clock that Now() reads: time() may lag it by a tick.
  const auto seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  const time_t before = seconds();
  const double now = RealSource().Now();
  const time_t after = seconds();
  auto encode = [](time_t t) {
    tm local{};
    localtime_r(&t, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, 0);
  };
  EXPECT_GE(MillisecondsBetween(now, 0.0), MillisecondsBetween(encode(before), 0.0));
  // encode() drops the fraction of the second, so now may lie up to 999 ms past it. With both
  // clock readings in second 5 and now at 5.730, the bounds are 5.000 and 5.999.
  EXPECT_LE(MillisecondsBetween(now, 0.0), MillisecondsBetween(encode(after), 0.0) + 999);
  // A whole number of milliseconds (to the precision the real holds).
  const double ms = now * kMillisecondsPerDay;
  // A time that is 0.4 ms past a whole millisecond would miss the nearest whole number by 0.4 and
  // fail.
  EXPECT_NEAR(ms, std::nearbyint(ms), 0.01);
}

volatile sig_atomic_t alarms = 0;
void CountAlarm(int) { alarms = alarms + 1; }

TEST(RealSourceTest, SleepResumesAfterASignal) {
  struct sigaction action {};
  action.sa_handler = CountAlarm;  // no SA_RESTART: the signal interrupts nanosleep
  struct sigaction old_action {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  itimerval timer{};
  // Fires once, as it_interval stays zero, and well inside the 30 ms sleep. The handler is
  // installed first because SIGALRM ends the process by default.
  timer.it_value.tv_usec = 5'000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  const std::int64_t before = Nanoseconds(CLOCK_MONOTONIC);
  RealSource().Sleep(30);
  const std::int64_t slept = Nanoseconds(CLOCK_MONOTONIC) - before;
  sigaction(SIGALRM, &old_action, nullptr);

  EXPECT_EQ(alarms, 1) << "the signal arrived during the sleep";
  EXPECT_GE(slept, 30'000'000) << "a sleep never ends early, signal or not";
}

// What the kernel says about the calling thread.
struct ThreadState {
  int policy;
  int nice;
  bool operator==(const ThreadState&) const = default;
};
// Id 0 stands for the calling thread. Linux keeps policy and nice value per thread, so this does
// not describe the whole process.
ThreadState CurrentState() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  return {sched_getscheduler(0), nice};
}

TEST(RealSourceTest, RaisedPrioritiesAreReportedAsTheyAreAndRestoringAlwaysWorks) {
  HardwareSource& source = RealSource();
  const PriorityClass saved_class = source.GetPriorityClass();
  const ThreadPriority saved_thread = source.GetThreadPriority();
  const ThreadState original = CurrentState();

  source.SetPriorityClass(PriorityClass::Realtime);
  const ThreadState raised = CurrentState();
  // The raise may be refused for lack of rights, so the source's own report picks the branch and
  // the kernel's state must agree with it.
  if (source.GetPriorityClass() == PriorityClass::Realtime) {
    EXPECT_TRUE(raised.policy == SCHED_FIFO || raised.nice == -20);
  } else {
    EXPECT_EQ(raised, original) << "a refused raise changes nothing";
  }

  source.SetThreadPriority(ThreadPriority::TimeCritical);
  const ThreadState critical = CurrentState();
  if (source.GetThreadPriority() == ThreadPriority::TimeCritical) {
    EXPECT_TRUE(critical.policy == SCHED_FIFO || critical.nice == -20);
    if (critical.policy == SCHED_FIFO) {
      sched_param param{};
      sched_getparam(0, &param);
      EXPECT_EQ(param.sched_priority, sched_get_priority_max(SCHED_FIFO));
    }
  } else {
    // Compared with raised, not original: the class may have been granted although the thread
    // level was refused.
    EXPECT_EQ(critical, raised);
  }

  source.SetThreadPriority(saved_thread);
  source.SetPriorityClass(saved_class);
  EXPECT_EQ(source.GetThreadPriority(), saved_thread);
  EXPECT_EQ(source.GetPriorityClass(), saved_class);
  // The kernel is asked as well, since the source could report the saved values without having
  // applied them.
  EXPECT_EQ(CurrentState(), original);
}

TEST(RealSourceTest, HighClassLowersTheNiceValueByTenAndNormalPutsItBack) {
  HardwareSource& source = RealSource();
  // Relies on tests run earlier in this process having put the class back.
  ASSERT_EQ(source.GetPriorityClass(), PriorityClass::Normal);
  const ThreadState original = CurrentState();
  source.SetPriorityClass(PriorityClass::High);
  if (source.GetPriorityClass() == PriorityClass::High) {
    // From nice 0 this gives -10; from -15 the result -25 is held at -20, the lowest nice value
    // Linux has.
    EXPECT_EQ(CurrentState().nice, std::max(original.nice - 10, -20));
  } else {
    EXPECT_EQ(CurrentState(), original);
  }
  source.SetThreadPriority(ThreadPriority::Lowest);  // a lowering: always allowed
  EXPECT_EQ(source.GetThreadPriority(), ThreadPriority::Lowest);
  source.SetThreadPriority(ThreadPriority::Normal);
  source.SetPriorityClass(PriorityClass::Normal);
  EXPECT_EQ(source.GetPriorityClass(), PriorityClass::Normal);
  EXPECT_EQ(CurrentState(), original);
}

}  // namespace
}  // namespace tarvo::os
