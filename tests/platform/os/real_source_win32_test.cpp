// The machine binding on Windows: its counters and clocks against the system's
// own calls read around them, sleeping, and the priorities that the system
// reports back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/os/date_time.h"
#include "platform/os/hardware_source.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo::os {
namespace {

std::int64_t SystemCounter() {
  LARGE_INTEGER value{};
  ::QueryPerformanceCounter(&value);
  return value.QuadPart;
}

TEST(RealSourceTest, PerformanceCounterIsTheSystemsWithItsFrequency) {
  HardwareSource& source = RealSource();
  LARGE_INTEGER system_frequency{};
  ASSERT_NE(::QueryPerformanceFrequency(&system_frequency), FALSE);
  std::int64_t frequency = 0;
  EXPECT_TRUE(source.QueryPerformanceFrequency(frequency));
  EXPECT_EQ(frequency, system_frequency.QuadPart);

  const std::int64_t before = SystemCounter();
  std::int64_t previous = source.QueryPerformanceCounter();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t reading = source.QueryPerformanceCounter();
    ASSERT_GE(reading, previous);
    previous = reading;
  }
  const std::int64_t after = SystemCounter();
  EXPECT_GE(previous, before);
  EXPECT_LE(previous, after);
}

TEST(RealSourceTest, TickCountIsTheSystemsInThirtyTwoBits) {
  const ULONGLONG before = ::GetTickCount64();
  const std::uint32_t tick = RealSource().GetTickCount();
  const ULONGLONG after = ::GetTickCount64();
  // Unsigned differences, so a wrap between the readings does no harm.
  const auto low = static_cast<std::uint32_t>(before);
  EXPECT_LE(static_cast<std::uint32_t>(tick - low), static_cast<std::uint32_t>(after - before));
}

double Encode(const SYSTEMTIME& t) {
  return EncodeDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

TEST(RealSourceTest, NowIsTheLocalTimeToTheMillisecond) {
  SYSTEMTIME before{};
  SYSTEMTIME after{};
  ::GetLocalTime(&before);
  const double now = RealSource().Now();
  ::GetLocalTime(&after);
  EXPECT_GE(MillisecondsBetween(now, 0.0), MillisecondsBetween(Encode(before), 0.0));
  EXPECT_LE(MillisecondsBetween(now, 0.0), MillisecondsBetween(Encode(after), 0.0));
  const double ms = now * kMillisecondsPerDay;
  EXPECT_NEAR(ms, std::nearbyint(ms), 0.01);
}

TEST(RealSourceTest, SleepNeverEndsEarly) {
  const std::int64_t before = SystemCounter();
  RealSource().Sleep(30);
  const std::int64_t slept = SystemCounter() - before;
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  // The system's sleep may end up to one tick of its timer before the time
  // asked for, as measured by the performance counter.
  EXPECT_GE(static_cast<double>(slept) / static_cast<double>(frequency.QuadPart), 0.030 - 0.016);
}

// Each class and level that the program sets is the one the system reports;
// a class or level without a name of ours comes back as it was.
TEST(RealSourceTest, PrioritiesAreTheSystemsAndRestoringAlwaysWorks) {
  HardwareSource& source = RealSource();
  const PriorityClass saved_class = source.GetPriorityClass();
  const ThreadPriority saved_thread = source.GetThreadPriority();
  EXPECT_EQ(static_cast<DWORD>(saved_class), ::GetPriorityClass(::GetCurrentProcess()));

  for (const PriorityClass priority : {PriorityClass::High, PriorityClass::Realtime, PriorityClass::Normal}) {
    source.SetPriorityClass(priority);
    const DWORD in_force = ::GetPriorityClass(::GetCurrentProcess());
    EXPECT_EQ(static_cast<DWORD>(source.GetPriorityClass()), in_force);
    // Without the right to real time, Windows grants the high class.
    if (priority == PriorityClass::Realtime) {
      EXPECT_TRUE(in_force == REALTIME_PRIORITY_CLASS || in_force == HIGH_PRIORITY_CLASS) << in_force;
    } else {
      EXPECT_EQ(in_force, static_cast<DWORD>(priority));
    }
  }
  for (const ThreadPriority priority :
       {ThreadPriority::TimeCritical, ThreadPriority::Lowest, ThreadPriority::Idle, ThreadPriority::Normal}) {
    source.SetThreadPriority(priority);
    EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), static_cast<int>(priority));
    EXPECT_EQ(source.GetThreadPriority(), priority);
  }

  ASSERT_NE(::SetPriorityClass(::GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS), FALSE);
  const PriorityClass unnamed = source.GetPriorityClass();
  EXPECT_EQ(static_cast<DWORD>(unnamed), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
  source.SetPriorityClass(PriorityClass::Realtime);
  source.SetPriorityClass(unnamed);
  EXPECT_EQ(::GetPriorityClass(::GetCurrentProcess()), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));

  source.SetThreadPriority(saved_thread);
  source.SetPriorityClass(saved_class);
  EXPECT_EQ(source.GetThreadPriority(), saved_thread);
  EXPECT_EQ(source.GetPriorityClass(), saved_class);
}

}  // namespace
}  // namespace tarvo::os
