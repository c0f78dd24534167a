// The program's time in one place: the wall clock, a steady clock, the
// calling thread's processor time, sleeping, and the calendar fields of a
// wall-clock time. Every part of the program that reads the system's time
// reads it here (the specified stopwatch and samplers read theirs through
// HardwareSource, the platform's own counters).
#pragma once

#include <ctime>

namespace tarvo::os {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970 (UTC), to a microsecond or better.
  virtual double UnixTime() = 0;
  // Seconds on a clock that never jumps (its zero is arbitrary).
  virtual double Steady() = 0;
  // Processor time that the calling thread has used so far, in seconds.
  // Linux counts nanoseconds; Windows counts in the system's clock ticks of
  // 10 to 16 ms.
  virtual double ThreadProcessorSeconds() = 0;
  // Lets the calling thread sleep for at least `seconds` (nothing for 0 or less).
  virtual void Sleep(double seconds) = 0;
};

// The system's clocks. One instance for the process; safe to use from any thread.
Clock& SystemClock();

// The calendar fields of a time in UTC, and in the local time zone with that
// zone's offset from UTC at that time (daylight saving included), in seconds
// east of UTC.
std::tm UtcFields(std::time_t seconds);
std::tm LocalFields(std::time_t seconds, long& offset_seconds);

}  // namespace tarvo::os
