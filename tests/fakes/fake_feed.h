// A core-clock feed that records what the program asks of it: every rate it
// is set to and every request. It hands both on to the feed it wraps, if it
// wraps one; otherwise each request "probes" the next batch of results a test
// queued, which the following TakeNew hands out.
#pragma once

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "coreclock/feed.h"

namespace tarvo::testing {

class FakeFeed final : public coreclock::CoreClockFeed {
 public:
  explicit FakeFeed(std::shared_ptr<coreclock::CoreClockFeed> inner = nullptr) : inner_(std::move(inner)) {}

  // Every rate asked for, in order.
  std::vector<coreclock::ProbeRate> rates;
  int requests = 0;
  // Without a wrapped feed: the results of the requests to come, a batch each.
  std::deque<std::vector<coreclock::CoreClockResult>> batches;

  // The rate in force: the last one asked for (a feed starts in the background).
  coreclock::ProbeRate Rate() const {
    return rates.empty() ? coreclock::ProbeRate::Background : rates.back();
  }

  void Request() override {
    ++requests;
    if (inner_) {
      inner_->Request();
      return;
    }
    if (batches.empty()) return;
    for (const coreclock::CoreClockResult& result : batches.front()) taken_.push_back(result);
    batches.pop_front();
  }
  std::vector<coreclock::CoreClockResult> TakeNew() override {
    if (inner_) return inner_->TakeNew();
    return std::exchange(taken_, {});
  }
  void SetRate(coreclock::ProbeRate rate) override {
    rates.push_back(rate);
    if (inner_) inner_->SetRate(rate);
  }

 private:
  std::shared_ptr<coreclock::CoreClockFeed> inner_;
  std::vector<coreclock::CoreClockResult> taken_;
};

}  // namespace tarvo::testing
