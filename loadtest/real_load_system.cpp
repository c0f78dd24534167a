/*
 * Binds the load test to the running machine by forwarding to coreclock, the load kernels and the
 * system clock. One shared system serves all callers, while each prober it makes owns a probe. A
 * load runs in short chunks so that a deadline or a stop is noticed soon.
 */
#include <chrono>

#include "coreclock/machine.h"
#include "coreclock/probe.h"
#include "loadtest/kernels.h"
#include "loadtest/load_test.h"
#include "platform/os/clock.h"

namespace tarvo::loadtest {

namespace {

// Turns of a load between two looks at the clock and the stop flag: some
// tens of microseconds.
constexpr std::uint64_t kTurnsPerChunk = 4096;

class RealProber final : public CpuProber {
 public:
  coreclock::CoreClockResult Here(int cpu) override { return probe_.ProbeHere(cpu); }
  coreclock::CoreClockResult Cpu(int cpu) override { return probe_.ProbeCpu(cpu); }

 private:
  coreclock::CoreClockProbe probe_;
};

class RealSystem final : public LoadSystem {
 public:
  std::vector<int> OnlineCpus() override { return coreclock::RealMachine().OnlineCpus(); }
  std::vector<int> AllowedCpus() override { return coreclock::RealMachine().GetAffinity(); }
  LoadKindSupport Kinds() override { return DetectLoadKinds(); }
  bool Pin(int cpu) override { return coreclock::RealMachine().SetAffinity({cpu}); }
  // Stop and deadline are tested before each chunk, so a load called too late does no turns, and
  // the last chunk may end a little past until.
  void Load(LoadKind kind, double until, const std::atomic<bool>& stop) override {
    std::uint64_t sink = 0;
    while (!stop.load(std::memory_order_relaxed) && Steady() < until) sink += RunLoad(kind, kTurnsPerChunk);
    // Results are summed locally and added once, which gives the work a visible use without
    // threads contending for the atomic at every chunk.
    sink_.fetch_add(sink, std::memory_order_relaxed);
  }
  std::unique_ptr<CpuProber> MakeProber() override { return std::make_unique<RealProber>(); }
  double Steady() override { return os::SystemClock().Steady(); }
  double UnixTime() override { return os::SystemClock().UnixTime(); }

 private:
  std::atomic<std::uint64_t> sink_{0};
};

}  // namespace

LoadSystem& RealLoadSystem() {
  static RealSystem system;
  return system;
}

}  // namespace tarvo::loadtest
