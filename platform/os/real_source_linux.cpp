// The machine itself on Linux x86-64.
//
// Counters and clocks:
//   ReadCycles                 one RDTSC.
//   QueryPerformanceCounter    CLOCK_MONOTONIC_RAW in nanoseconds, so the
//                              performance frequency is always 1,000,000,000
//                              and the counter always exists.
//   GetTickCount               CLOCK_MONOTONIC in milliseconds, truncated to
//                              32 bits (wraps after about 49.7 days).
//   Now                        CLOCK_REALTIME turned into local time
//                              (localtime_r), as a date-time real to the
//                              millisecond.
//   Sleep                      nanosleep, resumed with the remaining time when
//                              a signal interrupts it.
//   Cpuid                      one CPUID with EAX = leaf and ECX = 0, with no
//                              test of the highest supported leaf.
//
// Priorities. Linux has no priority class of a process apart from its threads;
// a thread has a scheduling policy and, under the ordinary policy, a nice value.
// The class is applied to every thread of the process and the thread priority
// to the calling thread, combined like this:
//
//   class Normal               nice = N (the nice the program was started with, usually 0)
//   class High                 nice = N - 10
//   class Realtime             SCHED_FIFO; if the system refuses it, nice -20
//
//   thread priority            under Normal/High       under Realtime (FIFO level)
//   Idle                       nice 19                 1
//   Lowest, BelowNormal        class nice + 2, + 1     48, 49
//   Normal                     class nice              50
//   AboveNormal, Highest       class nice - 1, - 2     51, 52
//   TimeCritical               SCHED_FIFO level 1,     the highest FIFO level
//                              else nice -20
//
// (nice values are clamped to -20..19). Raising a priority needs CAP_SYS_NICE
// or a matching RLIMIT_NICE/RLIMIT_RTPRIO; without it the request fails in
// silence and nothing changes. Lowering is always allowed, so a level that was
// read before a raise can always be restored: if the raise failed nothing
// changed and the restore asks for what is already in force. The getters return
// the level that is really in force: the last one that was applied
// successfully.
#include <cpuid.h>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/counter.h"
#include "platform/os/date_time.h"
#include "platform/os/hardware_source.h"

namespace tarvo::os {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t ClockNanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// What the scheduler is asked to do with one thread.
struct Schedule {
  bool fifo = false;
  int value = 0;  // the FIFO level when fifo, the nice value otherwise
};

bool Apply(pid_t thread, const Schedule& schedule) {
  sched_param param{};
  if (schedule.fifo) {
    param.sched_priority = schedule.value;
    return sched_setscheduler(thread, SCHED_FIFO, &param) == 0;
  }
  // The nice value first: it is the step that may be refused, and setting it
  // under SCHED_FIFO changes nothing until the thread leaves that policy.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), schedule.value) != 0) return false;
  if (sched_getscheduler(thread) != SCHED_OTHER) {
    param.sched_priority = 0;
    return sched_setscheduler(thread, SCHED_OTHER, &param) == 0;  // always allowed
  }
  return true;
}

// Tries the schedules in order; true when one of them took effect.
bool ApplyFirst(pid_t thread, const std::vector<Schedule>& candidates) {
  return std::any_of(candidates.begin(), candidates.end(),
                     [thread](const Schedule& schedule) { return Apply(thread, schedule); });
}

int ClampNice(int nice) { return std::clamp(nice, -20, 19); }

int FifoLevel(ThreadPriority thread) {
  switch (thread) {
    case ThreadPriority::Idle:
      return 1;
    case ThreadPriority::TimeCritical:
      return sched_get_priority_max(SCHED_FIFO);
    default:
      return 50 + static_cast<int>(thread);
  }
}

int NiceFor(int class_nice, ThreadPriority thread) {
  switch (thread) {
    case ThreadPriority::Idle:
      return 19;
    case ThreadPriority::TimeCritical:
      return -20;
    default:
      // Lowest = -2 ... Highest = 2 in the Windows numbering; a higher priority is a lower nice.
      return ClampNice(class_nice - static_cast<int>(thread));
  }
}

class Priorities {
 public:
  Priorities() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    base_nice_ = errno == 0 ? nice : 0;
  }

  PriorityClass GetClass() {
    std::lock_guard lock(mutex_);
    return class_;
  }

  void SetClass(PriorityClass priority) {
    std::lock_guard lock(mutex_);
    const pid_t self = CurrentThreadId();
    if (!ApplyFirst(self, Candidates(priority, LevelOf(self)))) return;
    class_ = priority;
    for (pid_t thread : ThreadsOfProcess()) {
      if (thread != self) ApplyFirst(thread, Candidates(priority, LevelOf(thread)));
    }
  }

  ThreadPriority GetThread() {
    std::lock_guard lock(mutex_);
    return LevelOf(CurrentThreadId());
  }

  void SetThread(ThreadPriority priority) {
    std::lock_guard lock(mutex_);
    const pid_t self = CurrentThreadId();
    if (!ApplyFirst(self, Candidates(class_, priority))) return;
    if (priority == ThreadPriority::Normal) {
      thread_levels_.erase(self);
    } else {
      thread_levels_[self] = priority;
    }
  }

 private:
  std::vector<Schedule> Candidates(PriorityClass priority, ThreadPriority thread) const {
    switch (priority) {
      case PriorityClass::Realtime:
        return {{true, FifoLevel(thread)}, {false, NiceFor(-20, thread)}};
      case PriorityClass::High:
        return Ordinary(base_nice_ - 10, thread);
      case PriorityClass::Normal:
        break;
    }
    return Ordinary(base_nice_, thread);
  }

  static std::vector<Schedule> Ordinary(int class_nice, ThreadPriority thread) {
    if (thread == ThreadPriority::TimeCritical) return {{true, 1}, {false, -20}};
    return {{false, NiceFor(class_nice, thread)}};
  }

  ThreadPriority LevelOf(pid_t thread) const {
    const auto it = thread_levels_.find(thread);
    return it == thread_levels_.end() ? ThreadPriority::Normal : it->second;
  }

  static std::vector<pid_t> ThreadsOfProcess() {
    std::vector<pid_t> threads;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return threads;
    while (const dirent* entry = readdir(dir)) {
      const long id = std::strtol(entry->d_name, nullptr, 10);
      if (id > 0) threads.push_back(static_cast<pid_t>(id));
    }
    closedir(dir);
    return threads;
  }

  std::mutex mutex_;
  int base_nice_ = 0;
  PriorityClass class_ = PriorityClass::Normal;
  std::map<pid_t, ThreadPriority> thread_levels_;  // threads whose level is not Normal
};

class LinuxSource final : public HardwareSource {
 public:
  // Touch every clock once, so that the first reading inside a measured
  // interval costs what every later one does: the first use of a clock pages
  // in the kernel's shared time data (tens of microseconds in a virtual
  // machine) and the first local time loads the time-zone file.
  LinuxSource() {
    QueryPerformanceCounter();
    GetTickCount();
    Now();
  }

  std::int64_t ReadCycles() override { return static_cast<std::int64_t>(ReadCounter()); }

  bool QueryPerformanceFrequency(std::int64_t& frequency) override {
    frequency = kNanosecondsPerSecond;
    return true;
  }

  std::int64_t QueryPerformanceCounter() override { return ClockNanoseconds(CLOCK_MONOTONIC_RAW); }

  std::uint32_t GetTickCount() override {
    const auto ms = static_cast<std::uint64_t>(ClockNanoseconds(CLOCK_MONOTONIC) / 1'000'000);
    return static_cast<std::uint32_t>(ms & 0xFFFF'FFFFu);
  }

  double Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          std::min(local.tm_sec, 59), static_cast<int>(now.tv_nsec / 1'000'000));
  }

  void Sleep(std::uint32_t milliseconds) override {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1'000'000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
  }

  CpuidResult Cpuid(std::uint32_t leaf) override {
    CpuidResult result;
    __cpuid_count(leaf, 0, result.eax, result.ebx, result.ecx, result.edx);
    return result;
  }

  PriorityClass GetPriorityClass() override { return priorities_.GetClass(); }
  void SetPriorityClass(PriorityClass priority) override { priorities_.SetClass(priority); }
  ThreadPriority GetThreadPriority() override { return priorities_.GetThread(); }
  void SetThreadPriority(ThreadPriority priority) override { priorities_.SetThread(priority); }

 private:
  Priorities priorities_;
};

}  // namespace

HardwareSource& RealSource() {
  static LinuxSource source;
  return source;
}

}  // namespace tarvo::os
