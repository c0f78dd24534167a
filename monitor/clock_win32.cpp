// The monitor's clocks on Windows: the system time (100 ns steps) for
// timestamps, the performance counter for the schedule, and a wait that a
// stop request ends at once. A stop request is a console control event:
// Ctrl+C, Ctrl+Break, the console window closing, the user logging off or the
// system shutting down. The handler stays in place when the clock goes, so a
// second request on the way out does not end the program before its status.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "monitor/clock.h"
#include "platform/os/clock.h"
#include "platform/os/system_error_win32.h"
#include "platform/text/exception.h"

namespace tarvo::monitor {

namespace {

// Set by the console handler; never closed, as the handler may run at any time.
HANDLE StopEvent() {
  static const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::SetEvent(StopEvent());
      return TRUE;
    default:
      return FALSE;
  }
}

// Once only: a second registration would call the handler twice per event.
bool CatchConsoleEvents() {
  static const bool caught = StopEvent() != nullptr && ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
  return caught;
}

class SystemClock : public MonitorClock {
 public:
  SystemClock() {
    if (StopEvent() == nullptr || !CatchConsoleEvents()) {
      throw Exception("cannot set up the stop requests: " + os::SystemErrorText(::GetLastError()));
    }
  }
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  double UnixTime() override { return os::SystemClock().UnixTime(); }
  double Steady() override { return os::SystemClock().Steady(); }

  bool WaitUntil(double deadline) override {
    while (true) {
      const double remaining = std::max(0.0, deadline - Steady());
      // Whole milliseconds, rounded up so that the wait never ends early.
      const auto milliseconds = static_cast<DWORD>(std::min(std::ceil(remaining * 1000.0), 4.0e9));
      const DWORD result = ::WaitForSingleObject(StopEvent(), milliseconds);
      if (result == WAIT_OBJECT_0) return false;
      if (result != WAIT_TIMEOUT) {
        ::Sleep(milliseconds);  // the event cannot be waited on (never seen): keep the period
        return true;
      }
      if (Steady() >= deadline) return true;
    }
  }
};

}  // namespace

std::unique_ptr<MonitorClock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

void HoldStopRequests() { CatchConsoleEvents(); }

}  // namespace tarvo::monitor
