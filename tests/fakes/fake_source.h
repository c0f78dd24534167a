// A scripted stand-in for the machine: every counter and clock returns the
// values queued for it (or, with none queued, steps on from its last value),
// and every call is written to a journal so a test can check the order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os/hardware_source.h"

namespace tarvo::testing {

class FakeSource : public os::HardwareSource {
 public:
  // Scripted readings, consumed front first.
  std::deque<std::int64_t> cycles;
  std::deque<std::int64_t> perf_counts;
  std::deque<std::uint32_t> ticks;
  std::deque<double> wall_clock;

  // With nothing queued, each reading adds its step to the previous one.
  std::int64_t last_cycles = 1'000'000;
  std::int64_t cycle_step = 1'000;
  std::int64_t last_perf = 0;
  std::int64_t perf_step = 1;
  std::uint32_t last_tick = 0;
  std::uint32_t tick_step = 1;
  double last_wall = 45000.0;  // a day in 2023
  double wall_step = 0.0;

  bool has_perf_counter = true;
  std::int64_t perf_frequency = 10'000'000;

  // When positive, the cycle counter ticks at this rate in the performance
  // counter's time (an invariant counter), instead of its queue and step.
  double counter_hz = 0;
  // When set, Sleep moves the performance counter on by the time slept.
  bool sleep_moves_clock = false;
  // Called at every Sleep, after the above: what a test changes while the program waits.
  std::function<void(std::uint32_t)> on_sleep;

  std::map<std::uint32_t, os::CpuidResult> cpuid;
  int cpuid_calls = 0;

  os::PriorityClass priority_class = os::PriorityClass::Normal;
  os::ThreadPriority thread_priority = os::ThreadPriority::Normal;

  std::vector<std::uint32_t> sleeps;
  // "tsc", "qpc", "tick", "now", "sleep <ms>", "cpuid <leaf>", "class <value>",
  // "thread <value>" in the order they happened.
  std::vector<std::string> journal;

  std::int64_t ReadCycles() override;
  bool QueryPerformanceFrequency(std::int64_t& frequency) override;
  std::int64_t QueryPerformanceCounter() override;
  std::uint32_t GetTickCount() override;
  double Now() override;
  void Sleep(std::uint32_t milliseconds) override;
  os::CpuidResult Cpuid(std::uint32_t leaf) override;
  os::PriorityClass GetPriorityClass() override;
  void SetPriorityClass(os::PriorityClass priority) override;
  os::ThreadPriority GetThreadPriority() override;
  void SetThreadPriority(os::ThreadPriority priority) override;

  // Leaf 0 answering with the given vendor id (up to 12 characters, in the
  // ebx, edx, ecx order) and the given highest leaf.
  void SetVendor(const std::string& vendor_id, std::uint32_t max_level = 13);
  // How many journal entries equal `entry`.
  int Count(const std::string& entry) const;
};

}  // namespace tarvo::testing
