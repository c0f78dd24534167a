// The monitor's clock on Linux: waits that end at their deadline, and stop
// requests (SIGINT, SIGTERM) that end a wait at once, also those that came
// before the clock existed. The signals go to this test's own thread.
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "monitor/clock.h"

namespace tarvo::monitor {
namespace {

void StopRequest(int signal) { ASSERT_EQ(pthread_kill(pthread_self(), signal), 0); }

TEST(LinuxClockTest, AWaitEndsAtItsDeadlineAndNotBefore) {
  const std::unique_ptr<MonitorClock> clock = MakeSystemClock();
  const double start = clock->Steady();
  EXPECT_TRUE(clock->WaitUntil(start + 0.05));
  EXPECT_GE(clock->Steady(), start + 0.05);
  // A deadline that has passed returns at once, and the steady clock never goes back.
  const double now = clock->Steady();
  EXPECT_TRUE(clock->WaitUntil(now - 1.0));
  EXPECT_GE(clock->Steady(), now);
  EXPECT_NEAR(clock->UnixTime(), static_cast<double>(std::time(nullptr)), 2.0);
}

class StopTest : public ::testing::TestWithParam<int> {};

TEST_P(StopTest, AStopRequestEndsTheWaitAndEveryLaterOne) {
  const std::unique_ptr<MonitorClock> clock = MakeSystemClock();
  StopRequest(GetParam());
  // An hour's wait: only the stop request can end it within the test's time.
  EXPECT_FALSE(clock->WaitUntil(clock->Steady() + 3600));
  EXPECT_FALSE(clock->WaitUntil(clock->Steady() - 1));
}

TEST_P(StopTest, ARequestHeldBeforeTheClockExistedIsTakenUp) {
  HoldStopRequests();
  HoldStopRequests();       // again: no harm
  StopRequest(GetParam());  // blocked: the process lives on
  const std::unique_ptr<MonitorClock> clock = MakeSystemClock();
  EXPECT_FALSE(clock->WaitUntil(clock->Steady() + 3600));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest, ::testing::Values(SIGINT, SIGTERM));

TEST(LinuxClockTest, TheStopSignalsStayBlockedWhenTheClockGoes) {
  MakeSystemClock().reset();
  sigset_t mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
  EXPECT_EQ(sigismember(&mask, SIGINT), 1);
  EXPECT_EQ(sigismember(&mask, SIGTERM), 1);
  // So a late request cannot kill the process on its way out.
  StopRequest(SIGTERM);
  SUCCEED();
}

}  // namespace
}  // namespace tarvo::monitor
