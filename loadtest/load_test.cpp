/*
 * Runs a plan of load steps and sums up the core clock probes taken during each. The constructor
 * asks the LoadSystem for the CPUs and kinds and fixes the plan, which Run then works through on
 * the caller's thread. For each runnable step, RunStep starts a thread per busy CPU and one that
 * probes the idle CPUs, joins them and passes the probes to SummariseProbes. Progress and Cancel
 * can be called from another thread meanwhile: mutex_ guards the progress and step times they
 * share with Run.
 */
#include "loadtest/load_test.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "coreclock/estimator.h"
#include "coreclock/report.h"

namespace tarvo::loadtest {

CpuUnderLoad SummariseProbes(int cpu, bool busy, const std::vector<coreclock::CoreClockResult>& probes,
                             const std::string& why) {
  CpuUnderLoad summary;
  summary.cpu = cpu;
  summary.busy = busy;
  summary.probes = static_cast<int>(probes.size());
  std::vector<double> figures;
  std::vector<coreclock::TimedFigure> timed;
  double own_squares = 0;
  double stall_sum = 0;
  int stall_count = 0;
  for (const coreclock::CoreClockResult& probe : probes) {
    // A probe without a positive figure is left out of the means but still counts in
    // summary.probes.
    if (!probe.hz || !(*probe.hz > 0)) continue;
    figures.push_back(*probe.hz);
    timed.push_back({probe.probed_unix_time.value_or(0.0), *probe.hz});
    own_squares += probe.uncertainty * probe.uncertainty;
    // A probe that was switched out still gives a clock figure, but its stall share is not used.
    if (!probe.timing.switched_out) {
      stall_sum += probe.stall_share;
      ++stall_count;
    }
  }
  summary.figures = static_cast<int>(figures.size());
  if (figures.empty()) {
    if (!why.empty()) {
      summary.why_no_figure = why;
    } else if (probes.empty()) {
      summary.why_no_figure = "no probe ended within the step";
    } else {
      summary.why_no_figure = coreclock::WhyNoFigure(probes.back());
    }
    return summary;
  }
  const double n = static_cast<double>(figures.size());
  double mean = 0;
  for (const double figure : figures) mean += figure;
  mean /= n;
  // The probes' own error in the mean: two at 0.002 each give sqrt(0.000008) / 2, about 0.0014.
  const double own = std::sqrt(own_squares) / n;
  double scatter = 0;
  if (figures.size() > 1) {
    double squares = 0;
    for (const double figure : figures) squares += (figure - mean) * (figure - mean);
    const double deviation = std::sqrt(squares / (n - 1));
    // Half of a 95 % interval for the mean, as a fraction of it. Figures of 4.9 and 5.1 GHz have a
    // deviation of 0.141; with a factor of about 12.7 for one degree of freedom that gives 12.7 *
    // 0.141 / 1.414 / 5, about 0.25. A single figure has no scatter.
    scatter = coreclock::StudentT975(n - 1) * deviation / std::sqrt(n) / mean;
  }
  summary.hz = mean;
  summary.uncertainty = std::max(own, scatter);
  summary.movement = coreclock::MovementOf(timed);
  summary.stall_share = stall_count > 0 ? stall_sum / stall_count : 0.0;
  return summary;
}

int LoadTestResult::StepsRun() const {
  return static_cast<int>(
      std::count_if(steps.begin(), steps.end(), [](const StepResult& s) { return s.ran; }));
}

LoadTest::LoadTest(LoadSystem& system, LoadTestSettings settings) : system_(system), settings_(settings) {
  result_.online = system_.OnlineCpus();
  result_.allowed = system_.AllowedCpus();
  result_.kinds = system_.Kinds();
  result_.seconds = settings_.seconds;
  result_.plan = PlanSteps(result_.online, result_.allowed, result_.kinds);
  // Steps that cannot run are not counted; otherwise the fraction would stall below 1 until the
  // end.
  progress_.steps_to_run = static_cast<int>(std::count_if(
      result_.plan.steps.begin(), result_.plan.steps.end(), [](const Step& s) { return s.runnable; }));
}

void LoadTest::Cancel() {
  {
    // The lock is needed although cancel_ is atomic: without it the change could fall between the
    // idle thread's test and its sleep, and that thread would miss the wake-up and sleep out its
    // pause.
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
  }
  wake_.notify_all();
}

LoadProgress LoadTest::Progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadProgress progress = progress_;
  if (progress.finished || progress.steps_to_run == 0) {
    progress.fraction = progress.finished ? 1.0 : 0.0;
    return progress;
  }
  // With 2 of 8 steps done and half of the next one's time gone, the fraction is 2.5 / 8 = 0.3125.
  // The clamp holds a step that overruns at 1.
  double within = 0;
  if (step_running_ && settings_.seconds > 0)
    within = std::clamp((system_.Steady() - step_started_) / settings_.seconds, 0.0, 1.0);
  progress.fraction = std::clamp((progress.steps_done + within) / progress.steps_to_run, 0.0, 1.0);
  return progress;
}

// Call it once for each object, since it appends to result_.steps. Each planned step gets an entry
// even after a cancel, so the indexes match the plan's.
LoadTestResult LoadTest::Run() {
  for (std::size_t i = 0; i < result_.plan.steps.size(); ++i) {
    const Step& step = result_.plan.steps[i];
    StepResult outcome;
    if (!step.runnable) {
      outcome.step = step;
      outcome.why_not = step.why_not;
    } else if (cancel_) {
      outcome.step = step;
      outcome.why_not = "cancelled";
    } else {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.current_step = static_cast<int>(i);
      }
      outcome = RunStep(step);
      std::lock_guard<std::mutex> lock(mutex_);
      if (outcome.ran) ++progress_.steps_done;
    }
    result_.steps.push_back(std::move(outcome));
  }
  result_.cancelled = cancel_;
  std::lock_guard<std::mutex> lock(mutex_);
  progress_.current_step = -1;
  progress_.finished = true;
  return result_;
}

StepResult LoadTest::RunStep(const Step& step) {
  StepResult outcome;
  outcome.step = step;
  // Neither list need contain the other, so both are merged; std::unique drops only neighbours,
  // hence the sort. Online 0 1 2 and allowed 1 2 3 give 0 1 2 3.
  std::vector<int> machine_cpus = result_.online;
  machine_cpus.insert(machine_cpus.end(), result_.allowed.begin(), result_.allowed.end());
  std::sort(machine_cpus.begin(), machine_cpus.end());
  machine_cpus.erase(std::unique(machine_cpus.begin(), machine_cpus.end()), machine_cpus.end());
  std::vector<int> idle;
  for (const int cpu : machine_cpus) {
    const bool busy = std::find(step.busy_cpus.begin(), step.busy_cpus.end(), cpu) != step.busy_cpus.end();
    const bool allowed =
        std::find(result_.allowed.begin(), result_.allowed.end(), cpu) != result_.allowed.end();
    if (!busy && allowed) idle.push_back(cpu);
  }

  const double started = system_.Steady();
  const double end = started + settings_.seconds;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step_started_ = started;
    step_running_ = true;
  }
  // Sized before the threads start and never resized. Each busy thread writes only its own element
  // and the idle thread only idle_probes, and they are read after the joins, so no lock is needed.
  std::vector<std::vector<coreclock::CoreClockResult>> busy_probes(step.busy_cpus.size());
  std::vector<std::string> busy_why(step.busy_cpus.size());
  std::vector<std::vector<coreclock::CoreClockResult>> idle_probes(idle.size());
  bool busy_done = false;

  const auto busy_work = [&](std::size_t index) {
    const int cpu = step.busy_cpus[index];
    if (!system_.Pin(cpu)) {
      busy_why[index] = "the load could not be moved to it";
      return;
    }
    const std::unique_ptr<CpuProber> prober = system_.MakeProber();
    // At least one stretch and one probe, even for a thread that started
    // late on a crowded machine.
    do {
      const double now = system_.Steady();
      system_.Load(step.load, std::min(end, now + settings_.stretch_seconds), cancel_);
      if (cancel_) break;
      coreclock::CoreClockResult probe = prober->Here(cpu);
      probe.probed_unix_time = system_.UnixTime();
      busy_probes[index].push_back(std::move(probe));
    } while (!cancel_ && system_.Steady() < end);
  };
  const auto idle_work = [&] {
    const std::unique_ptr<CpuProber> prober = system_.MakeProber();
    std::unique_lock<std::mutex> lock(mutex_);
    // One round at least, however soon the busy CPUs are done.
    for (bool first = true; !cancel_ && (first || !busy_done); first = false) {
      // Released while probing, so that Progress and Cancel need not wait for a whole round.
      lock.unlock();
      for (std::size_t i = 0; i < idle.size() && !cancel_; ++i) {
        coreclock::CoreClockResult probe = prober->Cpu(idle[i]);
        probe.probed_unix_time = system_.UnixTime();
        idle_probes[i].push_back(std::move(probe));
      }
      lock.lock();
      wake_.wait_for(lock, std::chrono::duration<double>(settings_.idle_pause_seconds),
                     [&] { return cancel_.load() || busy_done; });
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(step.busy_cpus.size() + 1);
  for (std::size_t i = 0; i < step.busy_cpus.size(); ++i) threads.emplace_back(busy_work, i);
  std::thread idle_thread;
  if (!idle.empty()) idle_thread = std::thread(idle_work);
  // The order matters: the busy threads end by the clock, but the idle thread ends only on
  // busy_done or a cancel. Joining it before the flag is set would block for good.
  for (std::thread& thread : threads) thread.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    busy_done = true;
  }
  wake_.notify_all();
  if (idle_thread.joinable()) idle_thread.join();
  const double finished = system_.Steady();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step_running_ = false;
  }

  // A cancel seen here drops the step's probes, even if its threads had finished, so a step marked
  // as run was not cut short.
  if (cancel_) {
    outcome.why_not = "cancelled";
    return outcome;
  }
  outcome.ran = true;
  outcome.seconds = std::max(0.0, finished - started);
  for (const int cpu : machine_cpus) {
    const auto busy_at = std::find(step.busy_cpus.begin(), step.busy_cpus.end(), cpu);
    if (busy_at != step.busy_cpus.end()) {
      const auto index = static_cast<std::size_t>(busy_at - step.busy_cpus.begin());
      outcome.cpus.push_back(SummariseProbes(cpu, true, busy_probes[index], busy_why[index]));
      continue;
    }
    const auto idle_at = std::find(idle.begin(), idle.end(), cpu);
    if (idle_at != idle.end()) {
      outcome.cpus.push_back(
          SummariseProbes(cpu, false, idle_probes[static_cast<std::size_t>(idle_at - idle.begin())]));
    } else {
      outcome.cpus.push_back(SummariseProbes(cpu, false, {}, NotAllowedReason(cpu)));
    }
  }
  return outcome;
}

}  // namespace tarvo::loadtest
