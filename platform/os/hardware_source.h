// The counters, clocks, priorities and processor queries that the timing code
// reads, behind one interface. Production binds it to the real instructions and
// system calls (`RealSource`); tests replace it with scripted values.
#pragma once

#include <cstdint>

namespace tarvo::os {

// The four result registers of one CPUID execution.
struct CpuidResult {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// Process priority classes, with the numeric values that the Windows API gives them.
enum class PriorityClass : std::uint32_t {
  Normal = 0x20,
  High = 0x80,
  Realtime = 0x100,
};

// Thread priorities, with the Windows API's numeric values.
enum class ThreadPriority : int {
  Idle = -15,
  Lowest = -2,
  BelowNormal = -1,
  Normal = 0,
  AboveNormal = 1,
  Highest = 2,
  TimeCritical = 15,
};

class HardwareSource {
 public:
  virtual ~HardwareSource() = default;

  // The processor's time-stamp counter.
  virtual std::int64_t ReadCycles() = 0;
  // Ticks per second of the performance counter; false when there is none.
  virtual bool QueryPerformanceFrequency(std::int64_t& frequency) = 0;
  virtual std::int64_t QueryPerformanceCounter() = 0;
  // Milliseconds since boot as a 32-bit value that wraps.
  virtual std::uint32_t GetTickCount() = 0;
  // The local wall clock as a date-time real (days since 30 December 1899 plus
  // the fraction of the day), millisecond resolution.
  virtual double Now() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // One CPUID execution with EAX = leaf (sub-leaf 0).
  virtual CpuidResult Cpuid(std::uint32_t leaf) = 0;

  // Priorities of the process and the calling thread. Raising without the right
  // to do so fails silently; restoring a level that was read always works.
  virtual PriorityClass GetPriorityClass() = 0;
  virtual void SetPriorityClass(PriorityClass priority) = 0;
  virtual ThreadPriority GetThreadPriority() = 0;
  virtual void SetThreadPriority(ThreadPriority priority) = 0;
};

// The machine itself. One instance for the process.
HardwareSource& RealSource();

// Whole milliseconds between two date-time reals: |a - b| days x 86,400,000,
// truncated toward zero. Never negative; the order of the arguments does not matter.
std::int64_t MillisecondsBetween(double a, double b);

}  // namespace tarvo::os
