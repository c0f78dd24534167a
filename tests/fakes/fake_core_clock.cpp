/*
 * Plays the machine and the core for the clock probe without real waiting. The affinity set on the
 * machine decides which scripted clock FakeCore::Run uses. Run turns blocks into cycles and cycles
 * into seconds, then moves on the source's counter, the thread's processor time and the hardware
 * cycles, which the probe reads back through Services.
 */
#include "tests/fakes/fake_core_clock.h"

#include <cmath>

namespace tarvo::testing {

namespace {

// Holds a reference to the machine's count, so each Read sees the runs made since opening. The
// machine must outlive the counter.
class FakeCycleCounter : public coreclock::HardwareCycleCounter {
 public:
  explicit FakeCycleCounter(const std::uint64_t& cycles) : cycles_(cycles) {}
  std::optional<std::uint64_t> Read() override { return cycles_; }

 private:
  const std::uint64_t& cycles_;
};

}  // namespace

bool FakeMachine::SetAffinity(const std::vector<int>& cpus) {
  set_affinity_calls.push_back(cpus);
  // A refused call is still recorded but leaves the affinity as it was. Only a request for a
  // single CPU can be refused.
  if (cpus.size() == 1 && refused.count(cpus.front()) != 0) return false;
  affinity = cpus;
  return true;
}

std::optional<double> FakeMachine::KernelCurrentHz(int cpu) {
  const auto it = kernel_hz.find(cpu);
  if (it == kernel_hz.end()) return std::nullopt;
  return it->second;
}

std::unique_ptr<coreclock::HardwareCycleCounter> FakeMachine::OpenCycleCounter(std::string& why) {
  if (!offer_counter) {
    why = refusal;
    return nullptr;
  }
  ++counters_opened;
  return std::make_unique<FakeCycleCounter>(hardware_cycles);
}

FakeCore::FakeCore(FakeSource& source, FakeMachine& machine) : source_(source), machine_(machine) {
  source_.perf_frequency = 1'000'000'000'000;  // picoseconds: rounding far below the tests' tolerance
  source_.perf_step = 0;                       // only the chains move the clock on
}

void FakeCore::Run(coreclock::Chain chain, std::uint64_t blocks) {
  const std::size_t number = runs.size();
  runs.emplace_back(chain, blocks);
  const auto it = cpu_hz.find(machine_.CurrentCpu());
  // The later clock takes precedence over the per-CPU ones. With several CPUs allowed, CurrentCpu
  // is -1 and the general `hz` normally applies.
  const double clock = number >= change_at_run ? hz_later : it == cpu_hz.end() ? hz : it->second;
  double cycles = static_cast<double>(blocks * coreclock::kChainBlockLength);
  double taken = cycles;
  if (chain == coreclock::Chain::Multiplication) {
    double scale = 1.0;
    if (!multiplication_scale.empty()) {
      scale = multiplication_scale.front();
      multiplication_scale.pop_front();
    }
    cycles *= multiplication_cycles * scale;
    taken = cycles;
  } else {
    // Only the time is stretched here; the hardware counter still gets the unscaled cycles,
    // whereas a multiplication's scale changes both.
    taken = cycles * addition_scale;
  }
  double seconds = taken / clock + fixed_seconds;
  // Must come before the delay is added, so that processor time leaves the delay out.
  machine_.processor_seconds += seconds;
  if (switched_out_runs.count(number) != 0 && machine_.switches) ++*machine_.switches;
  if (!delays.empty()) {
    seconds += delays.front();
    delays.pop_front();
  }
  // At picosecond ticks, 3000 cycles at 3 GHz take 1 µs and move the counter on by 1,000,000.
  source_.last_perf += std::llround(seconds * clock_speed * static_cast<double>(source_.perf_frequency));
  machine_.hardware_cycles += static_cast<std::uint64_t>(std::llround(cycles * hardware_scale));
}

coreclock::CoreClockServices FakeCore::Services() {
  // Made once and kept by the core, so later calls hand out the same timebase.
  if (!timebase_) timebase_ = std::make_unique<coreclock::ClockTimebase>(source_);
  coreclock::CoreClockServices services;
  services.timebase = timebase_.get();
  services.source = &source_;
  services.machine = &machine_;
  services.chains = this;
  return services;
}

}  // namespace tarvo::testing
