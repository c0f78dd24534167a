// The clock that times the probe's windows, and the counter's rate.
//
// Where CPUID says the time-stamp counter is invariant it is the best clock a
// probe can have: reading it in order (`lfence; rdtsc; lfence`) costs a few
// tens of cycles, it never jumps, and it needs no system call. Its rate comes
// from pairs of readings of the counter and the high-resolution clock taken
// some milliseconds apart, with the thread asleep in between (CounterRate), so
// knowing it costs no busy core. Without an invariant counter the windows are
// timed with the high-resolution clock itself.
//
// Either way a clock advances in steps: on some processors the counter moves
// by a fixed number of ticks at a time (21 ticks, 10 ns, was seen on a virtual
// machine), so the estimator times runs of back-to-back windows, whose
// rounding is that of their two ends only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/counter.h"
#include "platform/os/hardware_source.h"

namespace tarvo::coreclock {

class Timebase {
 public:
  virtual ~Timebase() = default;
  // A reading in ticks, in order with the instructions around it: what ran
  // before it has finished, what comes after it has not begun.
  virtual std::uint64_t Read() = 0;
  // Ticks per second; 0 while unknown.
  virtual double TicksPerSecond() = 0;
  // "invariant counter" or "high-resolution clock".
  virtual std::string Name() const = 0;
  // The step, in ticks, in which readings advance (1 for a clock that moves
  // tick by tick).
  virtual std::uint64_t StepTicks() = 0;
};

// The step of a clock: the greatest common divisor of the differences between
// readings taken around short runs of work of varying length (so the
// differences take many values); 1 when it cannot tell.
std::uint64_t MeasureStep(const std::function<std::uint64_t()>& read);

// The counter's rate from pairs of readings: each pair reads the counter
// between two readings of the high-resolution clock, and the tightest of a
// few tries is kept, so a pair costs about a microsecond and is off by at most
// half its bracket. The rate is taken from the first pair to the latest one, so
// it gets better the longer the program runs; nothing spins meanwhile.
class CounterRate {
 public:
  // `read_counter` reads the counter (in order, like Timebase::Read).
  CounterRate(os::HardwareSource& source, std::function<std::uint64_t()> read_counter);

  // Takes a pair now: the first one is the start, every later one the end.
  void Mark();
  // Counter ticks per second from the first pair to the latest; 0 before two
  // pairs, or when the high-resolution clock is missing.
  double Hz() const;
  // Seconds between the first and the latest pair.
  double SpanSeconds() const;
  // The largest relative error the brackets of the two pairs allow.
  double RelativeError() const;
  bool Started() const { return first_.has_value; }

 private:
  struct Pair {
    bool has_value = false;
    double clock_seconds = 0;  // the middle of the bracket
    double bracket_seconds = 0;
    std::uint64_t counter = 0;
  };
  Pair Take();

  os::HardwareSource& source_;
  std::function<std::uint64_t()> read_counter_;
  double clock_frequency_ = 0;
  Pair first_;
  Pair last_;
};

// Reads the time-stamp counter in order: lfence; rdtsc; lfence.
using os::ReadCounterInOrder;

// The invariant counter as a timebase: its rate from a CounterRate that the
// timebase marks at its first use and again at every later rate query. Until
// `min_span_ms` have passed since the first pair, a rate query sleeps out the
// rest (once, at the start), so the first figure is already within a few
// millionths.
class CounterTimebase final : public Timebase {
 public:
  CounterTimebase(os::HardwareSource& source, std::function<std::uint64_t()> read_counter,
                  std::uint32_t min_span_ms = 20);
  std::uint64_t Read() override { return read_counter_(); }
  double TicksPerSecond() override;
  std::string Name() const override { return "invariant counter"; }
  std::uint64_t StepTicks() override;
  CounterRate& Rate() { return rate_; }

 private:
  os::HardwareSource& source_;
  std::function<std::uint64_t()> read_counter_;
  std::uint32_t min_span_ms_;
  CounterRate rate_;
  std::uint64_t step_ = 0;  // measured at the first call
};

// The high-resolution clock of the source as a timebase.
class ClockTimebase final : public Timebase {
 public:
  explicit ClockTimebase(os::HardwareSource& source);
  std::uint64_t Read() override;
  double TicksPerSecond() override { return frequency_; }
  std::string Name() const override { return "high-resolution clock"; }
  std::uint64_t StepTicks() override { return 1; }

 private:
  os::HardwareSource& source_;
  double frequency_ = 0;
};

// The timebase a probe of this machine uses: the invariant counter where CPUID
// says it is invariant, else the high-resolution clock. One for the process,
// made at the first call; safe to read from any thread that probes (each
// probing thread reads the counter itself, the rate is shared under a lock).
Timebase& RealTimebase();

}  // namespace tarvo::coreclock
