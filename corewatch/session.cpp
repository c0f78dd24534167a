/*
 * Joins a probing feed to a history of its results and sets the feed's rate from what all watchers
 * want. Sample requests new probes and collects what is already finished, so results from a feed
 * on another thread may arrive only with a later call.
 */
#include "corewatch/session.h"

#include <utility>

#include "platform/os/clock.h"

namespace tarvo::corewatch {

namespace {

double SystemUnixTime() { return os::SystemClock().UnixTime(); }

}  // namespace

CoreClockSession::CoreClockSession(CoreClockSessionServices services)
    : services_(std::move(services)),
      history_(services_.unix_time ? services_.unix_time() : SystemUnixTime()) {}

double CoreClockSession::UnixTimeNow() const {
  return services_.unix_time ? services_.unix_time() : SystemUnixTime();
}

coreclock::CoreClockFeed& CoreClockSession::Feed() {
  if (!services_.feed) {
    coreclock::ScheduleSettings settings;
    // Halves the default share of 0.001 to 0.0005; the watching share stays as it is.
    settings.background_share /= 2;
    services_.feed = coreclock::MakeBackgroundFeed({}, settings);
  }
  return *services_.feed;
}

void CoreClockSession::Want(Watcher who, coreclock::ProbeRate rate) {
  wanted_[who] = rate;
  Feed().SetRate(Rate());
}

coreclock::ProbeRate CoreClockSession::Rate() const {
  for (const auto& [who, rate] : wanted_) {
    // One watcher at the watching rate is enough to decide for all.
    if (rate == coreclock::ProbeRate::Watching) return rate;
  }
  return coreclock::ProbeRate::Background;
}

void CoreClockSession::Sample() {
  Feed().Request();
  Collect();
}

void CoreClockSession::Collect() {
  // Tests the pointer instead of calling Feed, which would create a feed merely to collect from
  // it.
  if (!services_.feed) return;
  for (const coreclock::CoreClockResult& result : services_.feed->TakeNew()) history_.Add(result);
}

void CoreClockSession::AddCounterRate(double hz) { history_.AddCounterRate(UnixTimeNow(), hz); }

}  // namespace tarvo::corewatch
