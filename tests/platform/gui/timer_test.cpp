// The timer, on each backend: unsigned interval, 0 does not run, a new
// interval restarts the count, expiries come through the event loop, and
// every expiry runs guarded.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/backend_test_support.h"

namespace tarvo::gui {
namespace {

using testing::ProcessUntil;

// The application comes before the timer, as in the program.
struct WithApplication {
  WithApplication() { testing::SharedTestApplication(); }
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timer.OnTimer = [this] { ++ticks; };
  }

  WithApplication application;
  DialogHook dialogs;
  Timer timer;
  int ticks = 0;
};

TEST_F(TimerTest, RunsOnlyWhenEnabledWithAnIntervalAboveZero) {
  // A new timer is enabled with one second, as the class library makes it.
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_TRUE(timer.Enabled());

  struct Case {
    std::uint32_t interval;
    bool enabled;
    bool runs;
  };
  const Case cases[] = {{1000, true, true},  {0, true, false},  {0, false, false},
                        {250, false, false}, {250, true, true}, {0xFFFFFFFFu, true, true}};
  int expected_ticks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.interval << (c.enabled ? " enabled" : " disabled"));
    timer.SetInterval(c.interval);
    timer.SetEnabled(c.enabled);
    EXPECT_EQ(timer.Running(), c.runs);
    EXPECT_EQ(timer.RemainingTime() >= 0, c.runs);  // the backend's timer is set
    EXPECT_EQ(timer.Fire(), c.runs);
    if (c.runs) ++expected_ticks;
    EXPECT_EQ(ticks, expected_ticks);
  }
  // The enabled flag is kept while the interval is 0.
  timer.SetInterval(0);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_FALSE(timer.Running());
}

TEST_F(TimerTest, NewIntervalRestartsTheCount) {
  timer.SetInterval(100'000);
  ASSERT_GT(timer.RemainingTime(), 50'000);
  timer.SetInterval(500'000);
  EXPECT_GT(timer.RemainingTime(), 100'000);
  timer.SetInterval(20'000);
  EXPECT_LE(timer.RemainingTime(), 20'000);
  EXPECT_GT(timer.RemainingTime(), 0);
  // The longest interval the class library allows, about 49.7 days, runs in
  // pieces the backend's timer takes.
  timer.SetInterval(0xFFFFFFFFu);
  EXPECT_GT(timer.RemainingTime(), std::int64_t{0xFFFFFFFFu} - 60'000);
  EXPECT_LE(timer.RemainingTime(), std::int64_t{0xFFFFFFFFu});
}

TEST_F(TimerTest, ExpiresThroughTheEventLoopAndStopsWhenDisabled) {
  timer.SetInterval(10);
  ASSERT_TRUE(ProcessUntil([&] { return ticks >= 3; }));
  timer.SetEnabled(false);
  const int stopped_at = ticks;
  // 50 ms of the loop: long enough for five more expiries, had the timer run on.
  EXPECT_FALSE(ProcessUntil([&] { return ticks != stopped_at; }, 50));
  EXPECT_EQ(ticks, stopped_at);
}

TEST_F(TimerTest, ExceptionInTheHandlerIsShownAndTheTimerGoesOn) {
  timer.OnTimer = [this] {
    ++ticks;
    throw std::runtime_error("sensor gone");
  };
  // Delivered directly...
  EXPECT_TRUE(timer.Fire());
  EXPECT_TRUE(timer.Fire());
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"sensor gone", "sensor gone"}));
  EXPECT_TRUE(timer.Running());
  // ...and through the event loop.
  timer.SetInterval(10);
  ASSERT_TRUE(ProcessUntil([&] { return ticks >= 4; }));
  timer.SetEnabled(false);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>(static_cast<std::size_t>(ticks), "sensor gone"));
}

}  // namespace
}  // namespace tarvo::gui
