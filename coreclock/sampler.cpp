/*
 * Spreads short probes over the CPUs in turn and pays for them from a credit of processor time.
 * The sampling thread keeps the clock readings, the credit and the round to itself, without a
 * lock; what readers may ask for is written and copied under the mutex. Apart from that, a worker
 * thread with room for one piece of work lets a caller hand off work without waiting for it.
 */
#include "coreclock/sampler.h"

#include <algorithm>
#include <chrono>

namespace tarvo::coreclock {

CoreClockSampler::CoreClockSampler(CoreClockServices services, SamplerSettings settings)
    : services_(services), settings_(settings), probe_(services, settings.probe) {
  std::int64_t frequency = 0;
  // Stays 0 if the clock cannot be read, and then every Sample returns nothing.
  if (services_.source->QueryPerformanceFrequency(frequency) && frequency > 0) frequency_ = frequency;
}

std::optional<CoreClockResult> CoreClockSampler::Sample() {
  if (frequency_ <= 0) return std::nullopt;
  const std::int64_t now = services_.source->QueryPerformanceCounter();
  if (!started_) {
    started_ = true;
    first_ = now;
    credit_ = settings_.burst_seconds;
  } else {
    const double since = static_cast<double>(now - last_) / static_cast<double>(frequency_);
    // At a budget of 0.003, one second adds 0.003 s. A clock that steps back adds nothing.
    credit_ = std::min(settings_.burst_seconds, credit_ + settings_.budget * std::max(0.0, since));
  }
  last_ = now;
  {
    std::lock_guard lock(mutex_);
    elapsed_ = static_cast<double>(now - first_) / static_cast<double>(frequency_);
  }
  // The cost is known only afterwards, so credit may go below zero: 0.0005 less a probe of 0.0012
  // leaves -0.0007, repaid in about 0.23 s.
  if (credit_ < 0) return std::nullopt;

  if (next_ >= round_.size()) {
    // Read again for each round, so a changed affinity counts from the next round on.
    round_ = services_.machine->GetAffinity();
    next_ = 0;
    if (round_.empty()) return std::nullopt;
  }
  // Runs outside the lock, so readers do not wait for a probe.
  CoreClockResult result = probe_.ProbeCpu(round_[next_++]);
  result.probed_unix_time =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  credit_ -= result.probe_processor_seconds;

  std::lock_guard lock(mutex_);
  spent_ += result.probe_processor_seconds;
  hardware_counter_ = probe_.HardwareCounterAvailable();
  newest_ = result;
  const auto at = std::lower_bound(latest_.begin(), latest_.end(), result.cpu,
                                   [](const CoreClockResult& held, int cpu) { return held.cpu < cpu; });
  if (at != latest_.end() && at->cpu == result.cpu) {
    *at = result;
  } else {
    latest_.insert(at, result);
  }
  if (new_.size() >= kKeptResults) new_.erase(new_.begin());
  new_.push_back(result);
  return result;
}

std::optional<CoreClockResult> CoreClockSampler::Newest() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

std::vector<CoreClockResult> CoreClockSampler::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

std::vector<CoreClockResult> CoreClockSampler::TakeNew() {
  std::lock_guard lock(mutex_);
  std::vector<CoreClockResult> taken;
  taken.swap(new_);
  return taken;
}

double CoreClockSampler::SpentSeconds() const {
  std::lock_guard lock(mutex_);
  return spent_;
}

double CoreClockSampler::ElapsedSeconds() const {
  std::lock_guard lock(mutex_);
  return elapsed_;
}

bool CoreClockSampler::HardwareCounterAvailable() const {
  std::lock_guard lock(mutex_);
  return hardware_counter_;
}

// The thread is the last member declared, so the mutex and flags exist before Loop uses them.
BackgroundRunner::BackgroundRunner() : thread_([this] { Loop(); }) {}

BackgroundRunner::~BackgroundRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool BackgroundRunner::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (busy_ || stopping_) return false;
    busy_ = true;
    work_ = std::move(work);
  }
  wake_.notify_one();
  return true;
}

void BackgroundRunner::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || busy_; });
    // Checked before the work: a piece not yet begun is dropped at shutdown, while a running one
    // is finished before the join returns.
    if (stopping_) return;
    std::function<void()> work = std::move(work_);
    lock.unlock();
    try {
      work();
    } catch (...) {
      // A probe that fails leaves the figures as they were; the thread goes on.
    }
    lock.lock();
    busy_ = false;
  }
}

}  // namespace tarvo::coreclock
