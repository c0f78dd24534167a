// The monitor's clocks on Windows: the system time, a steady clock that a wait
// never undercuts, and a console control event (Ctrl+C) that ends a wait at
// once and every wait after it.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "monitor/clock.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo::monitor {
namespace {

TEST(WindowsClockTest, UnixTimeIsTheSystemTimeAndTheWaitEndsAtItsDeadline) {
  const std::unique_ptr<MonitorClock> clock = MakeSystemClock();
  const auto before = static_cast<double>(std::time(nullptr));
  const double now = clock->UnixTime();
  const auto after = static_cast<double>(std::time(nullptr));
  EXPECT_GE(now, before);
  EXPECT_LT(now, after + 1.0);

  const double start = clock->Steady();
  EXPECT_TRUE(clock->WaitUntil(start + 0.05));
  EXPECT_GE(clock->Steady(), start + 0.05) << "a wait never ends before its deadline";
  EXPECT_TRUE(clock->WaitUntil(start)) << "a deadline that has passed returns at once";
}

TEST(WindowsClockTest, ControlCEndsTheWaitAtOnceAndEveryLaterOne) {
  // A console of our own, so that the event reaches no other program.
  ::FreeConsole();
  ASSERT_NE(::AllocConsole(), FALSE);
  const std::unique_ptr<MonitorClock> clock = MakeSystemClock();
  ASSERT_NE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), FALSE);
  const double start = clock->Steady();
  EXPECT_FALSE(clock->WaitUntil(start + 60.0));
  EXPECT_LT(clock->Steady() - start, 30.0) << "the stop did not end the wait";
  EXPECT_FALSE(clock->WaitUntil(start)) << "a stop request ends every later wait too";
}

}  // namespace
}  // namespace tarvo::monitor
