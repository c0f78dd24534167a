#include "coreclock/probe.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tarvo::coreclock {

namespace {

constexpr int kClockPairs = 8;

bool Agree(double a, double b) {
  if (!(a > 0) || !(b > 0)) return false;
  // A hair of slack, so that a difference of exactly the tolerance agrees
  // whatever the rounding of the division.
  return std::fabs(a / b - 1.0) <= kAgreementTolerance + 1e-12;
}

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

// Picks the figure, its method and spread, and the agreement, from the counts.
void Decide(CoreClockResult& result) {
  const bool chains_measured = result.addition.windows > 0 && result.multiplication.windows > 0;
  result.chain_ratio = chains_measured ? result.multiplication.hz / result.addition.hz : 0;
  const bool chains_agree = chains_measured && Agree(result.multiplication.hz, result.addition.hz);

  // Of two agreeing chains the one that scattered less is the better measured.
  const bool multiplication_better =
      result.multiplication.windows > 0 &&
      (result.addition.windows == 0 || result.multiplication.spread < result.addition.spread);
  const ChainFigure& chain = multiplication_better ? result.multiplication : result.addition;

  if (result.hardware && result.hardware->windows > 0) {
    result.method = Method::HardwareCounter;
    result.hz = result.hardware->hz;
    result.spread = result.hardware->spread;
    result.agreement = chains_agree && Agree(chain.hz, result.hardware->hz);
    return;
  }
  result.method = multiplication_better ? Method::MultiplicationChain : Method::AdditionChain;
  result.spread = chain.spread;
  result.agreement = chains_agree;
  if (chains_agree) {
    result.hz = chain.hz;
  } else {
    result.hz.reset();
  }
}

}  // namespace

ChainFigure RobustFigure(std::vector<double> figures, double fraction) {
  figures.erase(std::remove_if(figures.begin(), figures.end(),
                               [](double value) { return !(value > 0) || !std::isfinite(value); }),
                figures.end());
  ChainFigure figure;
  if (figures.empty()) return figure;
  std::sort(figures.begin(), figures.end(), std::greater<>());
  const auto wanted = static_cast<std::size_t>(std::ceil(static_cast<double>(figures.size()) * fraction));
  const std::size_t kept = std::clamp<std::size_t>(wanted, 1, figures.size());
  figure.windows = static_cast<int>(figures.size());
  figure.hz = kept % 2 == 1 ? figures[kept / 2] : (figures[kept / 2 - 1] + figures[kept / 2]) / 2;
  figure.spread = (figures.front() - figures[kept - 1]) / figure.hz;
  return figure;
}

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

CoreClockResult CoreClockProbe::ProbeHere(int cpu) {
  OpenCounterOnce();
  os::HardwareSource& source = *services_.source;
  ChainRunner& chains = *services_.chains;

  CoreClockResult result;
  result.cpu = cpu;
  result.status = CpuStatus::Measured;
  const std::int64_t begin = source.QueryPerformanceCounter();

  for (int i = 0; i < settings_.warm_up_windows; ++i) {
    chains.Run(Chain::Addition, settings_.addition_blocks);
    chains.Run(Chain::Multiplication, settings_.multiplication_blocks);
  }
  // What the two clock readings of a window cost by themselves (the least of
  // a few back-to-back pairs), taken off every window.
  std::int64_t reading_cost = 0;
  for (int i = 0; i < kClockPairs; ++i) {
    const std::int64_t t0 = source.QueryPerformanceCounter();
    const std::int64_t t1 = source.QueryPerformanceCounter();
    if (i == 0 || t1 - t0 < reading_cost) reading_cost = t1 - t0;
  }
  reading_cost = std::max<std::int64_t>(reading_cost, 0);

  std::vector<double> addition;
  std::vector<double> multiplication;
  std::vector<double> hardware;
  // One window: the counter is read outside the clock readings, so that the
  // time holds only the clock reads and the chain, and the counter's own
  // system calls fall outside it (their kernel part is not counted anyway).
  auto window = [&](Chain chain, std::uint64_t blocks, int cycles_per_instruction, std::vector<double>& out) {
    std::optional<std::uint64_t> c0;
    if (counter_) c0 = counter_->Read();
    const std::int64_t t0 = source.QueryPerformanceCounter();
    chains.Run(chain, blocks);
    const std::int64_t t1 = source.QueryPerformanceCounter();
    std::optional<std::uint64_t> c1;
    if (c0) c1 = counter_->Read();
    const double seconds = Seconds(t0 + reading_cost, t1);
    if (!(seconds > 0)) return;
    const double cycles =
        static_cast<double>(blocks * kChainBlockLength) * static_cast<double>(cycles_per_instruction);
    out.push_back(cycles / seconds);
    if (c0.has_value() && c1.has_value()) {
      const std::uint64_t before = c0.value_or(0);
      const std::uint64_t after = c1.value_or(0);
      if (after >= before) hardware.push_back(static_cast<double>(after - before) / seconds);
    }
  };
  for (int i = 0; i < settings_.windows; ++i) {
    window(Chain::Addition, settings_.addition_blocks, kAdditionCyclesPerInstruction, addition);
    window(Chain::Multiplication, settings_.multiplication_blocks, kMultiplicationCyclesPerInstruction,
           multiplication);
  }
  const std::int64_t end = source.QueryPerformanceCounter();

  result.addition = RobustFigure(std::move(addition), settings_.best_fraction);
  result.multiplication = RobustFigure(std::move(multiplication), settings_.best_fraction);
  if (counter_) result.hardware = RobustFigure(std::move(hardware), settings_.best_fraction);
  Decide(result);
  result.probe_seconds = std::max(0.0, Seconds(begin, end));
  return result;
}

CoreClockResult CoreClockProbe::ProbeCpu(int cpu) {
  Machine& machine = *services_.machine;
  const double processor_begin = machine.ThreadProcessorSeconds();
  const std::int64_t begin = services_.source->QueryPerformanceCounter();
  CoreClockResult result;
  {
    // A thread whose affinity cannot be read could not be put back: it stays where it is.
    std::vector<int> original = machine.GetAffinity();
    const bool can_return = !original.empty();
    AffinityGuard guard(machine, std::move(original));
    if (can_return && machine.SetAffinity({cpu})) {
      result = ProbeHere(cpu);
    } else {
      result.cpu = cpu;
      result.status = CpuStatus::PinFailed;
    }
  }
  result.kernel_hz = machine.KernelCurrentHz(cpu);
  result.probe_seconds = std::max(0.0, Seconds(begin, services_.source->QueryPerformanceCounter()));
  result.probe_processor_seconds = std::max(0.0, machine.ThreadProcessorSeconds() - processor_begin);
  return result;
}

std::vector<CoreClockResult> CoreClockProbe::ProbeEveryCpu(int attempts, std::uint32_t pause_ms) {
  Machine& machine = *services_.machine;
  const std::vector<int> allowed = machine.GetAffinity();
  std::vector<int> cpus = machine.OnlineCpus();
  cpus.insert(cpus.end(), allowed.begin(), allowed.end());
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());

  std::vector<CoreClockResult> results;
  for (const int cpu : cpus) {
    if (!std::binary_search(allowed.begin(), allowed.end(), cpu)) {
      CoreClockResult result;
      result.cpu = cpu;
      result.status = CpuStatus::NotAllowed;
      result.kernel_hz = machine.KernelCurrentHz(cpu);
      results.push_back(result);
      continue;
    }
    CoreClockResult result = ProbeCpu(cpu);
    double seconds = result.probe_seconds;
    double processor_seconds = result.probe_processor_seconds;
    for (int attempt = 1; attempt < attempts && result.status == CpuStatus::Measured && !result.agreement;
         ++attempt) {
      services_.source->Sleep(pause_ms << (attempt - 1));
      result = ProbeCpu(cpu);
      seconds += result.probe_seconds;
      processor_seconds += result.probe_processor_seconds;
    }
    result.probe_seconds = seconds;
    result.probe_processor_seconds = processor_seconds;
    results.push_back(result);
  }
  return results;
}

CounterInvariance ReadCounterInvariance(os::HardwareSource& source) {
  CounterInvariance invariance;
  const std::uint32_t highest = source.Cpuid(0x8000'0000u).eax;
  if (highest < 0x8000'0007u || highest > 0x8000'FFFFu) return invariance;
  invariance.known = true;
  invariance.invariant = (source.Cpuid(0x8000'0007u).edx & (1u << 8)) != 0;
  return invariance;
}

}  // namespace tarvo::coreclock
