#include "coreclock/probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "coreclock/estimator.h"
#include "cpuid/cpuid.h"
#include "platform/os/clock.h"

namespace tarvo::coreclock {

namespace {

// Puts the calling thread's affinity back when it goes out of scope.
class AffinityGuard {
 public:
  AffinityGuard(Machine& machine, std::vector<int> original)
      : machine_(machine), original_(std::move(original)) {}
  ~AffinityGuard() {
    if (!original_.empty()) machine_.SetAffinity(original_);
  }
  AffinityGuard(const AffinityGuard&) = delete;
  AffinityGuard& operator=(const AffinityGuard&) = delete;

 private:
  Machine& machine_;
  std::vector<int> original_;
};

// Picks the figure and its method, the cross-check and the probe's own
// uncertainty from the estimates.
void Decide(CoreClockResult& result, const WindowsEstimate& chains, double hardware_hz) {
  result.multiplication =
      ChainFigure{chains.valid ? chains.hz : 0, chains.multiplication_spread, chains.multiplication_windows};
  result.addition = ChainFigure{chains.addition_hz, chains.addition_spread, chains.addition_windows};
  result.spread = chains.multiplication_spread;
  const bool both = chains.valid && chains.addition_hz > 0;
  result.chain_ratio = both ? chains.hz / chains.addition_hz : 0;

  // The multiplication chain's own error holds half the clock's change during
  // the probe (the long halves' difference): the additions ran between the
  // halves, so a change moves the chains apart by at most that much, and the
  // check needs no more of it.
  const double own = chains.relative_deviation;
  const double chain_deviation =
      std::sqrt(own * own + chains.addition_relative_deviation * chains.addition_relative_deviation +
                kCheckFloor * kCheckFloor);
  // Ratios are compared in log terms, so that a chain twice as slow and one
  // twice as fast lie equally far from agreement.
  const double log_ratio = both ? std::log(result.chain_ratio) : 0.0;
  result.check_sigmas = both ? log_ratio / chain_deviation : 0.0;
  // The addition chain can be slowed by a neighbour, never sped up: running
  // faster than the multiplications allow, it says their count of cycles is
  // off; running slower than any neighbour explains, too.
  const bool addition_faster = both && result.check_sigmas < -kCheckSigmas;
  const bool beyond_contention = both && result.chain_ratio > kContentionLimit;
  const bool chains_agree = both && !addition_faster && !beyond_contention;
  result.contention = chains_agree && result.check_sigmas > kCheckSigmas;

  // The probe's own error: the windows' scatter and the clock's steps, and an
  // addition chain faster than the multiplications (within what the errors
  // allow), which only an error of the figure explains.
  const double check = both && result.chain_ratio < 1.0 ? (1.0 - result.chain_ratio) / std::sqrt(3.0) : 0.0;
  const double uncertainty = kNormal975 * std::sqrt(own * own + check * check);

  if (hardware_hz > 0) {
    result.hardware = ChainFigure{hardware_hz, chains.multiplication_spread, chains.multiplication_windows};
    result.method = Method::HardwareCounter;
    result.hz = hardware_hz;
    result.uncertainty = kNormal975 * own;
    result.timing.own_uncertainty = result.uncertainty;
    const double counter_deviation = std::sqrt(own * own + kCheckFloor * kCheckFloor);
    result.agreement =
        chains.valid && std::fabs(std::log(chains.hz / hardware_hz)) <= kCheckSigmas * counter_deviation;
    return;
  }
  result.method = Method::MultiplicationChain;
  result.agreement = chains_agree;
  // Without an addition figure there is nothing to check against: the
  // multiplication chain stands alone.
  if (!chains.valid || (both && !chains_agree)) return;
  result.hz = chains.hz;
  result.uncertainty = uncertainty;
  result.timing.own_uncertainty = uncertainty;
}

}  // namespace

CoreClockProbe::CoreClockProbe(CoreClockServices services, ProbeSettings settings)
    : services_(services), settings_(settings) {
  std::int64_t frequency = 0;
  if (services_.source->QueryPerformanceFrequency(frequency) && frequency > 0) frequency_ = frequency;
}

CoreClockProbe::~CoreClockProbe() = default;

void CoreClockProbe::OpenCounterOnce() {
  if (counter_tried_) return;
  counter_tried_ = true;
  if (!settings_.use_hardware_counter) {
    counter_note_ = "not used";
    return;
  }
  counter_ = services_.machine->OpenCycleCounter(counter_note_);
  if (counter_) counter_note_.clear();
}

double CoreClockProbe::Seconds(std::int64_t from, std::int64_t to) const {
  if (frequency_ <= 0) return 0;
  return static_cast<double>(to - from) / static_cast<double>(frequency_);
}

Timebase& CoreClockProbe::TimebaseToUse() {
  return services_.timebase != nullptr ? *services_.timebase : RealTimebase();
}

CoreClockResult CoreClockProbe::ProbeHere(int cpu) {
  OpenCounterOnce();
  os::HardwareSource& source = *services_.source;
  ChainRunner& chains = *services_.chains;
  Timebase& timebase = TimebaseToUse();

  CoreClockResult result;
  result.cpu = cpu;
  result.status = CpuStatus::Probed;
  result.timing.timebase = timebase.Name();
  const std::int64_t begin = source.QueryPerformanceCounter();
  // Asked before the windows: the first time, it may wait for the counter's
  // rate and measure the counter's step.
  const double ticks_per_second = timebase.TicksPerSecond();
  timebase.StepTicks();

  for (int i = 0; i < settings_.warm_up_windows; ++i) {
    chains.Run(Chain::Multiplication, settings_.long_blocks);
    chains.Run(Chain::Addition, settings_.addition_blocks);
  }
  const std::optional<std::uint64_t> switches_before = services_.machine->InvoluntarySwitches();
  // One block of back-to-back windows: each runs from the reading that ended
  // the one before it, so nothing between them goes untimed.
  const auto block = [&](Chain chain, std::uint64_t blocks, int count) {
    std::vector<std::uint64_t> lengths(static_cast<std::size_t>(std::max(0, count)));
    std::uint64_t before = timebase.Read();
    for (std::uint64_t& length : lengths) {
      chains.Run(chain, blocks);
      const std::uint64_t after = timebase.Read();
      length = after - before;
      before = after;
    }
    return lengths;
  };
  const auto cycles = [](std::uint64_t blocks, int per_instruction) {
    return static_cast<double>(blocks * kChainBlockLength) * per_instruction;
  };
  ProbeWindows windows;
  windows.step_ticks = timebase.StepTicks();
  windows.long_cycles = cycles(settings_.long_blocks, kMultiplicationCyclesPerInstruction);
  windows.short_cycles = cycles(settings_.short_blocks, kMultiplicationCyclesPerInstruction);
  windows.addition_cycles = cycles(settings_.addition_blocks, kAdditionCyclesPerInstruction);
  const int first_half = settings_.long_windows / 2;
  windows.first_long_ticks = block(Chain::Multiplication, settings_.long_blocks, first_half);
  windows.short_ticks = block(Chain::Multiplication, settings_.short_blocks, settings_.short_windows);
  windows.addition_ticks = block(Chain::Addition, settings_.addition_blocks, settings_.addition_windows);
  windows.second_long_ticks =
      block(Chain::Multiplication, settings_.long_blocks, settings_.long_windows - first_half);
  const std::optional<std::uint64_t> switches_after = services_.machine->InvoluntarySwitches();
  result.timing.switched_out = switches_before && switches_after && *switches_after != *switches_before;

  // The hardware counter, read around windows of its own, so that its system
  // calls stay out of the blocks above.
  double hardware_hz = 0;
  if (counter_) {
    const auto counted = [&](std::uint64_t blocks, std::vector<std::uint64_t>& ticks,
                             std::vector<std::uint64_t>& counts) {
      for (int i = 0; i < settings_.hardware_windows; ++i) {
        const std::optional<std::uint64_t> c0 = counter_->Read();
        const std::uint64_t t0 = timebase.Read();
        chains.Run(Chain::Multiplication, blocks);
        const std::uint64_t t1 = timebase.Read();
        const std::optional<std::uint64_t> c1 = counter_->Read();
        if (!c0 || !c1 || *c1 < *c0) continue;
        ticks.push_back(t1 - t0);
        counts.push_back(*c1 - *c0);
      }
    };
    std::vector<std::uint64_t> long_ticks;
    std::vector<std::uint64_t> long_counts;
    std::vector<std::uint64_t> short_ticks;
    std::vector<std::uint64_t> short_counts;
    counted(settings_.long_blocks, long_ticks, long_counts);
    counted(settings_.short_blocks, short_ticks, short_counts);
    hardware_hz =
        CountedHz(long_ticks, long_counts, short_ticks, short_counts, ticks_per_second, windows.step_ticks);
  }
  const std::int64_t end = source.QueryPerformanceCounter();

  const WindowsEstimate estimate = EstimateFromWindows(windows, ticks_per_second);
  Decide(result, estimate, hardware_hz);
  result.timing.resolution = estimate.resolution;
  result.timing.elapsed_seconds = estimate.elapsed_seconds;
  result.timing.stalled_seconds = estimate.stalled_seconds;
  if (result.hz && estimate.elapsed_seconds > 0 && !result.timing.switched_out) {
    result.stall_share = std::clamp(estimate.stalled_seconds / estimate.elapsed_seconds, 0.0, 1.0);
  }
  result.probe_seconds = std::max(0.0, Seconds(begin, end));
  return result;
}

CoreClockResult CoreClockProbe::ProbeCpu(int cpu) { return ProbeCpus({cpu}).front(); }

std::vector<CoreClockResult> CoreClockProbe::ProbeCpus(const std::vector<int>& cpus) {
  Machine& machine = *services_.machine;
  std::vector<CoreClockResult> results;
  results.reserve(cpus.size());
  // A thread whose affinity cannot be read could not be put back: it stays where it is.
  std::vector<int> original = machine.GetAffinity();
  const bool can_return = !original.empty();
  double processor = machine.ThreadProcessorSeconds();
  std::int64_t clock = services_.source->QueryPerformanceCounter();
  {
    AffinityGuard guard(machine, std::move(original));
    for (const int cpu : cpus) {
      CoreClockResult result;
      if (can_return && machine.SetAffinity({cpu})) {
        result = ProbeHere(cpu);
      } else {
        result.cpu = cpu;
        result.status = CpuStatus::PinFailed;
      }
      result.kernel_hz = machine.KernelCurrentHz(cpu);
      const std::int64_t clock_now = services_.source->QueryPerformanceCounter();
      const double processor_now = machine.ThreadProcessorSeconds();
      result.probe_seconds = std::max(0.0, Seconds(clock, clock_now));
      result.probe_processor_seconds = std::max(0.0, processor_now - processor);
      clock = clock_now;
      processor = processor_now;
      results.push_back(std::move(result));
    }
  }
  // Putting the affinity back belongs to the last probe.
  if (!results.empty()) {
    results.back().probe_seconds +=
        std::max(0.0, Seconds(clock, services_.source->QueryPerformanceCounter()));
    results.back().probe_processor_seconds += std::max(0.0, machine.ThreadProcessorSeconds() - processor);
  }
  return results;
}

std::vector<int> CoreClockProbe::CpusToProbe(std::vector<int>& allowed) {
  Machine& machine = *services_.machine;
  allowed = machine.GetAffinity();
  std::vector<int> cpus = machine.OnlineCpus();
  cpus.insert(cpus.end(), allowed.begin(), allowed.end());
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

CoreClockResult CoreClockProbe::NotAllowed(int cpu) {
  CoreClockResult result;
  result.cpu = cpu;
  result.status = CpuStatus::NotAllowed;
  result.kernel_hz = services_.machine->KernelCurrentHz(cpu);
  return result;
}

CounterInvariance ReadCounterInvariance(os::HardwareSource& source) {
  CounterInvariance invariance;
  const std::optional<bool> invariant = InvariantTsc(source);
  invariance.known = invariant.has_value();
  invariance.invariant = invariant.value_or(false);
  return invariance;
}

double UnixTimeNow(const CoreClockServices& services) {
  if (services.unix_time) return services.unix_time();
  return os::SystemClock().UnixTime();
}

}  // namespace tarvo::coreclock
