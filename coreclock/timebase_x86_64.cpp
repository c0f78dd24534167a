/*
 * Times code with the processor's counter where it is invariant, and with the high-resolution
 * clock otherwise. The counter's rate is found by pairing its readings with that clock: Take makes
 * a pair, Mark stores it as start or end, and Hz divides the ticks by the seconds between them.
 * RealTimebase picks one timebase for the process, and its counter variant locks the rate and step
 * but not the reads.
 */
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

#include "coreclock/timebase.h"
#include "cpuid/cpuid.h"

namespace tarvo::coreclock {

namespace {

// Tries per pair: the tightest bracket of these is kept.
constexpr int kPairTries = 5;

// The shared invariant counter of RealTimebase: reads need no lock, the rate's
// marks do.
class LockedCounterTimebase final : public Timebase {
 public:
  explicit LockedCounterTimebase(os::HardwareSource& source) : timebase_(source, ReadCounterInOrder) {}
  std::uint64_t Read() override { return ReadCounterInOrder(); }
  double TicksPerSecond() override {
    // A rate query changes the stored pairs and may sleep with the lock held, so other threads
    // asking for the rate wait for it.
    std::lock_guard lock(mutex_);
    return timebase_.TicksPerSecond();
  }
  std::string Name() const override { return timebase_.Name(); }
  std::uint64_t StepTicks() override {
    std::lock_guard lock(mutex_);
    return timebase_.StepTicks();
  }

 private:
  std::mutex mutex_;
  CounterTimebase timebase_;
};

}  // namespace

CounterRate::CounterRate(os::HardwareSource& source, std::function<std::uint64_t()> read_counter)
    : source_(source), read_counter_(std::move(read_counter)) {
  std::int64_t frequency = 0;
  if (source_.QueryPerformanceFrequency(frequency) && frequency > 0) {
    clock_frequency_ = static_cast<double>(frequency);
  }
}

CounterRate::Pair CounterRate::Take() {
  Pair best;
  if (clock_frequency_ <= 0) return best;
  for (int i = 0; i < kPairTries; ++i) {
    const std::int64_t before = source_.QueryPerformanceCounter();
    const std::uint64_t counter = read_counter_();
    const std::int64_t after = source_.QueryPerformanceCounter();
    // A clock that went backwards gives no usable bracket, so the try is dropped.
    if (after < before) continue;
    const double bracket = static_cast<double>(after - before) / clock_frequency_;
    // An interruption between the readings widens the bracket, so the narrowest one places the
    // counter best in time.
    if (!best.has_value || bracket < best.bracket_seconds) {
      best.has_value = true;
      best.bracket_seconds = bracket;
      // At 10 MHz, readings of 1000 and 1010 put the counter at tick 1005, with a bracket of 1
      // microsecond and an error of at most half that.
      best.clock_seconds =
          (static_cast<double>(before) + static_cast<double>(after - before) / 2.0) / clock_frequency_;
      best.counter = counter;
    }
  }
  return best;
}

void CounterRate::Mark() {
  const Pair pair = Take();
  // A failed pair leaves the earlier ones in place, so a known rate survives it.
  if (!pair.has_value) return;
  if (!first_.has_value) {
    first_ = pair;
  } else {
    last_ = pair;
  }
}

double CounterRate::SpanSeconds() const {
  if (!first_.has_value || !last_.has_value) return 0;
  return std::max(0.0, last_.clock_seconds - first_.clock_seconds);
}

double CounterRate::Hz() const {
  const double span = SpanSeconds();
  // The counts are unsigned, so a counter that did not advance must be caught before the
  // subtraction wraps.
  if (!(span > 0) || last_.counter <= first_.counter) return 0;
  return static_cast<double>(last_.counter - first_.counter) / span;
}

double CounterRate::RelativeError() const {
  const double span = SpanSeconds();
  if (!(span > 0)) return 0;
  // Two brackets of 1 microsecond over a span of 1 s allow an error of one millionth.
  return (first_.bracket_seconds + last_.bracket_seconds) / 2.0 / span;
}

CounterTimebase::CounterTimebase(os::HardwareSource& source, std::function<std::uint64_t()> read_counter,
                                 std::uint32_t min_span_ms)
    : source_(source), read_counter_(read_counter), min_span_ms_(min_span_ms), rate_(source, read_counter) {}

double CounterTimebase::TicksPerSecond() {
  // The first call marks twice, since a span needs both a start and an end.
  if (!rate_.Started()) rate_.Mark();
  rate_.Mark();
  const double span_ms = rate_.SpanSeconds() * 1000.0;
  if (span_ms < static_cast<double>(min_span_ms_)) {
    // Rounded up so that the sleep does not fall short: 19.7 ms missing becomes 20.
    source_.Sleep(static_cast<std::uint32_t>(std::ceil(static_cast<double>(min_span_ms_) - span_ms)));
    rate_.Mark();
  }
  return rate_.Hz();
}

std::uint64_t CounterTimebase::StepTicks() {
  if (step_ == 0) step_ = MeasureStep(read_counter_);
  return step_;
}

std::uint64_t MeasureStep(const std::function<std::uint64_t()>& read) {
  std::uint64_t step = 0;
  // Volatile keeps the compiler from removing the work that varies the differences.
  volatile std::uint64_t sink = 0;
  for (std::uint64_t turn = 0; turn < 64; ++turn) {
    const std::uint64_t before = read();
    for (std::uint64_t i = 0; i < turn % 13; ++i) sink = sink + i;
    const std::uint64_t after = read();
    // The divisor of 0 and x is x, so the first difference starts the search; 42 and then 63 give
    // a step of 21.
    if (after > before) step = std::gcd(step, after - before);
  }
  return step == 0 ? 1 : step;
}

ClockTimebase::ClockTimebase(os::HardwareSource& source) : source_(source) {
  std::int64_t frequency = 0;
  if (source_.QueryPerformanceFrequency(frequency) && frequency > 0) {
    frequency_ = static_cast<double>(frequency);
  }
}

std::uint64_t ClockTimebase::Read() { return static_cast<std::uint64_t>(source_.QueryPerformanceCounter()); }

Timebase& RealTimebase() {
  // Initialised once even when threads race here, and never deleted, so references stay valid
  // until the process ends.
  static Timebase* const timebase = []() -> Timebase* {
    os::HardwareSource& source = os::RealSource();
    if (InvariantTsc(source).value_or(false)) return new LockedCounterTimebase(source);
    return new ClockTimebase(source);
  }();
  return *timebase;
}

}  // namespace tarvo::coreclock
