// The monitor's time: the wall and steady clocks are the program's own
// (platform/os/clock.h); the monitor adds the wait between samples, which a
// stop request (SIGINT, SIGTERM) ends at once.
#pragma once

#include <memory>

namespace tarvo::monitor {

class MonitorClock {
 public:
  virtual ~MonitorClock() = default;
  // Seconds since 1970 (UTC).
  virtual double UnixTime() = 0;
  // Seconds on a clock that never jumps.
  virtual double Steady() = 0;
  // Waits until Steady() reaches `deadline` (returns at once when it has).
  // False when a stop was requested, before or during the wait.
  virtual bool WaitUntil(double deadline) = 0;
};

// The system's clocks. SIGINT and SIGTERM are blocked in the calling thread
// (and so in every thread it starts later) and become stop requests that end
// any wait, also those that arrived while HoldStopRequests held them back;
// they stay blocked when the clock goes, until the process ends. Make it
// before any other thread starts. Raises Exception when the signals cannot be
// set up.
std::unique_ptr<MonitorClock> MakeSystemClock();

// Holds stop requests back until a clock takes them up, so that one that
// arrives before the monitor's clock exists ends the run cleanly (status 0)
// instead of killing the process. On Linux SIGINT and SIGTERM are blocked in
// the calling thread: it touches no memory and calls no library function but
// the system call, so the program can call it before anything else of it runs
// (app/stop_requests.h). On Windows the console's stop events are caught from
// then on. Safe to call more than once.
void HoldStopRequests();

}  // namespace tarvo::monitor
