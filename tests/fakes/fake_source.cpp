/*
 * Answers hardware readings from scripted queues and, once a queue is empty, steps on from the
 * last value. Counter and clock reads, sleeps, CPUID calls and priority changes are noted in a
 * shared journal in the order they come. The performance count links the clocks: Sleep can move it
 * and the cycle counter can be worked out from it, so both show the same passage of time.
 */
#include "tests/fakes/fake_source.h"

#include <algorithm>
#include <cstring>

namespace tarvo::testing {

namespace {
// A queued value also becomes the new last value, so stepping resumes from it: a queue holding 5
// with a step of 2 reads 5, 7, 9.
template <typename T>
T Next(std::deque<T>& queue, T& last, T step) {
  if (!queue.empty()) {
    last = queue.front();
    queue.pop_front();
  } else {
    last = static_cast<T>(last + step);
  }
  return last;
}
}  // namespace

std::int64_t FakeSource::ReadCycles() {
  journal.emplace_back("tsc");
  if (counter_hz > 0) {
    // Reads last_perf without moving it: 20,000,000 counts at 10,000,000 per second and a
    // counter_hz of 3e9 give 6,000,000,000 cycles.
    return static_cast<std::int64_t>(static_cast<long double>(last_perf) /
                                     static_cast<long double>(perf_frequency) * counter_hz);
  }
  return Next(cycles, last_cycles, cycle_step);
}

bool FakeSource::QueryPerformanceFrequency(std::int64_t& frequency) {
  frequency = has_perf_counter ? perf_frequency : 0;
  return has_perf_counter;
}

std::int64_t FakeSource::QueryPerformanceCounter() {
  journal.emplace_back("qpc");
  if (!has_perf_counter) return 0;
  return Next(perf_counts, last_perf, perf_step);
}

std::uint32_t FakeSource::GetTickCount() {
  journal.emplace_back("tick");
  return Next(ticks, last_tick, tick_step);
}

double FakeSource::Now() {
  journal.emplace_back("now");
  return Next(wall_clock, last_wall, wall_step);
}

void FakeSource::Sleep(std::uint32_t milliseconds) {
  journal.push_back("sleep " + std::to_string(milliseconds));
  sleeps.push_back(milliseconds);
  // Whole counts per millisecond: at 10,000,000 per second, 5 ms adds 50,000.
  if (sleep_moves_clock) last_perf += static_cast<std::int64_t>(milliseconds) * (perf_frequency / 1000);
  if (on_sleep) on_sleep(milliseconds);
}

os::CpuidResult FakeSource::Cpuid(std::uint32_t leaf) {
  journal.push_back("cpuid " + std::to_string(leaf));
  ++cpuid_calls;
  auto it = cpuid.find(leaf);
  return it == cpuid.end() ? os::CpuidResult{} : it->second;
}

os::PriorityClass FakeSource::GetPriorityClass() { return priority_class; }

void FakeSource::SetPriorityClass(os::PriorityClass priority) {
  journal.push_back("class " + std::to_string(static_cast<std::uint32_t>(priority)));
  priority_class = priority;
}

os::ThreadPriority FakeSource::GetThreadPriority() { return thread_priority; }

void FakeSource::SetThreadPriority(os::ThreadPriority priority) {
  journal.push_back("thread " + std::to_string(static_cast<int>(priority)));
  thread_priority = priority;
}

void FakeSource::SetVendor(const std::string& vendor_id, std::uint32_t max_level) {
  // The zero fill pads ids shorter than 12 characters.
  char bytes[12] = {};
  std::memcpy(bytes, vendor_id.data(), std::min<std::size_t>(vendor_id.size(), 12));
  auto word = [&](int offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes + offset, 4);
    return value;
  };
  os::CpuidResult result;
  result.eax = max_level;
  result.ebx = word(0);
  result.edx = word(4);
  result.ecx = word(8);
  cpuid[0] = result;
}

int FakeSource::Count(const std::string& entry) const {
  return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
}

}  // namespace tarvo::testing
