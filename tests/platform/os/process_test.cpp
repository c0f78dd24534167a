/*
 * Checks how a command line is split, how a bare program name becomes a path, and how a program is
 * started and waited for on Linux. Splitting is tested on text alone; the other tests use real
 * files in temporary folders, with small shell scripts as programs. The scripts write what they
 * observe to files, which are read once the start call has returned. Current folder and
 * environment belong to the whole process, so scoped objects set them for one test.
 */
#include "platform/os/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_support.h"

namespace tarvo::os {
namespace {

using testing::ReadBytes;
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
  // Backslashes before a quote count in pairs. Where the text is p \\\"a b, the first two give one
  // backslash and the third makes the quote literal. No quoting has begun, so the blank still
  // separates, and the arguments are \"a and b.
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

// Files are added from the last place searched to the first, so each new one must win over those
// already there.
TEST(FindProgramTest, LooksInTheOwnFolderThenTheCurrentFolderThenPath) {
  // The process id keeps simultaneous runs apart, since one of the files goes into the folder of
  // the test binary.
  const std::string name = "tarvo-find-" + std::to_string(::getpid()) + ".exe";
  TempFolder current;
  TempFolder on_path_1;
  TempFolder on_path_2;
  ScopedCurrentFolder cd(current.Path());
  // The double colon leaves an empty entry between the two folders; the search has to get past it
  // to reach the second.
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

  // Declared before cd_, which is built from its path and, as members are destroyed in reverse
  // order, goes first.
  TempFolder folder_;
  ScopedCurrentFolder cd_;
};

TEST_F(StartProgramTest, WaitsForTheProgramAndIgnoresItsExitCode) {
  // The delay exposes a start that does not wait: finished.txt would not exist yet when it is
  // read. Exit code 3 must not reach the result.
  Script("tool.exe", "sleep 0.1\necho done > finished.txt\nexit 3\n");
  EXPECT_EQ(StartProgramAndWait("tool.exe", 1), 0u);
  EXPECT_EQ(ReadBytes(folder_ / "finished.txt"), "done\n");
  // The child has been reaped: no zombie is left behind.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  // ECHILD means there is no child at all; one still running would have given 0, and a zombie its
  // process id.
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(StartProgramTest, TheProgramRunsInAGroupOfItsOwnWithTheShowValueAndNoStrayDescriptors) {
  // A descriptor that a careless start would hand on.
  const int stray = ::open(folder_.Path().c_str(), O_RDONLY);
  ASSERT_GE(stray, 0);
  // dup2 leaves close-on-exec off on the copy, so 57 reaches the program unless the start prevents
  // it. The script looks for this fixed number.
  ASSERT_EQ(::dup2(stray, 57), 57);
  ::close(stray);
  // In the stat file, field 1 is the process id and field 5 the process group. Splitting at blanks
  // finds them because the command name in field 2 has no blank here.
  Script("tool.exe",
         "set -- $(cat /proc/$$/stat)\n"
         "echo \"$1 $5\" > group.txt\n"
         "echo \"$TARVO_SHOW_WINDOW\" > show.txt\n"
         "if [ -e /proc/$$/fd/57 ]; then echo open; else echo closed; fi > fd.txt\n");
  // The start has to replace this value, not just add one when it is missing.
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

TEST_F(StartProgramTest, FailuresGiveTheWindowsErrorNumbers) {
  Script("not-runnable.exe", "exit 0\n", 0644);
  WriteBytes(folder_ / "text.exe", "just some text\n", 0755);
  WriteBytes(folder_ / "plain-file", "x");
  std::filesystem::create_directory(folder_ / "folder.exe");
  Script("no-interpreter.exe", "", 0755);
  // The script exists, but the kernel reports a missing interpreter with the same ENOENT as a
  // missing file.
  WriteBytes(folder_ / "no-interpreter.exe", "#!/no/such/interpreter\n", 0755);

  struct Case {
    std::string line;
    std::uint32_t error;
  };
  // Blanks alone are a bad parameter, while a quoted empty name is a program that is not found. In
  // plain-file/tool.exe a file stands where a folder is needed, which is a path error.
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
