/*
 * Spreads clock probes over the CPUs within a budget of processor time and keeps what they found.
 * A sample refills the budget, refreshes the CPU list, ranks the allowed CPUs by need, probes as
 * many as the credit covers and charges what was really spent. Each result passes through Record,
 * which updates the per-CPU records that the next ranking reads. One mutex guards what other
 * threads may read, while the credit, cost sums and CPU lists belong to the probing thread and are
 * used without it. Sample and ProbeAll must therefore not run at the same time.
 */
#include "coreclock/scheduler.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace tarvo::coreclock {

std::uint64_t ProbeCounts::Total() const {
  std::uint64_t total = 0;
  for (const std::uint64_t count : by_outcome) total += count;
  return total;
}

ProbeScheduler::ProbeScheduler(CoreClockServices services, ScheduleSettings settings)
    : services_(std::move(services)),
      settings_(settings),
      probe_(services_, settings.probe),
      recent_(settings.recent) {
  std::int64_t frequency = 0;
  // Without a usable frequency the field stays 0, which makes Sample return nothing unless a
  // steady clock was supplied.
  if (services_.source->QueryPerformanceFrequency(frequency) && frequency > 0) {
    frequency_ = static_cast<double>(frequency);
  }
}

double ProbeScheduler::SteadySeconds() const {
  if (services_.steady) return services_.steady();
  if (frequency_ <= 0) return 0;
  return static_cast<double>(services_.source->QueryPerformanceCounter()) / frequency_;
}

void ProbeScheduler::RefreshCpus(double now) {
  if (cpus_read_ && now - cpus_read_at_ < settings_.cpu_list_seconds) return;
  cpus_ = probe_.CpusToProbe(allowed_);
  cpus_read_ = true;
  cpus_read_at_ = now;
  std::lock_guard lock(mutex_);
  for (const int cpu : cpus_) {
    const auto at = std::lower_bound(records_.begin(), records_.end(), cpu,
                                     [](const CpuRecord& held, int number) { return held.cpu < number; });
    // Inserting at the lower bound keeps the records in CPU order, which the binary searches here
    // and in Record and Sample rely on. Nothing removes a record, so a CPU that leaves the list
    // keeps its history.
    if (at == records_.end() || at->cpu != cpu) records_.insert(at, CpuRecord{cpu, {}, {}, {}, 0, 0});
  }
}

void ProbeScheduler::Refill(double now) {
  // Rate takes the mutex itself, so it has to be called before this method locks it; the mutex is
  // not recursive.
  const double share = Rate() == ProbeRate::Watching ? settings_.watching_share : settings_.background_share;
  if (!started_) {
    started_ = true;
    first_ = now;
    credit_ = BurstSeconds();
  } else {
    // A long wait between samples (a monitor's period of 15 s) brings its
    // whole share; what is left over carries up to the burst.
    const double earned = share * std::max(0.0, now - last_);
    // With a burst of 0.002 s, a share of 0.001 and a wait of 15 s, 0.015 s is earned, so a credit
    // of 0.002 grows to 0.017. After a further wait of 1 s the cap is 0.003, and the unused rest
    // is dropped. A negative credit is paid off first.
    credit_ = std::min(BurstSeconds() + earned, credit_ + earned);
  }
  last_ = now;
  std::lock_guard lock(mutex_);
  elapsed_ = now - first_;
}

void ProbeScheduler::Record(CoreClockResult& result) {
  std::lock_guard lock(mutex_);
  // Apply comes before the copies below, so the records, the newest result and the caller's vector
  // all hold the completed result.
  recent_.Apply(result);
  ++probes_;
  hardware_counter_ = probe_.HardwareCounterAvailable();
  hardware_counter_note_ = probe_.HardwareCounterNote();
  newest_ = result;
  const auto at = std::lower_bound(records_.begin(), records_.end(), result.cpu,
                                   [](const CpuRecord& held, int number) { return held.cpu < number; });
  CpuRecord& record = (at != records_.end() && at->cpu == result.cpu)
                          ? *at
                          : *records_.insert(at, CpuRecord{result.cpu, {}, {}, {}, 0, 0});
  record.latest = result;
  if (result.hz) {
    record.last_figure = result;
    record.figures_hz_sum += *result.hz;
  }
  // Two failures and then a figure give 1, 2, 0. Only the value 1 earns the early retry in Sample.
  record.failures_in_a_row = result.hz ? 0 : record.failures_in_a_row + 1;
  ++record.probes.by_outcome[static_cast<std::size_t>(OutcomeOf(result))];
  if (!settings_.keep_new_results) return;
  // Dropping the oldest result bounds the queue when nobody calls TakeNew for long.
  if (new_.size() >= kKeptResults) new_.pop_front();
  new_.push_back(result);
}

// With steps of 15 ms the cap is 30 ms instead of the default 2 ms; with a fine clock
// burst_seconds decides.
double ProbeScheduler::BurstSeconds() const {
  // A processor clock that moves in ticks charges a sample nothing or a whole
  // tick; its sum stays true, so a bucket that holds two ticks keeps the
  // share over time without a tick emptying it for seconds.
  return std::max(settings_.burst_seconds, 2.0 * services_.machine->ThreadProcessorStepSeconds());
}

std::vector<CoreClockResult> ProbeScheduler::Sample() {
  if (frequency_ <= 0 && !services_.steady) return {};
  Machine& machine = *services_.machine;
  // On a thread of its own the count starts where the last sample or ProbeAll ended, so waking and
  // waiting between samples are charged too. Otherwise only the time from here on counts.
  const double processor_begin = settings_.thread_of_its_own && processor_at_end_
                                     ? *processor_at_end_
                                     : machine.ThreadProcessorSeconds();
  const double now = SteadySeconds();
  Refill(now);
  RefreshCpus(now);

  // The CPUs in order of need: never probed, then just failed for the first
  // time, then the one probed longest ago (the CPU's number breaks ties).
  std::vector<std::tuple<int, double, int>> order;
  {
    std::lock_guard lock(mutex_);
    for (const int cpu : allowed_) {
      const auto at = std::lower_bound(records_.begin(), records_.end(), cpu,
                                       [](const CpuRecord& held, int number) { return held.cpu < number; });
      const CpuRecord* record = (at != records_.end() && at->cpu == cpu) ? &*at : nullptr;
      if (record == nullptr || !record->latest) {
        order.emplace_back(0, 0.0, cpu);
      } else {
        const int need = record->failures_in_a_row == 1 ? 1 : 2;
        order.emplace_back(need, record->latest->probed_unix_time.value_or(0), cpu);
      }
    }
  }
  // Tuples compare by need, then time, then CPU. If CPU 3 was never probed, CPU 1 has just failed,
  // and CPUs 0 and 2 were last probed at 100 and 90, the order is 3, 1, 2, 0.
  std::sort(order.begin(), order.end());

  // As many as the bucket holds at the mean cost so far; one while it is not empty.
  const double already = std::max(0.0, machine.ThreadProcessorSeconds() - processor_begin);
  std::vector<int> chosen;
  // A credit in debt chooses no CPU, but the sample still runs to its end so that its own overhead
  // is charged.
  if (credit_ - already >= 0) {
    // A probe's mean cost so far; where the processor clock moves in ticks,
    // most probes read as none, and the plan takes their elapsed time, which
    // is never less.
    const bool coarse = machine.ThreadProcessorStepSeconds() > 1e-4;
    const double mean_cost = probe_cost_count_ > 0 ? (coarse ? probe_elapsed_sum_ : probe_cost_sum_) /
                                                         static_cast<double>(probe_cost_count_)
                                                   : 0;
    for (const auto& [need, probed, cpu] : order) {
      const double planned = mean_cost * static_cast<double>(chosen.size());
      // Until a probe's cost is known, one probe is the plan.
      if (!chosen.empty() && (mean_cost <= 0 || credit_ - already - planned - mean_cost < 0)) break;
      chosen.push_back(cpu);
    }
  }
  std::vector<CoreClockResult> results = Probe(chosen);
  const double processor_end = machine.ThreadProcessorSeconds();
  const double spent = std::max(0.0, processor_end - processor_begin);
  processor_at_end_ = processor_end;
  // The measured time is charged, not the plan, so the credit may fall below zero; later samples
  // then wait until refills have made up the debt.
  credit_ -= spent;
  // Locked only now, because Probe reaches Record, which takes the same mutex.
  std::lock_guard lock(mutex_);
  spent_ += spent;
  return results;
}

std::vector<CoreClockResult> ProbeScheduler::Probe(const std::vector<int>& cpus) {
  std::vector<int> allowed;
  std::vector<int> outside;
  // The binary search needs allowed_ in ascending order. CPUs outside it are not probed but still
  // get a result, so the caller receives one for each CPU it asked for.
  for (const int cpu : cpus) {
    (std::binary_search(allowed_.begin(), allowed_.end(), cpu) ? allowed : outside).push_back(cpu);
  }
  std::vector<CoreClockResult> results = probe_.ProbeCpus(allowed);
  for (const int cpu : outside) results.push_back(probe_.NotAllowed(cpu));
  std::sort(results.begin(), results.end(),
            [](const CoreClockResult& a, const CoreClockResult& b) { return a.cpu < b.cpu; });
  for (CoreClockResult& result : results) {
    // Stamped before Record copies the result, as Sample ranks CPUs by this time.
    result.probed_unix_time = UnixTimeNow(services_);
    // Results without a completed probe would pull the mean cost down and make Sample plan too
    // many probes.
    if (result.status == CpuStatus::Probed) {
      probe_cost_sum_ += result.probe_processor_seconds;
      probe_elapsed_sum_ += result.probe_seconds;
      ++probe_cost_count_;
    }
    Record(result);
  }
  return results;
}

std::vector<CoreClockResult> ProbeScheduler::ProbeAll() {
  Machine& machine = *services_.machine;
  const double processor_begin = machine.ThreadProcessorSeconds();
  const double now = SteadySeconds();
  Refill(now);
  cpus_read_ = false;  // a round of every CPU reads the list afresh
  RefreshCpus(now);
  std::vector<CoreClockResult> results = Probe(cpus_);
  const double processor_end = machine.ThreadProcessorSeconds();
  const double spent = std::max(0.0, processor_end - processor_begin);
  // Moving this mark past the round keeps a scheduler with its own thread from charging the round
  // to the next sample. The credit itself is left alone here.
  processor_at_end_ = processor_end;
  std::lock_guard lock(mutex_);
  spent_ += spent;
  return results;
}

void ProbeScheduler::SetRate(ProbeRate rate) {
  std::lock_guard lock(mutex_);
  rate_ = rate;
}

ProbeRate ProbeScheduler::Rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

std::vector<CpuRecord> ProbeScheduler::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::optional<CoreClockResult> ProbeScheduler::Newest() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

std::vector<CoreClockResult> ProbeScheduler::TakeNew() {
  std::lock_guard lock(mutex_);
  std::vector<CoreClockResult> taken(std::make_move_iterator(new_.begin()),
                                     std::make_move_iterator(new_.end()));
  // Moving the elements out leaves their shells in the queue, so it must be emptied before the
  // lock is released.
  new_.clear();
  return taken;
}

double ProbeScheduler::SpentSeconds() const {
  std::lock_guard lock(mutex_);
  return spent_;
}

double ProbeScheduler::ElapsedSeconds() const {
  std::lock_guard lock(mutex_);
  return elapsed_;
}

std::size_t ProbeScheduler::ProbeCount() const {
  std::lock_guard lock(mutex_);
  return probes_;
}

bool ProbeScheduler::HardwareCounterAvailable() const {
  std::lock_guard lock(mutex_);
  return hardware_counter_;
}

std::string ProbeScheduler::HardwareCounterNote() const {
  std::lock_guard lock(mutex_);
  return hardware_counter_note_;
}

double ProbeScheduler::UncertaintyOfMean(int cpu, int rounds, double own_uncertainty) const {
  std::lock_guard lock(mutex_);
  return recent_.UncertaintyOfMean(cpu, rounds, own_uncertainty);
}

}  // namespace tarvo::coreclock
