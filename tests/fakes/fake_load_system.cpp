/*
 * Simulates processors under load and counters that disagree between CPUs. A busy thread pins
 * itself, and Load records its kind of work under that CPU; probers then report a clock lowered to
 * match, until the thread's own prober is destroyed. Time is a tick count that moves on when it is
 * read. The counter system makes up round trips and clock readings from scripted offsets and
 * rates.
 */
#include "tests/fakes/fake_load_system.h"

namespace tarvo::testing {

// One value per thread, so each busy thread knows its own CPU; -1 means not pinned.
thread_local int ScriptedLoadSystem::pinned_ = -1;

class ScriptedProber : public CpuProber {
 public:
  explicit ScriptedProber(ScriptedLoadSystem& system) : system_(system) { ++system_.live_probers; }
  ~ScriptedProber() override {
    // A busy thread's prober goes when its load ends.
    {
      std::lock_guard<std::mutex> lock(system_.mutex_);
      // Uses the pin of the thread that runs the destructor, so a busy thread must destroy its own
      // prober. A thread that was never pinned removes nothing.
      if (ScriptedLoadSystem::pinned_ >= 0) system_.loaded_.erase(ScriptedLoadSystem::pinned_);
    }
    --system_.live_probers;
  }
  coreclock::CoreClockResult Here(int cpu) override {
    // The count goes up only while a callback is set, and Cpu leaves it alone.
    if (system_.on_busy_probe) system_.on_busy_probe(++system_.busy_probes);
    return Result(cpu);
  }
  coreclock::CoreClockResult Cpu(int cpu) override { return Result(cpu); }

 private:
  coreclock::CoreClockResult Result(int cpu) {
    coreclock::CoreClockResult result;
    result.cpu = cpu;
    result.status = coreclock::CpuStatus::Probed;
    result.hz = system_.HzOf(cpu);
    result.uncertainty = system_.uncertainty;
    result.stall_share = 0.01;
    return result;
  }
  ScriptedLoadSystem& system_;
};

bool ScriptedLoadSystem::Pin(int cpu) {
  if (refuse_pin.count(cpu) != 0) return false;
  pinned_ = cpu;
  return true;
}

void ScriptedLoadSystem::Load(LoadKind kind, double until, const std::atomic<bool>& stop) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop) ++loads_after_stop;
    loaded_[pinned_] = kind;
    loads.push_back(kind);
  }
  if (on_load) on_load();
  // Each Steady call adds a millisecond, so the loop reaches `until` without real waiting.
  while (!stop && Steady() < until) {
  }
}

std::unique_ptr<CpuProber> ScriptedLoadSystem::MakeProber() {
  return std::make_unique<ScriptedProber>(*this);
}

double ScriptedLoadSystem::Steady() { return static_cast<double>(++ticks_) * 1e-3; }

// Takes the mutex itself, so a caller must not already hold it. CPU 2 idles 2 MHz above idle_hz;
// under Avx512 it loses busy_drop_hz and twice vector_drop_hz.
double ScriptedLoadSystem::HzOf(int cpu) {
  std::lock_guard<std::mutex> lock(mutex_);
  double hz = idle_hz + 1e6 * cpu;
  const auto found = loaded_.find(cpu);
  if (found != loaded_.end()) {
    hz -= busy_drop_hz;
    if (found->second == LoadKind::Avx2) hz -= vector_drop_hz;
    if (found->second == LoadKind::Avx512) hz -= 2 * vector_drop_hz;
  }
  return hz;
}

// The echo lies halfway through the trip, so its distance from the midpoint is the difference of
// the offsets. With offsets 0 and 50 the first trip reads 1,000,000, 1,000,250 and 1,000,400: the
// midpoint is 1,000,200 and the difference 50. A stop leaves fewer trips than asked for.
std::vector<loadtest::RoundTrip> ScriptedCounterSystem::Exchange(int from, int to, int trips,
                                                                 const std::atomic<bool>& stop) {
  exchanged.emplace_back(from, to);
  if (on_exchange) on_exchange();
  std::vector<loadtest::RoundTrip> result;
  for (int i = 0; i < trips && !stop; ++i) {
    const auto start = static_cast<std::uint64_t>(1'000'000 + 10'000 * i);
    loadtest::RoundTrip trip;
    trip.sent = static_cast<std::uint64_t>(static_cast<std::int64_t>(start) + offsets[from]);
    trip.echoed = static_cast<std::uint64_t>(static_cast<std::int64_t>(start + 200) + offsets[to]);
    trip.received = static_cast<std::uint64_t>(static_cast<std::int64_t>(start + 400) + offsets[from]);
    result.push_back(trip);
  }
  return result;
}

loadtest::ClockBracket ScriptedCounterSystem::ReadClocks() {
  loadtest::ClockBracket bracket;
  bracket.counter = static_cast<std::uint64_t>(now * counter_hz);
  bracket.monotonic = now;
  bracket.monotonic_half = bracket_seconds / 2;
  bracket.raw = now * raw_rate;
  bracket.raw_half = bracket_seconds / 2;
  return bracket;
}

}  // namespace tarvo::testing
