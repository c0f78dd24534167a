// Process start-up on Linux: fork, execv, waitpid; no shell anywhere.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/process_linux.h"

extern char** environ;

namespace tarvo::os {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The nice value this program started with: started programs get it back,
// whatever the calling thread has moved to since.
int NiceAtStart() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? nice : 0;
}
const int kNiceAtStart = NiceAtStart();

// The folder of the running program, from /proc/self/exe; empty if unknown.
std::string OwnFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Something of that name exists and is not a folder.
bool IsCandidate(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Marks every descriptor from 3 up close-on-exec. Runs in the child between
// fork and exec, so it uses system calls only (no allocation, no locks).
// close_range marks them all at once on Linux 5.11 and later; older kernels
// (no close_range before 5.9, no CLOSE_RANGE_CLOEXEC before 5.11) fail it, and
// then each open descriptor listed in /proc/self/fd is marked one by one, or,
// without /proc, every number up to the descriptor limit.
void MarkDescriptorCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

bool MarkListedDescriptorsCloseOnExec() {
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buffer[4096];
  bool complete = false;
  while (true) {
    const long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (got == 0) {
      complete = true;
      break;
    }
    if (got < 0) break;
    // Each record: 8-byte inode, 8-byte offset, 2-byte record length, 1-byte
    // type, then the NUL-terminated name (linux_dirent64).
    for (long at = 0; at < got;) {
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      const char* name = buffer + at + 19;
      int fd = 0;
      bool number = *name != '\0';
      for (const char* c = name; *c != '\0' && number; ++c) {
        if (*c < '0' || *c > '9' || fd > 100'000'000) {
          number = false;
        } else {
          fd = fd * 10 + (*c - '0');
        }
      }
      if (number && fd > 2 && fd != dir) MarkDescriptorCloseOnExec(fd);
      if (length == 0) break;
      at += length;
    }
  }
  ::close(dir);
  return complete;
}

void CloseInheritedDescriptorsOnExec() {
#if defined(SYS_close_range)
  constexpr unsigned kCloseRangeCloexec = 1U << 2;  // CLOSE_RANGE_CLOEXEC
  if (::syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec) == 0) return;
#endif
  if (MarkListedDescriptorsCloseOnExec()) return;
  struct rlimit limit {};
  int highest = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1U << 20));
  }
  for (int fd = 3; fd < highest; ++fd) MarkDescriptorCloseOnExec(fd);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
// `null_input` (or -1) replaces standard input.
[[noreturn]] void ExecChild(const char* path, char* const* argv, char* const* envp, int report_fd,
                            int null_input) {
  ::setpgid(0, 0);
  // In a group of its own the program is a background job of our terminal:
  // reading it would stop the program, so it reads /dev/null instead, and
  // writing to it is let through even with "tostop" set.
  if (null_input >= 0) ::dup2(null_input, STDIN_FILENO);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGPIPE, &default_action, nullptr);
  struct sigaction ignore_action {};
  ignore_action.sa_handler = SIG_IGN;
  sigemptyset(&ignore_action.sa_mask);
  ::sigaction(SIGTTOU, &ignore_action, nullptr);
  // Normal priority, not the calling thread's; failures leave it as it is.
  struct sched_param ordinary {};
  ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
  ::setpriority(PRIO_PROCESS, 0, kNiceAtStart);
  CloseInheritedDescriptorsOnExec();
  ::execve(path, argv, envp);
  const int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  static_cast<void>(ignored);
  ::_exit(127);
}

// Waits for the child to end; a child that is stopped is continued, so that
// it cannot keep the caller waiting for ever.
void WaitForChild(pid_t pid) {
  int status = 0;
  while (true) {
    if (::waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!WIFSTOPPED(status)) return;
    ::kill(pid, SIGCONT);
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n) return args;

  // The program name: plain characters, or one quoted stretch.
  std::string program;
  if (line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') program += line[i++];
    if (i < n) ++i;  // the closing quote
  } else {
    while (i < n && !IsBlank(line[i])) program += line[i++];
  }
  args.push_back(std::move(program));

  // The arguments.
  while (true) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t backslashes = 0;
        while (i < n && line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && line[i] == '"') {
          arg.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to the quote rule below.
        } else {
          arg.append(backslashes, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          quoted = false;
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;  // exec reports what is wrong with it

  std::vector<std::string> folders;
  if (std::string own = OwnFolder(); !own.empty()) folders.push_back(own);
  if (std::string current = CurrentFolder(); !current.empty()) folders.push_back(current);
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      const auto colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      if (!folder.empty()) folders.emplace_back(folder);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& folder : folders) {
    std::string candidate = Join(folder, name);
    if (IsCandidate(candidate)) return candidate;
  }
  return {};
}

std::uint32_t WindowsErrorFromErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return kErrorNotEnoughMemory;
    case ETXTBSY:
      return kErrorSharingViolation;
    case ENOEXEC:
    case ELIBBAD:
    case ELIBEXEC:
      return kErrorBadExeFormat;
    case E2BIG:
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    case EIO:
      return kErrorIoDevice;
    default:
      return kErrorGenFailure;
  }
}

std::uint32_t StartProgramAndWait(const std::string& command_line, std::uint16_t show_window) {
  std::vector<std::string> args = SplitCommandLine(command_line);
  if (args.empty()) return kErrorInvalidParameter;
  const std::string path = FindProgram(args.front());
  if (path.empty()) return kErrorFileNotFound;

  // Everything the child needs is built before the fork: after it, the child
  // may only make async-signal-safe calls.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string show_prefix = std::string(kShowWindowVariable) + "=";
  std::string show_entry = show_prefix + std::to_string(show_window);
  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, show_prefix.c_str(), show_prefix.size()) != 0) envp.push_back(*entry);
  }
  envp.push_back(show_entry.data());
  envp.push_back(nullptr);

  // The child writes errno into this pipe when exec fails; a successful exec
  // closes the write end (close-on-exec), and the parent reads end of file.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return WindowsErrorFromErrno(errno);
  // Standard input for the child when ours is a terminal (-1 otherwise, or
  // when /dev/null cannot be opened).
  const int null_input = ::isatty(STDIN_FILENO) == 1 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    if (null_input >= 0) ::close(null_input);
    return WindowsErrorFromErrno(error);
  }
  if (pid == 0) ExecChild(path.c_str(), argv.data(), envp.data(), report[1], null_input);

  // Also set the group from this side, so that it holds before we go on.
  ::setpgid(pid, pid);
  ::close(report[1]);
  if (null_input >= 0) ::close(null_input);
  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  WaitForChild(pid);
  if (got == static_cast<ssize_t>(sizeof child_error)) return WindowsErrorFromErrno(child_error);
  return 0;
}

}  // namespace tarvo::os
