// The machine itself on Windows x86-64.
//
//   ReadCycles                 one RDTSC.
//   QueryPerformanceFrequency  QueryPerformanceFrequency; false when the
//   QueryPerformanceCounter    system has no performance counter (never since
//                              Windows XP). The counter's success flag is not
//                              looked at.
//   GetTickCount               GetTickCount (32 bits, wraps after about 49.7 days).
//   Now                        GetLocalTime, as a date-time real to the millisecond.
//   Sleep                      Sleep.
//   Cpuid                      one CPUID with EAX = leaf and ECX = 0, with no
//                              test of the highest supported leaf.
//   priorities                 GetPriorityClass/SetPriorityClass on the current
//                              process and GetThreadPriority/SetThreadPriority
//                              on the calling thread. A class or level that
//                              the system reports and that has no name in
//                              hardware_source.h (below normal, above normal,
//                              idle) passes through unchanged, so a level that
//                              was read can always be put back. The results of
//                              the setters are not looked at: without the right
//                              to a real-time class, Windows grants high.
#include <cpuid.h>
#include <windows.h>

#include "platform/os/counter.h"
#include "platform/os/date_time.h"
#include "platform/os/hardware_source.h"

namespace tarvo::os {

namespace {

class WindowsSource final : public HardwareSource {
 public:
  // Touch every clock once, so that the first reading inside a measured
  // interval costs what every later one does.
  WindowsSource() {
    std::int64_t frequency = 0;
    QueryPerformanceFrequency(frequency);
    QueryPerformanceCounter();
    GetTickCount();
    Now();
  }

  std::int64_t ReadCycles() override { return static_cast<std::int64_t>(ReadCounter()); }

  bool QueryPerformanceFrequency(std::int64_t& frequency) override {
    LARGE_INTEGER value{};
    const bool available = ::QueryPerformanceFrequency(&value) != FALSE && value.QuadPart != 0;
    frequency = available ? value.QuadPart : 0;
    return available;
  }

  std::int64_t QueryPerformanceCounter() override {
    LARGE_INTEGER value{};
    ::QueryPerformanceCounter(&value);
    return value.QuadPart;
  }

  std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(::GetTickCount()); }

  double Now() override {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    return EncodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                          local.wMilliseconds);
  }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

  CpuidResult Cpuid(std::uint32_t leaf) override {
    CpuidResult result;
    __cpuid_count(leaf, 0, result.eax, result.ebx, result.ecx, result.edx);
    return result;
  }

  PriorityClass GetPriorityClass() override {
    return static_cast<PriorityClass>(::GetPriorityClass(::GetCurrentProcess()));
  }

  void SetPriorityClass(PriorityClass priority) override {
    ::SetPriorityClass(::GetCurrentProcess(), static_cast<DWORD>(priority));
  }

  ThreadPriority GetThreadPriority() override {
    return static_cast<ThreadPriority>(::GetThreadPriority(::GetCurrentThread()));
  }

  void SetThreadPriority(ThreadPriority priority) override {
    ::SetThreadPriority(::GetCurrentThread(), static_cast<int>(priority));
  }
};

}  // namespace

HardwareSource& RealSource() {
  static WindowsSource source;
  return source;
}

}  // namespace tarvo::os
