#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "monitor/clock.h"
#include "platform/os/clock.h"
#include "platform/text/exception.h"

namespace tarvo::monitor {

namespace {

// SIGINT and SIGTERM arrive on a descriptor instead of interrupting the
// program: the wait between samples polls it, so a stop ends the wait at once,
// and a stop during a sample is seen by the next wait.
class SystemClock : public MonitorClock {
 public:
  SystemClock() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigset_t previous_mask;
    if (const int error = pthread_sigmask(SIG_BLOCK, &stop_signals, &previous_mask); error != 0) {
      throw Exception(std::string("cannot set up the stop signals: ") + std::strerror(error));
    }
    fd_ = signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) {
      const int error = errno;
      pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
      throw Exception(std::string("cannot set up the stop signals: ") + std::strerror(error));
    }
  }
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  // The signals stay blocked: a second stop request (a supervisor may send
  // one to the process and one to its group) that arrives while the program
  // ends would otherwise kill it on the way out, instead of a status of 0.
  ~SystemClock() override { ::close(fd_); }

  double UnixTime() override { return os::SystemClock().UnixTime(); }
  double Steady() override { return os::SystemClock().Steady(); }

  bool WaitUntil(double deadline) override {
    while (!stopped_) {
      const double remaining = std::max(0.0, deadline - Steady());
      timespec timeout{};
      timeout.tv_sec = static_cast<time_t>(remaining);
      timeout.tv_nsec = static_cast<long>((remaining - static_cast<double>(timeout.tv_sec)) * 1e9);
      pollfd watched{fd_, POLLIN, 0};
      const int ready = ppoll(&watched, 1, &timeout, nullptr);
      if (ready > 0) {
        signalfd_siginfo info{};
        if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) stopped_ = true;
        continue;
      }
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 && remaining == 0.0) return true;
      if (ready < 0) {
        // The descriptor cannot be polled (never seen): sleep out the time, so
        // the samples keep their period.
        clock_nanosleep(CLOCK_MONOTONIC, 0, &timeout, nullptr);
        return true;
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<MonitorClock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

// The system call itself, with the kernel's signal set (one bit per signal):
// the C library's wrappers may be replaced by a sanitizer's, which must not run
// before the sanitizer has started.
__attribute__((no_sanitize("address", "undefined"))) void HoldStopRequests() {
  const unsigned long long stop_signals = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
  ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &stop_signals, nullptr, sizeof stop_signals);
}

}  // namespace tarvo::monitor
