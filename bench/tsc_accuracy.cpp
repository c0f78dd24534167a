// How close the stopwatch's calibration comes to the kernel's own figure for the
// time-stamp counter. Calibrates on the machine itself several times with the
// default 1000 ms and with the 100 ms that the clock-ratio change uses, prints
// each result beside the kernel's figure and the difference in parts per
// million, and ends with the median difference at 1000 ms.
//
// The kernel's figure comes from /sys/devices/system/cpu/cpu0/tsc_freq_khz
// when the kernel exports it, otherwise from its log (/dev/kmsg, `dmesg`,
// `journalctl -k`): "tsc: Refined TSC clocksource calibration: X MHz" if
// present, else "tsc: Detected X MHz processor". Without any of them the
// program says so and exits with status 2.
//
// Calibration raises the process to real-time priority for about a second each
// time; run it as a user that may do so for the figures to mean much.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/stopwatch.h"
#include "platform/os/hardware_source.h"

extern char** environ;

namespace {

struct KernelFigure {
  double hz;
  std::string source;
};

// Runs a program directly (no shell) and returns what it wrote to standard output.
std::optional<std::string> Capture(const std::vector<std::string>& command) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// Every record in the kernel's ring buffer, one per line.
std::optional<std::string> ReadKmsg() {
  const int fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  char record[8192];
  for (;;) {
    const ssize_t got = read(fd, record, sizeof record);
    if (got > 0) {
      text.append(record, static_cast<std::size_t>(got));
      if (text.back() != '\n') text.push_back('\n');
    } else if (got < 0 && errno == EPIPE) {
      continue;  // a record was overwritten while reading; go on with the next
    } else {
      break;  // EAGAIN: the end of the buffer
    }
  }
  close(fd);
  if (text.empty()) return std::nullopt;
  return text;
}

// The MHz figure that follows `marker` on the last line that holds it.
std::optional<double> FindMhz(const std::string& log, const std::string& marker) {
  const std::size_t at = log.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  const char* start = log.c_str() + at + marker.size();
  char* end = nullptr;
  const double mhz = std::strtod(start, &end);
  if (end == start || mhz <= 0.0) return std::nullopt;
  return mhz;
}

std::optional<KernelFigure> FromLog(const std::string& log, const std::string& where) {
  if (const auto mhz = FindMhz(log, "tsc: Refined TSC clocksource calibration: ")) {
    return KernelFigure{*mhz * 1e6, where + ", \"Refined TSC clocksource calibration\""};
  }
  if (const auto mhz = FindMhz(log, "tsc: Detected ")) {
    return KernelFigure{*mhz * 1e6, where + ", \"Detected ... MHz processor\""};
  }
  return std::nullopt;
}

std::optional<KernelFigure> KernelTscFrequency() {
  std::ifstream sysfs("/sys/devices/system/cpu/cpu0/tsc_freq_khz");
  double khz = 0.0;
  if (sysfs >> khz && khz > 0.0) return KernelFigure{khz * 1e3, "/sys/devices/system/cpu/cpu0/tsc_freq_khz"};
  if (const auto kmsg = ReadKmsg()) {
    if (auto figure = FromLog(*kmsg, "/dev/kmsg")) return figure;
  }
  if (const auto dmesg = Capture({"dmesg"})) {
    if (auto figure = FromLog(*dmesg, "dmesg")) return figure;
  }
  if (const auto journal = Capture({"journalctl", "-k", "-b", "--no-pager", "-q"})) {
    if (auto figure = FromLog(*journal, "journalctl -k")) return figure;
  }
  return std::nullopt;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

}  // namespace

int main() {
  const std::optional<KernelFigure> kernel = KernelTscFrequency();
  if (!kernel) {
    std::printf(
        "No kernel figure for the TSC frequency: tsc_freq_khz is absent and neither /dev/kmsg, dmesg nor "
        "journalctl -k could be read or held a \"tsc:\" line.\n");
    return 2;
  }
  std::printf("Kernel TSC frequency: %.0f Hz (from %s)\n", kernel->hz, kernel->source.c_str());

  tarvo::TStopWatch watch;
  std::vector<double> differences_1000;
  constexpr int kRuns = 5;
  for (const std::int32_t length : {1000, 100}) {
    watch.SetCalibrationTime(length);
    for (int run = 1; run <= kRuns; ++run) {
      const double measured = static_cast<double>(watch.GetTscFrequency(true));
      const double ppm = (measured - kernel->hz) / kernel->hz * 1e6;
      if (length == 1000) differences_1000.push_back(ppm);
      std::printf(
          "%4d ms run %d: calibrated %.0f Hz  kernel %.0f Hz  difference %+.1f ppm  (reference %.6f s)\n",
          length, run, measured, kernel->hz, ppm, static_cast<double>(watch.FElapsed));
      std::fflush(stdout);
    }
  }
  std::printf("Median difference at 1000 ms: %+.1f ppm\n", Median(differences_1000));
  return 0;
}
