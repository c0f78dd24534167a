/*
 * Gives the counter check its clock readings and kernel facts on Linux. A reading pairs the
 * processor's counter with CLOCK_MONOTONIC and CLOCK_MONOTONIC_RAW, with a half-width beside each
 * clock for the error of the pairing. The clock source's name comes from sysfs, and the reason for
 * it is looked for in the kernel log's records. Callers share one object, built at the first
 * request.
 */
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "coreclock/machine.h"
#include "coreclock/timebase.h"
#include "loadtest/counter_check.h"
#include "loadtest/counter_exchange.h"

namespace tarvo::loadtest {

namespace {

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<std::string> KernelLogRecords() {
  std::vector<std::string> records;
  const int fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return records;
  char record[8192];
  for (;;) {
    const ssize_t got = read(fd, record, sizeof record - 1);
    // Each read of /dev/kmsg gives one record. At the end of the log the non-blocking read fails
    // with EAGAIN, which ends the loop; EPIPE means that records were overwritten before they were
    // read, and the next read goes on with the oldest one left.
    if (got < 0) {
      if (errno == EINTR || errno == EPIPE) continue;
      break;
    }
    if (got == 0) break;
    records.emplace_back(record, static_cast<std::size_t>(got));
  }
  close(fd);
  return records;
}

class LinuxCounterSystem final : public MachineCounterSystem {
 public:
  // The tightest of a few tries: raw, monotonic, counter, monotonic, raw.
  ClockBracket ReadClocks() override {
    ClockBracket best;
    double best_width = 1e9;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const double raw_before = Seconds(CLOCK_MONOTONIC_RAW);
      const double before = Seconds(CLOCK_MONOTONIC);
      const std::uint64_t counter = coreclock::ReadCounterInOrder();
      const double after = Seconds(CLOCK_MONOTONIC);
      const double raw_after = Seconds(CLOCK_MONOTONIC_RAW);
      // Monotonic reads 100 ns and 160 ns past a second put the counter at 130 ns, give or take
      // 30.5 ns. The raw pair comes from the same try, so that all the readings belong to one
      // instant.
      if (after - before < best_width) {
        best_width = after - before;
        best.counter = counter;
        best.monotonic = (before + after) / 2;
        // A clock readable to the nanosecond: half a step more.
        best.monotonic_half = (after - before) / 2 + 0.5e-9;
        best.raw = (raw_before + raw_after) / 2;
        best.raw_half = (raw_after - raw_before) / 2 + 0.5e-9;
      }
    }
    return best;
  }
  std::string ClockSource() override {
    std::ifstream file("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    std::string name;
    std::getline(file, name);
    return name;
  }
  std::string ClockSourceReason() override { return ClockSourceReasonFromLog(KernelLogRecords()); }
  std::string MonotonicName() override { return "CLOCK_MONOTONIC"; }
};

}  // namespace

CounterSystem& RealCounterSystem() {
  static LinuxCounterSystem system;
  return system;
}

}  // namespace tarvo::loadtest
