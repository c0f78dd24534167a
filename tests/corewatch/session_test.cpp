// The window program's core clock without a window: who wants which probing
// rate, and what reaches the history.
#include "corewatch/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "tests/fakes/core_clock_results.h"
#include "tests/fakes/fake_feed.h"

namespace tarvo::corewatch {
namespace {

using coreclock::ProbeRate;
using testing::FakeFeed;
using testing::MeasuredResult;

// Whole seconds, so adding a few more stays exact in a double and the tests can compare times with
// EXPECT_EQ.
constexpr double kStart = 1714564800.0;

// The members' order matters: the session is built last, from the feed and a clock that reads
// `now`, so both must already be initialized. The feed is shared, which lets a test script its
// results and inspect the calls it received, and assigning `now` moves the session's time.
class SessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeFeed> feed = std::make_shared<FakeFeed>();
  double now = kStart;
  CoreClockSession session{{feed, [this] { return now; }}};
};

// The wants are applied in order; `rate` is what must hold after the last of them.
struct WantCase {
  const char* name;
  std::vector<std::pair<Watcher, ProbeRate>> wants;
  ProbeRate rate;
};

class SessionRateTest : public SessionTest, public ::testing::WithParamInterface<WantCase> {};

TEST_P(SessionRateTest, TheFeedWatchesWhileAnybodyWantsItElseRunsInTheBackground) {
  for (const auto& [who, rate] : GetParam().wants) session.Want(who, rate);
  EXPECT_EQ(session.Rate(), GetParam().rate);
  // The feed is told each time, and runs at the session's rate.
  EXPECT_EQ(feed->rates.size(), GetParam().wants.size());
  EXPECT_EQ(feed->Rate(), GetParam().rate);
}

// A watcher's later want replaces its own earlier one and leaves the others' alone. In the last
// case the window drops back to Background, but the label's Watching still stands and decides the
// rate.
INSTANTIATE_TEST_SUITE_P(
    Wants, SessionRateTest,
    ::testing::Values(
        WantCase{"WindowOpen", {{Watcher::CoreClockWindow, ProbeRate::Watching}}, ProbeRate::Watching},
        WantCase{"WindowClosedAgain",
                 {{Watcher::CoreClockWindow, ProbeRate::Watching},
                  {Watcher::CoreClockWindow, ProbeRate::Background}},
                 ProbeRate::Background},
        WantCase{"LabelInTheBackgroundWindowOpen",
                 {{Watcher::Label, ProbeRate::Background}, {Watcher::CoreClockWindow, ProbeRate::Watching}},
                 ProbeRate::Watching},
        WantCase{"OneWatcherLeavesAnotherStillWatches",
                 {{Watcher::Label, ProbeRate::Watching},
                  {Watcher::CoreClockWindow, ProbeRate::Watching},
                  {Watcher::CoreClockWindow, ProbeRate::Background}},
                 ProbeRate::Watching}),
    [](const ::testing::TestParamInfo<WantCase>& param_info) { return param_info.param.name; });

TEST_F(SessionTest, NobodyWantingAnythingIsTheBackground) {
  EXPECT_EQ(session.Rate(), ProbeRate::Background);
}

TEST_F(SessionTest, ASampleAsksTheFeedAndTakesWhatItFinishedIntoTheHistory) {
  // The first sample brings in two results and the second brings one, so the history holds 2,
  // still 2 after the bare Collect, then 3.
  feed->batches = {{MeasuredResult(0, kStart + 1, 3.0e9), MeasuredResult(1, kStart + 1, 3.2e9)},
                   {MeasuredResult(0, kStart + 2, 3.1e9)}};
  session.Sample();
  EXPECT_EQ(feed->requests, 1);
  EXPECT_EQ(session.History().Cpus(), (std::vector<int>{0, 1}));
  EXPECT_EQ(session.History().ProbesKept(), 2u);
  // Collecting asks for nothing; what the feed finished since comes in once.
  session.Collect();
  EXPECT_EQ(feed->requests, 1);
  EXPECT_EQ(session.History().ProbesKept(), 2u);
  session.Sample();
  EXPECT_EQ(session.History().ProbesKept(), 3u);
  // CPU 0 has a result in both batches, so its latest must be the second, 3.1e9. The assertion
  // stops the test before a null pointer is read.
  ASSERT_NE(session.History().Latest(0), nullptr);
  EXPECT_EQ(session.History().Latest(0)->hz, 3.1e9);
}

TEST_F(SessionTest, TheHistoryStartsWhenTheSessionIsMadeAndCounterRatesAreStampedWithItsClock) {
  EXPECT_EQ(session.History().StartUnixTime(), kStart);
  // The clock moves only after the session was built, so the start stays at kStart while the new
  // point gets kStart + 5, which is 5.0 seconds into the history.
  now = kStart + 5;
  session.AddCounterRate(2.096e9);
  const TrailPoint* point = session.History().CounterTrail().Newest();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->unix_time, kStart + 5);
  EXPECT_EQ(session.History().SecondsOf(point->unix_time), 5.0);
}

}  // namespace
}  // namespace tarvo::corewatch
