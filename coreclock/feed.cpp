#include "coreclock/feed.h"

namespace tarvo::coreclock {

namespace {

class SamplerFeed : public CoreClockFeed {
 public:
  SamplerFeed(CoreClockServices services, SamplerSettings settings) : sampler_(services, settings) {}

  void Request() override { sampler_.Sample(); }
  std::optional<CoreClockResult> Newest() const override { return sampler_.Newest(); }
  std::vector<CoreClockResult> Latest() const override { return sampler_.Latest(); }
  bool HardwareCounterAvailable() const override { return sampler_.HardwareCounterAvailable(); }
  std::vector<CoreClockResult> TakeNew() override { return sampler_.TakeNew(); }
  void SetRate(ProbeRate /*rate*/) override {}

 protected:
  CoreClockSampler sampler_;
};

class BackgroundFeed final : public SamplerFeed {
 public:
  using SamplerFeed::SamplerFeed;

  void Request() override {
    runner_.Post([this] { sampler_.Sample(); });
  }

 private:
  // A member of the derived class, so its thread ends before the sampler goes.
  BackgroundRunner runner_;
};

}  // namespace

std::unique_ptr<CoreClockFeed> MakeBackgroundFeed(CoreClockServices services, SamplerSettings settings) {
  return std::make_unique<BackgroundFeed>(services, settings);
}

std::unique_ptr<CoreClockFeed> MakeInlineFeed(CoreClockServices services, SamplerSettings settings) {
  return std::make_unique<SamplerFeed>(services, settings);
}

}  // namespace tarvo::coreclock
