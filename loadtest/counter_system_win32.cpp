#include <windows.h>

#include <chrono>
#include <thread>

#include "coreclock/machine.h"
#include "coreclock/timebase.h"
#include "loadtest/counter_check.h"
#include "loadtest/counter_exchange.h"
#include "platform/os/clock.h"

namespace tarvo::loadtest {

namespace {

// Windows keeps time with the performance counter; there is no raw clock
// beside it and no clock source to name.
class WindowsCounterSystem final : public CounterSystem {
 public:
  WindowsCounterSystem() {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    frequency_ = static_cast<double>(frequency.QuadPart);
  }
  std::vector<int> OnlineCpus() override { return coreclock::RealMachine().OnlineCpus(); }
  std::vector<int> AllowedCpus() override { return coreclock::RealMachine().GetAffinity(); }
  std::vector<RoundTrip> Exchange(int from, int to, int trips, const std::atomic<bool>& stop) override {
    return ExchangeReadings(from, to, trips, stop);
  }
  ClockBracket ReadClocks() override {
    ClockBracket best;
    double best_width = 1e9;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const double before = Now();
      const std::uint64_t counter = coreclock::ReadCounterInOrder();
      const double after = Now();
      if (after - before < best_width) {
        best_width = after - before;
        best.counter = counter;
        best.monotonic = (before + after) / 2;
        best.monotonic_half = (after - before) / 2 + 0.5 / frequency_;
      }
    }
    return best;
  }
  void Wait(double seconds, const std::atomic<bool>& stop) override {
    os::Clock& clock = os::SystemClock();
    const double until = clock.Steady() + seconds;
    while (!stop && clock.Steady() < until) clock.Sleep(0.02);
  }
  os::HardwareSource& Source() override { return os::RealSource(); }
  std::optional<coreclock::KernelCounterFigure> KernelCounterHz() override {
    return coreclock::RealMachine().KernelCounterHz();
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
