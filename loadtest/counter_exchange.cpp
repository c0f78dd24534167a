#include "loadtest/counter_exchange.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "coreclock/machine.h"
#include "coreclock/timebase.h"
#include "platform/os/clock.h"

namespace tarvo::loadtest {

namespace {

// How long one side waits for the other's answer, and for the other to start.
// A trip takes a fraction of a microsecond, but on a busy machine the other
// side's thread may wait for its CPU for tens of milliseconds (seen on two
// virtual CPUs with a build beside: no trip at all with 50 ms): the patience
// only matters when the other side is held up, and Cancel ends a wait at once.
constexpr double kPatienceSeconds = 0.5;
constexpr double kMeetingSeconds = 5.0;

// The line both sides write: the trip's number (odd: sent, even: echoed) and the echo.
struct alignas(64) SharedLine {
  std::atomic<std::uint64_t> sequence{0};
  std::atomic<std::uint64_t> echoed{0};
  std::atomic<int> ready{0};
  std::atomic<bool> given_up{false};
};

inline void Pause() { __builtin_ia32_pause(); }

// Spins until `line.sequence` is `wanted`; false when the other side gave up,
// `stop` was set, or the patience ran out (then this side gives up).
bool AwaitSequence(SharedLine& line, std::uint64_t wanted, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(kPatienceSeconds));
  for (unsigned spins = 0;; ++spins) {
    if (line.sequence.load(std::memory_order_acquire) == wanted) return true;
    if ((spins & 255U) == 0) {
      if (line.given_up.load(std::memory_order_relaxed) || stop.load(std::memory_order_relaxed) ||
          Clock::now() > deadline) {
        line.given_up.store(true, std::memory_order_relaxed);
        return false;
      }
    }
    Pause();
  }
}

bool AwaitBoth(SharedLine& line, const std::atomic<bool>& stop) {
  line.ready.fetch_add(1);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(kMeetingSeconds));
  while (line.ready.load() < 2) {
    if (line.given_up.load() || stop.load() || Clock::now() > deadline) {
      line.given_up.store(true);
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// One direction: `starter` sends, `echoer` answers.
std::vector<RoundTrip> OneWay(int starter, int echoer, int trips, bool reversed,
                              const std::atomic<bool>& stop) {
  SharedLine line;
  std::vector<RoundTrip> results;
  results.reserve(static_cast<std::size_t>(std::max(trips, 0)));
  std::thread echo([&] {
    if (!coreclock::RealMachine().SetAffinity({echoer})) {
      line.given_up = true;
      return;
    }
    if (!AwaitBoth(line, stop)) return;
    for (int i = 0; i < trips; ++i) {
      const auto n = static_cast<std::uint64_t>(i);
      if (!AwaitSequence(line, 2 * n + 1, stop)) return;
      line.echoed.store(coreclock::ReadCounterInOrder(), std::memory_order_relaxed);
      line.sequence.store(2 * n + 2, std::memory_order_release);
    }
  });
  if (!coreclock::RealMachine().SetAffinity({starter})) {
    line.given_up = true;
  } else if (AwaitBoth(line, stop)) {
    for (int i = 0; i < trips; ++i) {
      const auto n = static_cast<std::uint64_t>(i);
      RoundTrip trip;
      trip.reversed = reversed;
      trip.sent = coreclock::ReadCounterInOrder();
      line.sequence.store(2 * n + 1, std::memory_order_release);
      if (!AwaitSequence(line, 2 * n + 2, stop)) break;
      trip.received = coreclock::ReadCounterInOrder();
      trip.echoed = line.echoed.load(std::memory_order_relaxed);
      results.push_back(trip);
    }
  }
  echo.join();
  return results;
}

}  // namespace

std::vector<RoundTrip> ExchangeReadings(int from, int to, int trips, const std::atomic<bool>& stop) {
  // On a thread of its own, so that the caller's affinity stays as it was.
  std::vector<RoundTrip> all;
  std::thread worker([&] {
    all = OneWay(from, to, trips, false, stop);
    if (all.empty()) return;
    std::vector<RoundTrip> back = OneWay(to, from, trips, true, stop);
    all.insert(all.end(), back.begin(), back.end());
  });
  worker.join();
  return all;
}

std::vector<int> MachineCounterSystem::OnlineCpus() { return coreclock::RealMachine().OnlineCpus(); }

std::vector<int> MachineCounterSystem::AllowedCpus() { return coreclock::RealMachine().GetAffinity(); }

std::vector<RoundTrip> MachineCounterSystem::Exchange(int from, int to, int trips,
                                                      const std::atomic<bool>& stop) {
  return ExchangeReadings(from, to, trips, stop);
}

void MachineCounterSystem::Wait(double seconds, const std::atomic<bool>& stop) {
  os::Clock& clock = os::SystemClock();
  const double until = clock.Steady() + seconds;
  while (!stop && clock.Steady() < until) clock.Sleep(0.02);
}

os::HardwareSource& MachineCounterSystem::Source() { return os::RealSource(); }

std::optional<coreclock::KernelCounterFigure> MachineCounterSystem::KernelCounterHz() {
  return coreclock::RealMachine().KernelCounterHz();
}

}  // namespace tarvo::loadtest
