// Scripted time for the monitor, and a scripted machine for its scheduler: the
// steady clock moves only when a wait or a probe's chains move it, and every
// wait is recorded.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "coreclock/probe.h"
#include "monitor/clock.h"
#include "tests/fakes/fake_core_clock.h"
#include "tests/fakes/fake_source.h"

namespace tarvo::testing {

class FakeMonitorClock : public monitor::MonitorClock {
 public:
  double steady = 100.0;
  // The wall clock runs at the steady clock's pace from this offset.
  double unix_offset = 1'714'564'800.0;  // 2024-05-01 12:00:00 UTC at steady 0
  // The wait with this number (1 = the first) reports a stop instead of waiting.
  std::optional<std::size_t> stop_at_wait;
  std::vector<double> deadlines;

  double UnixTime() override { return unix_offset + steady; }
  double Steady() override { return steady; }
  bool WaitUntil(double deadline) override {
    deadlines.push_back(deadline);
    if (stop_at_wait && deadlines.size() >= *stop_at_wait) return false;
    if (deadline > steady) steady = deadline;
    return true;
  }
};

// The CPUs, the core and the chains of a monitored machine. Each run of a
// chain also moves the monitor's steady clock on by `seconds_per_run`, so that
// probing can take the monitor's time.
class MonitoredMachine : public coreclock::ChainRunner {
 public:
  explicit MonitoredMachine(FakeMonitorClock& clock, std::vector<int> cpus = {0, 1, 2, 3}) : clock_(clock) {
    machine.online = cpus;
    machine.affinity = cpus;
  }

  FakeSource source;  // the probes' own clock (the chains move it)
  FakeMachine machine;
  FakeCore core{source, machine};
  double seconds_per_run = 0;

  void Run(coreclock::Chain chain, std::uint64_t blocks) override {
    core.Run(chain, blocks);
    clock_.steady += seconds_per_run;
  }

  // The services of the monitor's scheduler: its budget and stamps on the monitor's clock.
  coreclock::CoreClockServices Services() {
    coreclock::CoreClockServices services = core.Services();
    services.chains = this;
    services.steady = [this] { return clock_.Steady(); };
    services.unix_time = [this] { return clock_.UnixTime(); };
    return services;
  }

 private:
  FakeMonitorClock& clock_;
};

}  // namespace tarvo::testing
