// The toolkit's timer on each backend: its count restarts with a new
// interval, it takes the longest piece the rules ask for, it stops, and its
// expiries come through the event loop. (The timer's rules, on a scripted
// clock: tests/platform/gui/rules.)
#include <gtest/gtest.h>

#include <cstdint>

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

TEST_F(TimerTest, NewIntervalRestartsTheCountAndDisablingStopsIt) {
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
  timer.SetEnabled(false);
  EXPECT_EQ(timer.RemainingTime(), -1);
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

}  // namespace
}  // namespace tarvo::gui
