#include "coreclock/feed.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::coreclock {

namespace {

// One worker thread that runs one piece of work at a time, so that the
// window's own thread never waits for a probe.
class BackgroundRunner {
 public:
  BackgroundRunner() : thread_([this] { Loop(); }) {}
  ~BackgroundRunner() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  BackgroundRunner(const BackgroundRunner&) = delete;
  BackgroundRunner& operator=(const BackgroundRunner&) = delete;

  // Hands `work` to the thread; false (and nothing done) while earlier work is still running.
  bool Post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      if (busy_ || stopping_) return false;
      busy_ = true;
      work_ = std::move(work);
    }
    wake_.notify_one();
    return true;
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || busy_; });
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

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> work_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

class SchedulerFeed : public CoreClockFeed {
 public:
  SchedulerFeed(CoreClockServices services, ScheduleSettings settings)
      : scheduler_(std::move(services), settings) {}

  void Request() override { scheduler_.Sample(); }
  std::vector<CoreClockResult> TakeNew() override { return scheduler_.TakeNew(); }
  void SetRate(ProbeRate rate) override { scheduler_.SetRate(rate); }

 protected:
  ProbeScheduler scheduler_;
};

class BackgroundFeed final : public SchedulerFeed {
 public:
  using SchedulerFeed::SchedulerFeed;

  void Request() override {
    runner_.Post([this] { scheduler_.Sample(); });
  }

 private:
  // A member of the derived class, so its thread ends before the scheduler goes.
  BackgroundRunner runner_;
};

}  // namespace

std::unique_ptr<CoreClockFeed> MakeBackgroundFeed(CoreClockServices services, ScheduleSettings settings) {
  settings.thread_of_its_own = true;
  settings.keep_new_results = true;
  return std::make_unique<BackgroundFeed>(std::move(services), settings);
}

std::unique_ptr<CoreClockFeed> MakeInlineFeed(CoreClockServices services, ScheduleSettings settings) {
  settings.keep_new_results = true;
  return std::make_unique<SchedulerFeed>(std::move(services), settings);
}

}  // namespace tarvo::coreclock
