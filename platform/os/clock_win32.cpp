#include <windows.h>
// After windows.h, which it needs.
#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/os/clock.h"

namespace tarvo::os {

namespace {

unsigned long long TicksOf(const FILETIME& time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class WindowsClock final : public Clock {
 public:
  WindowsClock() {
    LARGE_INTEGER frequency{};
    if (::QueryPerformanceFrequency(&frequency) != FALSE && frequency.QuadPart > 0) {
      frequency_ = static_cast<double>(frequency.QuadPart);
    }
  }

  double UnixTime() override {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    constexpr unsigned long long kTicksFrom1601To1970 = 116'444'736'000'000'000ULL;
    return static_cast<double>(TicksOf(now) - kTicksFrom1601To1970) * 1e-7;  // 100 ns units
  }

  double Steady() override {
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency_;
  }

  double ThreadProcessorSeconds() override {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user) == FALSE) return 0;
    return static_cast<double>(TicksOf(kernel) + TicksOf(user)) * 1e-7;  // 100 ns units
  }

  void Sleep(double seconds) override {
    if (!(seconds > 0)) return;
    // Whole milliseconds, rounded up so that the sleep is never shorter.
    ::Sleep(static_cast<DWORD>(std::min(std::ceil(seconds * 1000.0), 4.0e9)));
  }

 private:
  double frequency_ = 1;
};

}  // namespace

Clock& SystemClock() {
  static WindowsClock clock;
  return clock;
}

// The C library of Windows has no offset in its calendar fields: the local
// fields read as UTC, less the time itself, give it.
std::tm UtcFields(std::time_t seconds) {
  std::tm fields{};
  gmtime_s(&fields, &seconds);
  return fields;
}

std::tm LocalFields(std::time_t seconds, long& offset_seconds) {
  std::tm fields{};
  localtime_s(&fields, &seconds);
  std::tm as_utc = fields;
  offset_seconds = static_cast<long>(_mkgmtime(&as_utc) - seconds);
  return fields;
}

}  // namespace tarvo::os
