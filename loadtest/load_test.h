// The load test: runs each step of the plan (plan.h) and measures what the
// CPUs' clocks do under it.
//
// During a step one thread per busy CPU, pinned there, runs the step's load in
// stretches and measures its own core clock between them with the program's
// probe (CoreClockProbe::ProbeHere), so each figure is of a core that was
// busy until a moment before and is busy again a moment after; the probe
// itself takes about 0.2 ms of a stretch's 100. Meanwhile one more thread
// probes the idle CPUs in turn every quarter of a second. At the step's end
// each CPU's figures become its figure for the step (their mean), the
// figure's uncertainty, its movement over the step and its stall share.
//
// Cancel ends a running test at once: the loads look at it between chunks of
// some microseconds, the idle CPUs' thread wakes for it, and Run returns only
// when every thread it started has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/core_clock.h"
#include "coreclock/movement.h"
#include "loadtest/load_kinds.h"
#include "loadtest/plan.h"

namespace tarvo::loadtest {

// Probes for one thread (a probe keeps per-thread state, so each thread makes its own).
class CpuProber {
 public:
  virtual ~CpuProber() = default;
  // The CPU the calling thread runs on now (pinned there); `cpu` labels the result.
  virtual coreclock::CoreClockResult Here(int cpu) = 0;
  // Moves the calling thread to `cpu`, probes it and moves it back.
  virtual coreclock::CoreClockResult Cpu(int cpu) = 0;
};

// What the load test needs of the machine. Production binds it to this one
// (RealLoadSystem); tests script it. Called from several threads at once.
class LoadSystem {
 public:
  virtual ~LoadSystem() = default;
  virtual std::vector<int> OnlineCpus() = 0;
  // The CPUs this process may run on.
  virtual std::vector<int> AllowedCpus() = 0;
  virtual LoadKindSupport Kinds() = 0;
  // Restricts the calling thread to `cpu`; false when the system refused.
  virtual bool Pin(int cpu) = 0;
  // Runs the load on the calling thread until Steady() reaches `until` or
  // `stop` is set (looked at every few microseconds).
  virtual void Load(LoadKind kind, double until, const std::atomic<bool>& stop) = 0;
  virtual std::unique_ptr<CpuProber> MakeProber() = 0;
  // Seconds on a clock that never jumps, and seconds since 1970.
  virtual double Steady() = 0;
  virtual double UnixTime() = 0;
};

// This machine: coreclock's machine and probe, the loads of kernels.h.
LoadSystem& RealLoadSystem();

struct LoadTestSettings {
  double seconds = 3.0;              // each step
  double stretch_seconds = 0.1;      // load between two probes of a busy CPU
  double idle_pause_seconds = 0.25;  // between two rounds of the idle CPUs
};

// One CPU over one step.
struct CpuUnderLoad {
  int cpu = -1;
  bool busy = false;
  // The mean of the step's figures; none without one.
  std::optional<double> hz;
  // Relative half-width of a 95 % interval for the CPU's mean clock over the
  // step: the larger of the figures' scatter over their number (Student's t)
  // and their own uncertainties joined (the root of their sum of squares over
  // their number). One figure: its own.
  double uncertainty = 0;
  std::optional<coreclock::Movement> movement;
  // The mean stall share of the probes that the system did not switch out.
  double stall_share = 0;
  int probes = 0;
  int figures = 0;
  std::string why_no_figure;  // "" with a figure
};

// A CPU's figure for a step from its probes (those without a figure are
// counted, not used). `why` is the reason given when no probe was made.
CpuUnderLoad SummariseProbes(int cpu, bool busy, const std::vector<coreclock::CoreClockResult>& probes,
                             const std::string& why = "");

struct StepResult {
  Step step;
  bool ran = false;
  std::string why_not;  // why it did not run: the plan's reason, or "cancelled"
  double seconds = 0;   // how long it ran
  // Every CPU of the machine (online or allowed), ascending; empty when it did not run.
  std::vector<CpuUnderLoad> cpus;
};

struct LoadTestResult {
  Plan plan;
  LoadKindSupport kinds;
  double seconds = 0;  // the setting: each step's length
  std::vector<int> online;
  std::vector<int> allowed;
  std::vector<StepResult> steps;  // one per step of the plan, in order
  bool cancelled = false;
  int StepsRun() const;
};

struct LoadProgress {
  int steps_to_run = 0;  // runnable steps
  int steps_done = 0;
  int current_step = -1;  // the plan's index of the running step; -1 for none
  double fraction = 0;    // 0 to 1, by time
  bool finished = false;
};

class LoadTest {
 public:
  LoadTest(LoadSystem& system, LoadTestSettings settings = {});
  const Plan& GetPlan() const { return result_.plan; }

  // Runs the plan on the calling thread and returns when it is done or
  // cancelled; no thread it started is left running. Once only.
  LoadTestResult Run();
  // From any thread, before or during Run.
  void Cancel();
  bool Cancelled() const { return cancel_.load(); }
  LoadProgress Progress() const;

 private:
  StepResult RunStep(const Step& step);

  LoadSystem& system_;
  LoadTestSettings settings_;
  LoadTestResult result_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  LoadProgress progress_;
  double step_started_ = 0;
  bool step_running_ = false;
};

}  // namespace tarvo::loadtest
