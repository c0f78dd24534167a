// The timer's own rules, on the recording backend's scripted clock: an
// unsigned interval, 0 does not run, a new interval restarts the count, long
// intervals run in pieces the toolkit's timer takes, and every expiry runs
// guarded.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/native.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using testing::Of;
using testing::TheBackend;

class TimerRulesTest : public testing::RulesTest {
 protected:
  TimerRulesTest() {
    timer.OnTimer = [this] { ticks.push_back(TheBackend().Now()); };
  }
  // The periods the toolkit's timer was started with, in order.
  std::vector<std::string> Starts() const {
    std::vector<std::string> starts;
    for (const auto& call : Of(timer).Calls()) {
      if (call.function == "Start") starts.push_back(call.arguments.at(0));
    }
    return starts;
  }

  Timer timer;
  std::vector<std::int64_t> ticks;  // when OnTimer ran, on the scripted clock
};

TEST_F(TimerRulesTest, RunsOnlyWhenEnabledWithAnIntervalAboveZero) {
  // A new timer is enabled with one second, as the class library makes it.
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_TRUE(Of(timer).Running());

  struct Case {
    std::uint32_t interval;
    bool enabled;
    bool runs;
  };
  const Case cases[] = {{1000, true, true},  {0, true, false},  {0, false, false},
                        {250, false, false}, {250, true, true}, {0xFFFFFFFFu, true, true}};
  std::size_t expected_ticks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.interval << (c.enabled ? " enabled" : " disabled"));
    timer.SetInterval(c.interval);
    timer.SetEnabled(c.enabled);
    EXPECT_EQ(timer.Running(), c.runs);
    EXPECT_EQ(Of(timer).Running(), c.runs);  // the toolkit's timer runs with it
    EXPECT_EQ(timer.RemainingTime() >= 0, c.runs);
    EXPECT_EQ(timer.Fire(), c.runs);
    if (c.runs) ++expected_ticks;
    EXPECT_EQ(ticks.size(), expected_ticks);
  }
  // The enabled flag is kept while the interval is 0, and no toolkit timer of
  // 0 ms was ever asked for (the backend would have thrown).
  timer.SetInterval(0);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_FALSE(timer.Running());
  TheBackend().Advance(10'000);
  EXPECT_EQ(ticks.size(), expected_ticks);
}

TEST_F(TimerRulesTest, ExpiresEveryIntervalUntilDisabled) {
  timer.SetInterval(250);
  TheBackend().Advance(1000);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{250, 500, 750, 1000}));
  timer.SetEnabled(false);
  TheBackend().Advance(1000);
  EXPECT_EQ(ticks.size(), 4u);
  EXPECT_EQ(timer.RemainingTime(), -1);
  // Enabled again, it counts a whole interval from then.
  timer.SetEnabled(true);
  TheBackend().Advance(300);
  EXPECT_EQ(ticks.back(), 2250);

  // A handler that stops its own timer: no tick after it.
  timer.OnTimer = [this] {
    ticks.push_back(TheBackend().Now());
    timer.SetEnabled(false);
  };
  TheBackend().Advance(2000);
  EXPECT_EQ(ticks.back(), 2500);
  EXPECT_EQ(ticks.size(), 6u);
}

TEST_F(TimerRulesTest, NewIntervalRestartsTheCount) {
  timer.SetInterval(100'000);
  TheBackend().Advance(60'000);
  EXPECT_EQ(timer.RemainingTime(), 40'000);
  timer.SetInterval(500'000);  // at 60 s: the next expiry is 500 s from now
  EXPECT_EQ(timer.RemainingTime(), 500'000);
  timer.SetInterval(500'000);  // the same interval again changes nothing
  TheBackend().Advance(100'000);
  EXPECT_EQ(timer.RemainingTime(), 400'000);
  timer.SetInterval(20'000);
  TheBackend().Advance(20'000);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{180'000}));
  EXPECT_EQ(Starts(), (std::vector<std::string>{"1000", "100000", "500000", "20000"}));

  // Within a handler too: the new interval counts from the expiry.
  timer.OnTimer = [this] {
    ticks.push_back(TheBackend().Now());
    timer.SetInterval(timer.Interval() == 20'000 ? 5'000 : 20'000);
  };
  TheBackend().Advance(30'000);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{180'000, 200'000, 205'000}));
}

TEST_F(TimerRulesTest, LongIntervalsRunInPiecesTheToolkitTakes) {
  // The longest interval the class library allows, about 49.7 days.
  timer.SetInterval(0xFFFFFFFFu);
  EXPECT_EQ(timer.RemainingTime(), std::int64_t{0xFFFFFFFFu});
  TheBackend().Advance(kLongestTimerPiece);
  EXPECT_TRUE(ticks.empty());  // a piece ended, not the interval
  EXPECT_EQ(timer.RemainingTime(), std::int64_t{0xFFFFFFFFu} - kLongestTimerPiece);
  TheBackend().Advance(std::int64_t{0xFFFFFFFFu} - kLongestTimerPiece - 1);
  EXPECT_TRUE(ticks.empty());
  TheBackend().Advance(1);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{0xFFFFFFFFu}));
  // The next interval begins at once, in pieces again.
  EXPECT_EQ(timer.RemainingTime(), std::int64_t{0xFFFFFFFFu});
  const std::string piece = std::to_string(kLongestTimerPiece);
  EXPECT_EQ(Starts(), (std::vector<std::string>{"1000", piece, piece, piece, piece, "294967295", piece}));

  // The longest piece itself, and one millisecond more.
  struct Case {
    std::uint32_t interval;
    std::vector<std::string> starts;
  };
  const Case cases[] = {{kLongestTimerPiece, {piece}}, {kLongestTimerPiece + 1, {piece, "1", piece}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    Timer other;
    other.SetInterval(c.interval);
    int expired = 0;
    other.OnTimer = [&] { ++expired; };
    TheBackend().Advance(c.interval);
    EXPECT_EQ(expired, 1);
    std::vector<std::string> starts;
    for (const auto& call : Of(other).Calls()) {
      if (call.function == "Start") starts.push_back(call.arguments.at(0));
    }
    starts.erase(starts.begin());  // the new timer's second
    EXPECT_EQ(starts, c.starts);
  }
}

TEST_F(TimerRulesTest, ExceptionInTheHandlerIsShownAndTheTimerGoesOn) {
  timer.OnTimer = [this] {
    ticks.push_back(TheBackend().Now());
    throw std::runtime_error("sensor gone");
  };
  // Delivered directly...
  EXPECT_TRUE(timer.Fire());
  EXPECT_TRUE(timer.Fire());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"sensor gone", "sensor gone"}));
  // ...and by the toolkit's timer.
  timer.SetInterval(10);
  TheBackend().Advance(30);
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(ticks.size(), 5u);
  EXPECT_EQ(Messages(), std::vector<std::string>(5, "sensor gone"));
}

TEST_F(TimerRulesTest, ATimerThatGoesStopsItsToolkitTimer) {
  auto brief = std::make_unique<Timer>();
  int ticked = 0;
  brief->OnTimer = [&] { ++ticked; };
  brief->SetInterval(10);
  brief.reset();
  timer.SetEnabled(false);
  EXPECT_FALSE(TheBackend().NextExpiry().has_value());
  TheBackend().Advance(100);
  EXPECT_EQ(ticked, 0);
}

}  // namespace
}  // namespace tarvo::gui
