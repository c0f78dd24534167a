#include "coreclock/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "coreclock/feed.h"
#include "tests/fakes/fake_core_clock.h"

namespace tarvo::coreclock {
namespace {

using testing::FakeCore;
using testing::FakeMachine;
using testing::FakeSource;

// One probe with the default settings: 688,128 cycles of chains.
constexpr double kProbeCycles = 16 * 24'576.0 + 16 * 3'072.0 + 8 * 24'576.0 + 2 * 24'576.0;

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() {
    machine.online = {0, 1, 2, 3};
    machine.affinity = {0, 1, 3};
    core.hz = 1.0e9;  // a probe costs 688 us of processor time
  }

  CoreClockServices Services() {
    CoreClockServices services = core.Services();
    services.unix_time = [this] { return 1'700'000'000.0 + Seconds(); };
    return services;
  }

  double Seconds() const {
    return static_cast<double>(source.last_perf) / static_cast<double>(source.perf_frequency);
  }

  // Lets `seconds` of scripted time pass between samples.
  void Wait(double seconds) {
    source.last_perf += std::llround(seconds * static_cast<double>(source.perf_frequency));
  }

  std::vector<int> Cpus(const std::vector<CoreClockResult>& results) {
    std::vector<int> cpus;
    for (const CoreClockResult& result : results) cpus.push_back(result.cpu);
    return cpus;
  }

  FakeSource source;
  FakeMachine machine;
  FakeCore core{source, machine};
};

struct BudgetCase {
  ProbeRate rate;
  double share;
  double period;
};

class BudgetTest : public SchedulerTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(BudgetTest, OverTimeTheProbesTakeTheRatesShareOfOneCoreAndNoMore) {
  ProbeScheduler scheduler(Services());
  scheduler.SetRate(GetParam().rate);
  const double start = Seconds();
  std::size_t probes = 0;
  for (int sample = 0; sample < 200; ++sample) {
    Wait(GetParam().period);
    probes += scheduler.Sample().size();
  }
  const double elapsed = Seconds() - start;
  const double probe_cost = kProbeCycles / 1.0e9;
  const double allowed = GetParam().share * elapsed;
  // Within one probe and the burst of the share, from above, and from below
  // where the share, not the three CPUs, is what limits the probes.
  EXPECT_LE(machine.processor_seconds, allowed + ScheduleSettings{}.burst_seconds + probe_cost);
  const double every_cpu_every_sample = 200 * 3 * probe_cost;
  if (allowed < every_cpu_every_sample) {
    EXPECT_GE(machine.processor_seconds, allowed - 2 * probe_cost);
  } else {
    EXPECT_GE(probes, 200u * 3u - 2u);  // the first sample probes one: a probe's cost is not known yet
  }
  EXPECT_NEAR(scheduler.SpentSeconds(), machine.processor_seconds, 1e-9);
  EXPECT_EQ(scheduler.ProbeCount(), probes);
}

INSTANTIATE_TEST_SUITE_P(Rates, BudgetTest,
                         ::testing::Values(BudgetCase{ProbeRate::Background, 0.001, 1.0},
                                           BudgetCase{ProbeRate::Background, 0.001, 0.1},
                                           BudgetCase{ProbeRate::Watching, 0.005, 1.0},
                                           BudgetCase{ProbeRate::Watching, 0.005, 0.1}));

TEST_F(SchedulerTest, ALongWaitBringsItsWholeShareTheWatchingRateEveryCpu) {
  ProbeScheduler scheduler(Services());
  scheduler.Sample();
  Wait(15.0);  // a monitor's period: 15 ms of processor time, about 22 probes here
  EXPECT_EQ(Cpus(scheduler.Sample()), (std::vector<int>{0, 1, 3}));

  scheduler.SetRate(ProbeRate::Watching);
  EXPECT_EQ(scheduler.Rate(), ProbeRate::Watching);
  core.hz = 3.0e9;  // 230 us a probe: three fit in 0.5 % of a second
  Wait(1.0);
  scheduler.Sample();
  Wait(1.0);
  EXPECT_EQ(Cpus(scheduler.Sample()), (std::vector<int>{0, 1, 3}));
}

// A system whose thread times move in clock ticks, as Windows' do: a probe
// reads as no time at all or as a whole tick of 15.625 ms.
class TickingMachine : public FakeMachine {
 public:
  double ThreadProcessorSeconds() override { return std::floor(processor_seconds / kTick) * kTick; }
  double ThreadProcessorStepSeconds() override { return kTick; }
  static constexpr double kTick = 0.015625;
};

struct ClockCase {
  const char* name;
  bool ticking;
};

class CoarseClockTest : public ::testing::TestWithParam<ClockCase> {
 protected:
  FakeSource source;
  TickingMachine ticking;
  FakeMachine fine;
};

TEST_P(CoarseClockTest, AtOneSampleASecondNearlyEverySampleGivesEachCpuANewFigureWithinTheShare) {
  FakeMachine& machine = GetParam().ticking ? ticking : fine;
  machine.online = {0, 1};
  machine.affinity = {0, 1};
  FakeCore core{source, machine};
  core.hz = 3.0e9;  // a probe costs 0.23 ms
  ProbeScheduler scheduler(core.Services());
  const auto seconds = [&] {
    return static_cast<double>(source.last_perf) / static_cast<double>(source.perf_frequency);
  };
  const double start = seconds();
  int cpu_samples = 0;
  int fresh = 0;
  for (int sample = 0; sample < 80; ++sample) {
    source.last_perf += std::llround(1.0 * static_cast<double>(source.perf_frequency));
    std::set<int> probed;
    for (const CoreClockResult& result : scheduler.Sample()) {
      if (result.hz) probed.insert(result.cpu);
    }
    cpu_samples += 2;
    fresh += static_cast<int>(probed.size());
  }
  EXPECT_GE(fresh, cpu_samples * 95 / 100) << GetParam().name;
  // And within the background share of one core (the true processor time,
  // the clock's ticks aside), the bucket aside.
  EXPECT_LE(machine.processor_seconds, 0.001 * (seconds() - start) + 2 * TickingMachine::kTick)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Clocks, CoarseClockTest,
                         ::testing::Values(ClockCase{"ticking", true}, ClockCase{"fine", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SchedulerTest, CpusAreTakenInOrderOfNeedAndNoneTwiceInASample) {
  core.hz = 3.0e9;
  // Room for one probe a second, and no burst.
  ScheduleSettings settings;
  settings.background_share = 1.0 * kProbeCycles / 3.0e9;
  settings.burst_seconds = 0;
  ProbeScheduler scheduler(Services(), settings);

  // The CPUs each sample moved the thread to, in order (the last move of a
  // sample puts it back).
  const auto sample = [&] {
    Wait(1.0);
    machine.set_affinity_calls.clear();
    scheduler.Sample();
    std::vector<int> cpus;
    for (const std::vector<int>& call : machine.set_affinity_calls) {
      if (call.size() == 1) cpus.push_back(call.front());
    }
    return cpus;
  };
  // Before a probe's cost is known, one probe: the lowest CPU never probed;
  // then the others never probed, before any CPU is probed a second time.
  EXPECT_EQ(sample(), (std::vector<int>{0}));
  EXPECT_EQ(sample(), (std::vector<int>{1}));
  EXPECT_EQ(sample(), (std::vector<int>{3}));
  // Then the one probed longest ago.
  EXPECT_EQ(sample(), (std::vector<int>{0}));
  // CPU 1 cannot be reached any more: it fails once, and is tried again first.
  machine.refused = {1};
  EXPECT_EQ(sample(), (std::vector<int>{1}));
  EXPECT_EQ(sample(), (std::vector<int>{1}));
  // Failing again, it takes its turn with the others: no CPU starves.
  std::map<int, int> probes;
  for (int i = 0; i < 30; ++i) {
    const std::vector<int> cpus = sample();
    EXPECT_EQ(std::set<int>(cpus.begin(), cpus.end()).size(), cpus.size()) << "no CPU twice in a sample";
    for (const int cpu : cpus) ++probes[cpu];
  }
  for (const int cpu : {0, 1, 3}) {
    EXPECT_GE(probes[cpu], 8) << "cpu " << cpu;
    EXPECT_LE(probes[cpu], 12) << "cpu " << cpu;
  }
}

TEST_F(SchedulerTest, RecordsKeepTheLatestTheLastFigureAndTheProbesByOutcome) {
  core.hz = 3.0e9;
  ProbeScheduler scheduler(Services());
  const std::vector<CoreClockResult> first = scheduler.ProbeAll();
  // Every online CPU, the one outside the process's set reported as such.
  EXPECT_EQ(Cpus(first), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(first[2].status, CpuStatus::NotAllowed);
  for (const CoreClockResult& result : first) ASSERT_TRUE(result.probed_unix_time.has_value());

  machine.refused = {3};
  scheduler.ProbeAll();
  const std::vector<CpuRecord> records = scheduler.Records();
  ASSERT_EQ(records.size(), 4u);
  const CpuRecord& three = records[3];
  EXPECT_EQ(three.cpu, 3);
  ASSERT_TRUE(three.latest && three.last_figure);
  EXPECT_EQ(three.latest->status, CpuStatus::PinFailed);
  EXPECT_NEAR(*three.last_figure->hz / 3.0e9, 1.0, 1e-6);
  EXPECT_LT(*three.last_figure->probed_unix_time, *three.latest->probed_unix_time);
  EXPECT_EQ(three.probes.Of(Outcome::Figure), 1u);
  EXPECT_EQ(three.probes.Of(Outcome::Failed), 1u);
  EXPECT_EQ(three.probes.Total(), 2u);
  EXPECT_EQ(records[2].probes.Of(Outcome::NotAllowed), 2u);
  EXPECT_FALSE(records[2].last_figure.has_value());
  EXPECT_EQ(scheduler.Newest()->cpu, 3);
  // The history has made the deprecated forecast: the prior's at first,
  // narrower once the CPU's figures have a step between them; the figure's
  // uncertainty is the probe's own, and the movement spans the CPU's figures.
  EXPECT_GT(first[0].wander_uncertainty, 0.02);
  const std::vector<CoreClockResult> third = scheduler.ProbeAll();
  EXPECT_LT(third[0].wander_uncertainty, first[0].wander_uncertainty);
  EXPECT_EQ(third[0].uncertainty, third[0].timing.own_uncertainty);
  ASSERT_TRUE(third[0].movement.has_value());
  EXPECT_EQ(third[0].movement->figures, 3);
}

TEST_F(SchedulerTest, EveryResultCanBeTakenOnceInOrder) {
  core.hz = 3.0e9;
  ScheduleSettings settings;
  settings.keep_new_results = true;
  ProbeScheduler scheduler(Services(), settings);
  EXPECT_TRUE(scheduler.TakeNew().empty());
  scheduler.ProbeAll();
  scheduler.ProbeAll();
  const std::vector<CoreClockResult> taken = scheduler.TakeNew();
  EXPECT_EQ(Cpus(taken), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_TRUE(scheduler.TakeNew().empty());
}

TEST_F(SchedulerTest, WithoutAReaderOfNewResultsNoneIsKept) {
  // The monitor and a one-off measurement read the records, never TakeNew.
  core.hz = 3.0e9;
  ProbeScheduler scheduler(Services());
  for (int i = 0; i < 5; ++i) scheduler.ProbeAll();
  EXPECT_TRUE(scheduler.TakeNew().empty());
  EXPECT_EQ(scheduler.ProbeCount(), 20U);
  EXPECT_EQ(scheduler.Records()[0].probes.Total(), 5U);
}

TEST_F(SchedulerTest, ResultsNobodyTakesAreBoundedTheOldestDropped) {
  core.hz = 3.0e9;
  machine.online = {0};
  machine.affinity = {0};
  ScheduleSettings settings;
  settings.keep_new_results = true;
  settings.probe.long_windows = 2;
  settings.probe.short_windows = 2;
  settings.probe.addition_windows = 1;
  ProbeScheduler scheduler(Services(), settings);
  for (std::size_t i = 0; i < ProbeScheduler::kKeptResults + 5; ++i) scheduler.ProbeAll();
  const std::vector<CoreClockResult> taken = scheduler.TakeNew();
  ASSERT_EQ(taken.size(), ProbeScheduler::kKeptResults);
  EXPECT_EQ(taken.back().probed_unix_time, scheduler.Newest()->probed_unix_time);
}

TEST_F(SchedulerTest, AThreadOfItsOwnPaysForWakingFromItsBudget) {
  core.hz = 3.0e9;
  ScheduleSettings own;
  own.thread_of_its_own = true;
  ProbeScheduler scheduler(Services(), own);
  Wait(1.0);
  scheduler.Sample();
  machine.processor_seconds += 0.004;  // waking and the rest between samples
  Wait(1.0);
  scheduler.Sample();
  // The second sample's cost holds the 4 ms as well as its probes.
  EXPECT_GT(scheduler.SpentSeconds(), 0.004);
  EXPECT_NEAR(scheduler.SpentSeconds(), machine.processor_seconds, 1e-9);
}

// --- Feeds ----------------------------------------------------------------------

TEST_F(SchedulerTest, AnInlineFeedProbesAtEachRequest) {
  core.hz = 3.0e9;
  const std::unique_ptr<CoreClockFeed> feed = MakeInlineFeed(Services());
  EXPECT_TRUE(feed->TakeNew().empty());
  Wait(1.0);
  feed->Request();
  // One probe until a probe's cost is known, then as many as the budget holds.
  const std::vector<CoreClockResult> first = feed->TakeNew();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.front().status, CpuStatus::Probed);
  EXPECT_TRUE(feed->TakeNew().empty());
  feed->SetRate(ProbeRate::Watching);
  Wait(1.0);
  feed->Request();
  EXPECT_EQ(feed->TakeNew().size(), 3u);
}

// A core whose chains wait, on the probing thread, until the test lets them go.
class HeldCore : public ChainRunner {
 public:
  void Run(Chain /*chain*/, std::uint64_t /*blocks*/) override {
    std::unique_lock lock(mutex_);
    started_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void WaitUntilStarted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
};

TEST(BackgroundFeedTest, DestroyingTheFeedWhileAProbeRunsWaitsForTheProbeAndEndsCleanly) {
  HeldCore held;
  CoreClockServices services;
  services.chains = &held;
  auto feed = MakeBackgroundFeed(services);
  feed->Request();
  held.WaitUntilStarted();
  // A second request while the probe runs is ignored, not queued.
  feed->Request();

  std::atomic<bool> destroyed = false;
  std::thread destroyer([&] {
    feed.reset();
    destroyed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed);  // the probe still holds the thread
  held.Release();
  destroyer.join();
  EXPECT_TRUE(destroyed);
}

TEST(BackgroundFeedTest, ProbesTheRealMachineOnAnotherThreadAndReturnsAtOnce) {
  const std::unique_ptr<CoreClockFeed> feed = MakeBackgroundFeed();
  feed->Request();
  // The first figure arrives within a few probes' time; the caller never waits for it.
  std::vector<CoreClockResult> taken;
  for (int tries = 0; tries < 5000 && taken.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    taken = feed->TakeNew();
  }
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.front().status, CpuStatus::Probed);
  EXPECT_GT(taken.front().multiplication.hz, 0);
}

}  // namespace
}  // namespace tarvo::coreclock
