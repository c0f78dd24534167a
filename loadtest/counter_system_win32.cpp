/*
 * Pairs the processor's counter with QueryPerformanceCounter time for the counter check. The
 * constructor fetches the ticks per second once, and each reading divides by them. The raw fields
 * of a reading keep their defaults, and both clock source texts are empty.
 */
#include <windows.h>

#include "coreclock/timebase.h"
#include "loadtest/counter_check.h"
#include "loadtest/counter_exchange.h"

namespace tarvo::loadtest {

namespace {

// Windows keeps time with the performance counter; there is no raw clock
// beside it and no clock source to name.
class WindowsCounterSystem final : public MachineCounterSystem {
 public:
  WindowsCounterSystem() {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    frequency_ = static_cast<double>(frequency.QuadPart);
  }
  ClockBracket ReadClocks() override {
    ClockBracket best;
    double best_width = 1e9;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const double before = Now();
      const std::uint64_t counter = coreclock::ReadCounterInOrder();
      const double after = Now();
      // Two reads within the same tick give a width of 0, which no later try can beat, so the
      // first such try is kept.
      if (after - before < best_width) {
        best_width = after - before;
        best.counter = counter;
        best.monotonic = (before + after) / 2;
        // Half a tick is added for the clock's step: at 10,000,000 ticks a second, 50 ns.
        best.monotonic_half = (after - before) / 2 + 0.5 / frequency_;
      }
    }
    return best;
  }
  std::string ClockSource() override { return ""; }
  std::string ClockSourceReason() override { return ""; }
  std::string MonotonicName() override { return "QueryPerformanceCounter"; }

 private:
  double Now() const {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency_;
  }
  double frequency_ = 1;
};

}  // namespace

CounterSystem& RealCounterSystem() {
  static WindowsCounterSystem system;
  return system;
}

}  // namespace tarvo::loadtest
