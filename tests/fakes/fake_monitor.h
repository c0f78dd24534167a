// Scripted time and core-clock probes for the monitor: the steady clock moves
// only when a wait or a probe moves it, and every wait and probe is recorded.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor/clock.h"
#include "monitor/probe.h"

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

class FakeProbe : public monitor::CpuProbe {
 public:
  explicit FakeProbe(FakeMonitorClock& clock, std::vector<int> cpus = {0, 1, 2, 3})
      : clock_(clock), cpus_(std::move(cpus)) {}

  std::optional<bool> invariant = true;
  // Steady seconds each probe takes.
  double cost_seconds = 0.003;
  // The figure of a CPU: 3 GHz + 100 MHz x cpu + 1 MHz x the probe's number, unless scripted.
  std::map<int, monitor::ProbeResult> scripted;
  // This many probes of a CPU give no figure ("the chains disagree") before it gets one.
  std::map<int, int> no_figure_first;
  std::vector<int> probed;

  std::vector<int> Cpus() override { return cpus_; }
  std::optional<bool> CounterInvariant() override { return invariant; }
  monitor::ProbeResult Probe(int cpu) override {
    probed.push_back(cpu);
    clock_.steady += cost_seconds;
    if (const auto found = scripted.find(cpu); found != scripted.end()) return found->second;
    monitor::ProbeResult result;
    if (int& left = no_figure_first[cpu]; left > 0) {
      --left;
      result.note = "the chains disagree";
      result.agreement = false;
      return result;
    }
    result.hz = 3.0e9 + 1.0e8 * cpu + 1.0e6 * static_cast<double>(probed.size());
    result.spread = 0.002;
    result.method = "addition_chain";
    result.method_name = "addition chain";
    result.agreement = true;
    return result;
  }

 private:
  FakeMonitorClock& clock_;
  std::vector<int> cpus_;
};

}  // namespace tarvo::testing
