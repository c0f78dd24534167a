#include "platform/os/process_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_support.h"

namespace tarvo::os {
namespace {

using testing::DescribeStatus;
using testing::ReadBytes;
using testing::RunInChildProcess;
using testing::ScopedCurrentFolder;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteBytes;

// ---------------------------------------------------------------------------
// Splitting

TEST(SplitCommandLineTest, FollowsTheWindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"ZedUvari.exe 5.5", {"ZedUvari.exe", "5.5"}},
      {"ZedUvari.exe ", {"ZedUvari.exe"}},
      {"  \tZedUvari.exe\t 5.5  6 ", {"ZedUvari.exe", "5.5", "6"}},
      {"", {}},
      {" \t ", {}},
      // Quotes group and disappear, also in the middle of an argument.
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\"", {"p", ""}},
      {"p \"\" \"\"", {"p", "", ""}},
      {"p \"open to the end", {"p", "open to the end"}},
      // "" inside quotes is one quote and ends the quoting.
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"a\"\" b\"", {"p", "a\"", "b"}},
      {"p \"\"\"", {"p", "\""}},
      // Backslashes: literal unless they come before a quote.
      {"p C:\\dir\\file", {"p", "C:\\dir\\file"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p \\\"a", {"p", "\"a"}},
      {"p \\\\\"a b\"", {"p", "\\a b"}},
      {"p \\\\\\\"a b", {"p", "\\\"a", "b"}},
      {"p \"C:\\dir\\\\\"", {"p", "C:\\dir\\"}},
      // The program name: backslashes are plain and a quoted name keeps its blanks.
      {"\"C:\\Program Files\\x.exe\" 1", {"C:\\Program Files\\x.exe", "1"}},
      {"C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},
      {"\"my tool\"arg 1", {"my tool", "arg", "1"}},
      // Shell syntax is plain text.
      {"ZedUvari.exe 5.5; rm x", {"ZedUvari.exe", "5.5;", "rm", "x"}},
      {"ZedUvari.exe $(id) `id` 'a b' a|b>c &", {"ZedUvari.exe", "$(id)", "`id`", "'a", "b'", "a|b>c", "&"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << "command line: [" << c.line << "]";
  }
}

// ---------------------------------------------------------------------------
// Finding a bare name

std::string OwnFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// A file of that name in a folder, removed at the end of the scope.
class ScopedFile {
 public:
  ScopedFile(std::string path, const std::string& content, mode_t mode = 0755) : path_(std::move(path)) {
    WriteBytes(path_, content, mode);
  }
  ~ScopedFile() { ::unlink(path_.c_str()); }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(FindProgramTest, LooksInTheOwnFolderThenTheCurrentFolderThenPath) {
  const std::string name = "tarvo-find-" + std::to_string(::getpid()) + ".exe";
  TempFolder current;
  TempFolder on_path_1;
  TempFolder on_path_2;
  ScopedCurrentFolder cd(current.Path());
  ScopedEnv path("PATH", on_path_1.Path() + "::" + on_path_2.Path());

  EXPECT_EQ(FindProgram(name), "");
  ScopedFile second_on_path(on_path_2 / name, "#!/bin/sh\n");
  EXPECT_EQ(FindProgram(name), second_on_path.Path());
  ScopedFile first_on_path(on_path_1 / name, "#!/bin/sh\n");
  EXPECT_EQ(FindProgram(name), first_on_path.Path());
  // A file that may not be run is still found: starting it reports that.
  ScopedFile in_current(current / name, "", 0644);
  EXPECT_EQ(FindProgram(name), in_current.Path());
  ScopedFile in_own(OwnFolder() + "/" + name, "#!/bin/sh\n");
  EXPECT_EQ(FindProgram(name), in_own.Path());

  // A folder of that name is passed over; the exact name is looked for.
  std::filesystem::create_directory(on_path_1 / "tool.exe");
  ScopedFile tool(on_path_2 / "tool.exe", "#!/bin/sh\n");
  EXPECT_EQ(FindProgram("tool.exe"), tool.Path());
  EXPECT_EQ(FindProgram("tool"), "");
  EXPECT_EQ(FindProgram("TOOL.EXE"), "");
  // A name with a slash is not looked up.
  EXPECT_EQ(FindProgram("./tool.exe"), "./tool.exe");
}

// ---------------------------------------------------------------------------
// Starting

class StartProgramTest : public ::testing::Test {
 protected:
  StartProgramTest() : cd_(folder_.Path()) {}

  std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    WriteBytes(folder_ / name, "#!/bin/sh\n" + body, mode);
    return folder_ / name;
  }

  TempFolder folder_;
  ScopedCurrentFolder cd_;
};

TEST_F(StartProgramTest, WaitsForTheProgramAndIgnoresItsExitCode) {
  Script("tool.exe", "sleep 0.1\necho done > finished.txt\nexit 3\n");
  EXPECT_EQ(StartProgramAndWait("tool.exe", 1), 0u);
  EXPECT_EQ(ReadBytes(folder_ / "finished.txt"), "done\n");
  // The child has been reaped: no zombie is left behind.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(StartProgramTest, TheProgramRunsInAGroupOfItsOwnWithTheShowValueAndNoStrayDescriptors) {
  // A descriptor that a careless start would hand on.
  const int stray = ::open(folder_.Path().c_str(), O_RDONLY);
  ASSERT_GE(stray, 0);
  ASSERT_EQ(::dup2(stray, 57), 57);
  ::close(stray);
  Script("tool.exe",
         "set -- $(cat /proc/$$/stat)\n"
         "echo \"$1 $5\" > group.txt\n"
         "echo \"$TARVO_SHOW_WINDOW\" > show.txt\n"
         "if [ -e /proc/$$/fd/57 ]; then echo open; else echo closed; fi > fd.txt\n");
  ScopedEnv stale("TARVO_SHOW_WINDOW", "9");
  EXPECT_EQ(StartProgramAndWait("tool.exe", 2), 0u);
  ::close(57);

  std::string pid;
  std::string group;
  std::istringstream(ReadBytes(folder_ / "group.txt")) >> pid >> group;
  EXPECT_EQ(pid, group);
  EXPECT_NE(group, std::to_string(::getpgrp()));
  EXPECT_EQ(ReadBytes(folder_ / "show.txt"), "2\n");
  EXPECT_EQ(ReadBytes(folder_ / "fd.txt"), "closed\n");
}

// Kernels before 5.11 cannot mark a range of descriptors close-on-exec: the
// start then marks them one by one. A seccomp filter in a child process makes
// this kernel answer like an older one.
struct OlderKernelCase {
  const char* name;
  int close_range_error;      // ENOSYS before 5.9; EINVAL for the flag on 5.9 and 5.10
  bool no_directory_listing;  // getdents64 fails too, as without /proc
};

class OlderKernelTest : public StartProgramTest, public ::testing::WithParamInterface<OlderKernelCase> {};

// Makes the given system calls fail with the given error numbers, for this
// process and everything it starts. False when seccomp is not available.
bool FailSystemCalls(const std::vector<std::pair<long, int>>& calls) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const auto& [call, error] : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K,
                              SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_P(OlderKernelTest, NoDescriptorReachesTheProgram) {
  const OlderKernelCase c = GetParam();
  Script("tool.exe",
         "for fd in 57 900; do\n"
         "  if [ -e /proc/$$/fd/$fd ]; then echo \"$fd open\"; else echo \"$fd closed\"; fi\n"
         "done > fd.txt\n");
  constexpr int kNoSeccomp = 77;
  const int status = RunInChildProcess([&] {
    // Descriptors that a careless start would hand on.
    const int stray = ::open(folder_.Path().c_str(), O_RDONLY);
    if (stray < 0 || ::dup2(stray, 57) != 57 || ::dup2(stray, 900) != 900) return 90;
    std::vector<std::pair<long, int>> calls = {{SYS_close_range, c.close_range_error}};
    if (c.no_directory_listing) calls.emplace_back(SYS_getdents64, ENOSYS);
    if (!FailSystemCalls(calls)) return kNoSeccomp;
    // The filter is in force.
    errno = 0;
    if (::syscall(SYS_close_range, 1000000U, 1000000U, 0U) != -1 || errno != c.close_range_error) return 91;
    return static_cast<int>(StartProgramAndWait("tool.exe", 1));
  });
  ASSERT_TRUE(WIFEXITED(status)) << DescribeStatus(status);
  if (WEXITSTATUS(status) == kNoSeccomp) GTEST_SKIP() << "seccomp filters are not available here";
  ASSERT_EQ(WEXITSTATUS(status), 0) << DescribeStatus(status);
  EXPECT_EQ(ReadBytes(folder_ / "fd.txt"), "57 closed\n900 closed\n");
}

INSTANTIATE_TEST_SUITE_P(Kernels, OlderKernelTest,
                         ::testing::Values(OlderKernelCase{"WithoutCloseRange", ENOSYS, false},
                                           OlderKernelCase{"WithoutTheCloseOnExecFlag", EINVAL, false},
                                           OlderKernelCase{"WithoutADescriptorListing", ENOSYS, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Each of these runs in a child process that is killed after a while, so a
// start that never returns fails the test instead of hanging it.

TEST_F(StartProgramTest, AProgramThatIsStoppedIsContinuedAndWaitedFor) {
  Script("tool.exe", "kill -STOP $$\necho done > finished.txt\n");
  const int status = RunInChildProcess([] { return static_cast<int>(StartProgramAndWait("tool.exe", 1)); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  EXPECT_EQ(ReadBytes(folder_ / "finished.txt"), "done\n");
}

// The program runs in a process group of its own, which the kernel stops
// when it reads its controlling terminal, or writes to it with "tostop" set.
TEST_F(StartProgramTest, ATerminalOnStandardInputAndOutputDoesNotStopTheProgram) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  char slave_name[256] = {};
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  ASSERT_EQ(::ptsname_r(master, slave_name, sizeof slave_name), 0);
  Script("tool.exe",
         "if [ -t 0 ]; then echo terminal; else echo other; fi > stdin.txt\n"
         "if read line; then echo \"read $line\"; else echo eof; fi >> stdin.txt\n"
         "echo hello\n"
         "echo done > finished.txt\n");

  // A session of its own whose controlling terminal is the pseudo-terminal,
  // on standard input and output, with "tostop" on.
  const int status = RunInChildProcess([&] {
    ::close(master);
    if (::setsid() < 0) return 90;
    const int slave = ::open(slave_name, O_RDWR);
    if (slave < 0) return 91;
    termios modes{};
    if (::tcgetattr(slave, &modes) != 0) return 92;
    modes.c_lflag |= TOSTOP;
    if (::tcsetattr(slave, TCSANOW, &modes) != 0) return 93;
    if (::dup2(slave, STDIN_FILENO) < 0 || ::dup2(slave, STDOUT_FILENO) < 0) return 94;
    return static_cast<int>(StartProgramAndWait("tool.exe", 1));
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  EXPECT_EQ(ReadBytes(folder_ / "stdin.txt"), "other\neof\n");
  EXPECT_EQ(ReadBytes(folder_ / "finished.txt"), "done\n");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // What the program wrote reached the terminal.
    ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
    char output[64] = {};
    const ssize_t got = ::read(master, output, sizeof output - 1);
    EXPECT_EQ(std::string(output, got > 0 ? static_cast<std::size_t>(got) : 0), "hello\r\n");
  }
  ::close(master);
}

// The program runs at the priority the caller started with, whatever the
// calling thread has moved to since.
TEST_F(StartProgramTest, TheProgramRunsAtTheStartingPriorityAndTheOrdinaryPolicy) {
  errno = 0;
  const int base_nice = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  if (base_nice > 14) GTEST_SKIP() << "started with nice " << base_nice << ": no room to raise it";
  Script("tool.exe", "set -- $(cat /proc/$$/stat)\necho \"${19} ${41}\" > priority.txt\n");

  constexpr int kCannotLower = 77;
  const int status = RunInChildProcess([&] {
    // Raising the nice value and choosing the batch policy are always allowed.
    if (::setpriority(PRIO_PROCESS, 0, base_nice + 5) != 0) return 90;
    sched_param param{};
    if (::sched_setscheduler(0, SCHED_BATCH, &param) != 0) return 91;
    if (StartProgramAndWait("tool.exe", 1) != 0) return 92;
    // Going back needs the right to lower a nice value, which the program
    // needed too.
    return ::setpriority(PRIO_PROCESS, 0, base_nice) == 0 ? 0 : kCannotLower;
  });
  ASSERT_TRUE(WIFEXITED(status)) << DescribeStatus(status);
  if (WEXITSTATUS(status) == kCannotLower) GTEST_SKIP() << "may not lower a nice value here";
  ASSERT_EQ(WEXITSTATUS(status), 0) << DescribeStatus(status);
  EXPECT_EQ(ReadBytes(folder_ / "priority.txt"),
            std::to_string(base_nice) + " " + std::to_string(SCHED_OTHER) + "\n");
}

TEST_F(StartProgramTest, FailuresGiveTheWindowsErrorNumbers) {
  Script("not-runnable.exe", "exit 0\n", 0644);
  WriteBytes(folder_ / "text.exe", "just some text\n", 0755);
  WriteBytes(folder_ / "plain-file", "x");
  std::filesystem::create_directory(folder_ / "folder.exe");
  Script("no-interpreter.exe", "", 0755);
  WriteBytes(folder_ / "no-interpreter.exe", "#!/no/such/interpreter\n", 0755);

  struct Case {
    std::string line;
    std::uint32_t error;
  };
  const std::vector<Case> cases = {
      {"", kErrorInvalidParameter},
      {"   ", kErrorInvalidParameter},
      {"no-such-program.exe 5.5", kErrorFileNotFound},
      {"./no-such-program.exe", kErrorFileNotFound},
      {"\"\" 1", kErrorFileNotFound},
      {"no-interpreter.exe", kErrorFileNotFound},
      {"plain-file/tool.exe", kErrorPathNotFound},
      {"not-runnable.exe", kErrorAccessDenied},
      {"./folder.exe", kErrorAccessDenied},
      {"text.exe", kErrorBadExeFormat},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartProgramAndWait(c.line, 2), c.error) << "command line: [" << c.line << "]";
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace tarvo::os
