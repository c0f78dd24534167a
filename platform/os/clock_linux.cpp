/*
 * Reads the Linux clocks as seconds in a double, sleeps through signals, and splits times into
 * calendar fields.
 */
#include <time.h>

#include <cmath>

#include "platform/os/clock.h"

namespace tarvo::os {

namespace {

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class LinuxClock final : public Clock {
 public:
  double UnixTime() override { return Seconds(CLOCK_REALTIME); }
  double Steady() override { return Seconds(CLOCK_MONOTONIC); }
  double ThreadProcessorSeconds() override { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
  void Sleep(double seconds) override {
    // Written as a negation so that NaN returns here too.
    if (!(seconds > 0)) return;
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    // 1.25 becomes 1 s and 250,000,000 ns; nanosleep accepts at most 999,999,999 in the second
    // field.
    timespec wait{static_cast<time_t>(whole), static_cast<long>(fraction * 1e9)};
    // A signal ends a sleep early: sleep on for what is left.
    while (nanosleep(&wait, &wait) != 0) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  // Built once, on the first call, even if several threads make it together.
  static LinuxClock clock;
  return clock;
}

std::tm UtcFields(std::time_t seconds) {
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return fields;
}

std::tm LocalFields(std::time_t seconds, long& offset_seconds) {
  std::tm fields{};
  localtime_r(&seconds, &fields);
  offset_seconds = fields.tm_gmtoff;
  return fields;
}

}  // namespace tarvo::os
