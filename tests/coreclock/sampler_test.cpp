#include "coreclock/sampler.h"

#include "coreclock/feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "tests/fakes/fake_core_clock.h"

namespace tarvo::coreclock {
namespace {

using testing::FakeCore;
using testing::FakeMachine;
using testing::FakeSource;

class SamplerTest : public ::testing::Test {
 protected:
  SamplerTest() {
    machine.online = {0, 1, 2, 3};
    machine.affinity = {0, 1, 3};
    core.cpu_hz = {{0, 3.0e9}, {1, 2.0e9}, {3, 1.0e9}};
  }

  // Lets `seconds` of scripted time pass between samples.
  void Wait(double seconds) {
    source.last_perf += std::llround(seconds * static_cast<double>(source.perf_frequency));
  }

  FakeSource source;
  FakeMachine machine;
  FakeCore core{source, machine};
};

TEST_F(SamplerTest, OneCpuPerSampleInTurnEachKeepingItsLatestFigure) {
  CoreClockSampler sampler(core.Services());
  std::vector<int> probed;
  for (int sample = 0; sample < 5; ++sample) {
    Wait(1.0);
    const std::optional<CoreClockResult> result = sampler.Sample();
    ASSERT_TRUE(result.has_value()) << "sample " << sample;
    probed.push_back(result->cpu);
    EXPECT_EQ(sampler.Newest()->cpu, result->cpu);
  }
  EXPECT_EQ(probed, (std::vector<int>{0, 1, 3, 0, 1}));

  const std::vector<CoreClockResult> latest = sampler.Latest();
  ASSERT_EQ(latest.size(), 3u);
  EXPECT_EQ(latest[0].cpu, 0);
  EXPECT_EQ(latest[1].cpu, 1);
  EXPECT_EQ(latest[2].cpu, 3);
  EXPECT_NEAR(*latest[2].hz / 1.0e9, 1.0, 1e-6);
  // The thread is back on its own CPUs after every probe.
  EXPECT_EQ(machine.affinity, (std::vector<int>{0, 1, 3}));
}

struct BudgetCase {
  double period;  // seconds between samples
  int samples;
  int min_probes;  // at least this many samples probe
  bool every_sample;
};

class SamplerBudgetTest : public SamplerTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(SamplerBudgetTest, ProbingStaysWithinHalfAPercentOfOneCore) {
  SamplerSettings settings;
  CoreClockSampler sampler(core.Services(), settings);
  int probes = 0;
  for (int sample = 0; sample < GetParam().samples; ++sample) {
    Wait(GetParam().period);
    if (sampler.Sample()) ++probes;
  }
  EXPECT_GE(probes, GetParam().min_probes);
  if (GetParam().every_sample) {
    EXPECT_EQ(probes, GetParam().samples);
  }
  // Never more than the budget over the time so far, plus the burst allowed at
  // the start, plus the one probe that may run the bucket into debt.
  const double one_probe = sampler.Newest()->probe_seconds;
  EXPECT_LE(sampler.SpentSeconds(),
            settings.budget * sampler.ElapsedSeconds() + settings.burst_seconds + 2 * one_probe);
  // The time since the first sample: the waits between samples and the probes.
  const double waits = GetParam().period * (GetParam().samples - 1);
  EXPECT_GE(sampler.ElapsedSeconds(), waits - 1e-6);
  EXPECT_LE(sampler.ElapsedSeconds(), waits + sampler.SpentSeconds() + 1e-6);
}

// A probe at these clocks takes 1.8 ms (0 CPU) to 5.3 ms (CPU 3 at 1 GHz).
INSTANTIATE_TEST_SUITE_P(Periods, SamplerBudgetTest,
                         ::testing::Values(BudgetCase{1.0, 60, 60, true},
                                           // Ten samples a second: about one in every seven probes.
                                           BudgetCase{0.1, 600, 60, false},
                                           // A slow period probes every time as well.
                                           BudgetCase{10.0, 12, 12, true}));

TEST_F(SamplerTest, NothingIsProbedWithoutAHighResolutionClockOrAnyCpu) {
  machine.affinity = {};
  CoreClockSampler no_cpus(core.Services());
  Wait(1.0);
  EXPECT_FALSE(no_cpus.Sample().has_value());
  EXPECT_TRUE(core.runs.empty());

  machine.affinity = {0};
  source.has_perf_counter = false;
  CoreClockSampler no_clock(core.Services());
  EXPECT_FALSE(no_clock.Sample().has_value());
  EXPECT_TRUE(core.runs.empty());
  EXPECT_FALSE(no_clock.Newest().has_value());
}

TEST(BackgroundRunnerTest, RunsOneWorkAtATimeOnItsOwnThread) {
  BackgroundRunner runner;
  std::promise<std::thread::id> ran_on;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(runner.Post([&] {
    ran_on.set_value(std::this_thread::get_id());
    released.wait();
  }));
  EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  // While the first work runs, more is refused rather than queued.
  EXPECT_FALSE(runner.Post([] {}));
  release.set_value();

  // Once it has ended, the next is taken.
  std::promise<void> second;
  std::future<void> second_done = second.get_future();
  for (int tries = 0; tries < 1000 && !runner.Post([&] { second.set_value(); }); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(second_done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(SamplerTest, AnInlineFeedProbesOneCpuPerRequest) {
  const std::unique_ptr<CoreClockFeed> feed = MakeInlineFeed(core.Services());
  EXPECT_FALSE(feed->Newest().has_value());
  Wait(1.0);
  feed->Request();
  ASSERT_TRUE(feed->Newest().has_value());
  EXPECT_EQ(feed->Newest()->cpu, 0);
  Wait(1.0);
  feed->Request();
  EXPECT_EQ(feed->Newest()->cpu, 1);
  EXPECT_EQ(feed->Latest().size(), 2u);
  EXPECT_FALSE(feed->HardwareCounterAvailable());
}

TEST(BackgroundFeedTest, ProbesTheRealMachineOnAnotherThreadAndReturnsAtOnce) {
  const std::unique_ptr<CoreClockFeed> feed = MakeBackgroundFeed();
  feed->Request();
  // The first figure arrives within a few probes' time; the caller never waits for it.
  for (int tries = 0; tries < 5000 && !feed->Newest(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(feed->Newest().has_value());
  EXPECT_EQ(feed->Newest()->status, CpuStatus::Measured);
  EXPECT_GT(feed->Newest()->addition.hz, 0);
}

}  // namespace
}  // namespace tarvo::coreclock
