// The core clock's view of a Linux system:
//
//   OnlineCpus        /sys/devices/system/cpu/online (a list such as "0-3,6"),
//                     else the number of online processors from sysconf.
//   Get/SetAffinity   sched_getaffinity / sched_setaffinity of the calling thread.
//   KernelCurrentHz   cpufreq's scaling_cur_freq of the CPU, in kHz.
//   KernelCounterHz   /sys/devices/system/cpu/cpu0/tsc_freq_khz where the kernel
//                     exports it, else its log (/dev/kmsg): "tsc: Refined TSC
//                     clocksource calibration: X MHz", else "tsc: Detected X MHz
//                     processor".
//   ThreadProcessorSeconds  CLOCK_THREAD_CPUTIME_ID.
//   InvoluntarySwitches     getrusage(RUSAGE_THREAD): ru_nivcsw.
//   OpenCycleCounter  perf_event_open: the CPU-cycles hardware event of the
//                     calling thread on whatever CPU it runs, user space only
//                     (which every paranoia level up to 2 allows).
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "coreclock/chains.h"
#include "coreclock/kernel_text.h"
#include "coreclock/machine.h"
#include "platform/os/clock.h"

namespace tarvo::coreclock {

namespace {

// The first line of a small file of the kernel's (at most 4 kB read). Plain
// system calls: a stream costs its locale and buffers at every probe.
std::optional<std::string> ReadFirstLine(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[4096];
  ssize_t got = 0;
  do {
    got = read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::string_view text(buffer, static_cast<std::size_t>(got));
  return std::string(text.substr(0, text.find('\n')));
}

std::optional<double> ReadKilohertz(const std::string& path) {
  const std::optional<std::string> line = ReadFirstLine(path);
  if (!line) return std::nullopt;
  char* end = nullptr;
  const double khz = std::strtod(line->c_str(), &end);
  if (end == line->c_str() || !(khz > 0)) return std::nullopt;
  return khz * 1000.0;
}

// The kernel log's records (/dev/kmsg, read without waiting).
std::optional<KernelCounterFigure> CounterFigureFromKernelLog() {
  const int fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::string> records;
  char record[8192];
  for (;;) {
    const ssize_t got = read(fd, record, sizeof record - 1);
    if (got < 0) {
      if (errno == EINTR || errno == EPIPE) continue;  // EPIPE: records overwritten while reading
      break;                                           // EAGAIN: the end of the log
    }
    if (got == 0) break;
    records.emplace_back(record, static_cast<std::size_t>(got));
  }
  close(fd);
  return CounterFigureFromLog(records);
}

class PerfCycleCounter final : public HardwareCycleCounter {
 public:
  explicit PerfCycleCounter(int fd) : fd_(fd) {}
  ~PerfCycleCounter() override { close(fd_); }
  PerfCycleCounter(const PerfCycleCounter&) = delete;
  PerfCycleCounter& operator=(const PerfCycleCounter&) = delete;

  std::optional<std::uint64_t> Read() override {
    // value, time enabled, time running: a count that was not running the
    // whole time it was enabled (shared with other users of the counters and
    // scaled by the kernel) is no count of cycles.
    std::uint64_t data[3] = {};
    if (read(fd_, data, sizeof data) != static_cast<ssize_t>(sizeof data)) return std::nullopt;
    return WholeCount(data[0], data[1], data[2]);
  }

 private:
  int fd_;
};

class LinuxMachine final : public Machine {
 public:
  std::vector<int> OnlineCpus() override {
    if (const std::optional<std::string> line = ReadFirstLine("/sys/devices/system/cpu/online")) {
      std::vector<int> cpus = ParseCpuList(*line);
      if (!cpus.empty()) return cpus;
    }
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<int> cpus;
    for (long cpu = 0; cpu < count; ++cpu) cpus.push_back(static_cast<int>(cpu));
    return cpus;
  }

  std::vector<int> GetAffinity() override {
    // Grow the set until the kernel's mask fits in it.
    for (int size = 1024; size <= 1 << 16; size *= 2) {
      cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(size));
      const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(size));
      CPU_ZERO_S(bytes, set);
      if (sched_getaffinity(0, bytes, set) == 0) {
        std::vector<int> cpus;
        for (int cpu = 0; cpu < size; ++cpu) {
          if (CPU_ISSET_S(static_cast<std::size_t>(cpu), bytes, set)) cpus.push_back(cpu);
        }
        CPU_FREE(set);
        return cpus;
      }
      const int error = errno;
      CPU_FREE(set);
      if (error != EINVAL) break;
    }
    return {};
  }

  bool SetAffinity(const std::vector<int>& cpus) override {
    int highest = 0;
    for (const int cpu : cpus) {
      if (cpu < 0) return false;
      highest = std::max(highest, cpu);
    }
    const std::size_t size = static_cast<std::size_t>(highest) + 1;
    cpu_set_t* set = CPU_ALLOC(size);
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    for (const int cpu : cpus) CPU_SET_S(static_cast<std::size_t>(cpu), bytes, set);
    const bool done = sched_setaffinity(0, bytes, set) == 0;
    CPU_FREE(set);
    return done;
  }

  std::optional<double> KernelCurrentHz(int cpu) override {
    // Most virtual machines have no frequency driver: a CPU without the file
    // is asked again only a while later (looking for it costs a probe more
    // than all the rest of its bookkeeping), in case a driver came since.
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      if (const auto found = no_cpufreq_until_.find(cpu);
          found != no_cpufreq_until_.end() && now < found->second)
        return std::nullopt;
    }
    std::optional<double> hz =
        ReadKilohertz("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq");
    std::lock_guard lock(mutex_);
    if (hz) {
      no_cpufreq_until_.erase(cpu);
    } else {
      no_cpufreq_until_[cpu] = now + kAskAgainAfter;
    }
    return hz;
  }

  std::optional<KernelCounterFigure> KernelCounterHz() override {
    if (const std::optional<double> hz = ReadKilohertz("/sys/devices/system/cpu/cpu0/tsc_freq_khz")) {
      return KernelCounterFigure{*hz, "/sys/devices/system/cpu/cpu0/tsc_freq_khz"};
    }
    return CounterFigureFromKernelLog();
  }

  double ThreadProcessorSeconds() override { return os::SystemClock().ThreadProcessorSeconds(); }

  std::optional<std::uint64_t> InvoluntarySwitches() override {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(usage.ru_nivcsw);
  }

  std::unique_ptr<HardwareCycleCounter> OpenCycleCounter(std::string& why) override {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_CPU_CYCLES;
    attr.read_format = PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    const long fd = syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT || error == EOPNOTSUPP || error == ENODEV) {
        why =
            "the kernel offers no hardware cycle counter (no performance monitoring unit, as in most virtual "
            "machines)";
      } else if (error == EACCES || error == EPERM) {
        const std::optional<std::string> paranoid = ReadFirstLine("/proc/sys/kernel/perf_event_paranoid");
        why =
            "the kernel does not allow this process a hardware cycle counter (kernel.perf_event_paranoid = " +
            paranoid.value_or("?") + ")";
      } else {
        why = std::string("perf_event_open failed: ") + std::strerror(error);
      }
      return nullptr;
    }
    auto counter = std::make_unique<PerfCycleCounter>(static_cast<int>(fd));
    // Some hypervisors hand out a counter that never moves.
    const std::optional<std::uint64_t> before = counter->Read();
    AdditionChain(16);
    const std::optional<std::uint64_t> after = counter->Read();
    if (!before || !after || *after <= *before) {
      why = "the kernel's hardware cycle counter does not count on this machine";
      return nullptr;
    }
    return counter;
  }

 private:
  static constexpr std::chrono::seconds kAskAgainAfter{60};
  std::mutex mutex_;
  std::map<int, std::chrono::steady_clock::time_point> no_cpufreq_until_;
};

}  // namespace

Machine& RealMachine() {
  static LinuxMachine machine;
  return machine;
}

}  // namespace tarvo::coreclock
