// The metrics file on Linux: permission bits, what may stand at the path, the
// temporary files of killed writers, and the reasons that the C library gives
// for a folder that takes no file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "monitor/metrics_file.h"
#include "tests/monitor/metrics_file_fixture.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo::monitor {
namespace {

namespace fs = std::filesystem;
using testing::MetricsFileTest;
using testing::Read;
using testing::ReaderCounts;

// The rename replaces the file in one step: a reader can open it at any time.
TEST_F(MetricsFileTest, AReaderCanAlwaysOpenTheFile) {
  const ReaderCounts counts = ReadWhileReplacing();
  EXPECT_EQ(counts.unopened, 0) << "of " << counts.opened + counts.unopened << " attempts";
  EXPECT_EQ(counts.torn, 0);
}

TEST_F(MetricsFileTest, NewFileIsReadableByOthersAndAnOldFileKeepsItsMode) {
  const fs::path path = folder / "cpu.prom";
  const mode_t old_mask = umask(022);
  MetricsFile(path.string()).Replace("a 1\n");
  umask(old_mask);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "the node exporter reads it as another user";

  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  MetricsFile(path.string()).Replace("a 2\n");
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// ---------------------------------------------------------------------------
// What stands at the path

// What lies at a path, without following a link: its kind and permission bits,
// and a link's target.
std::string Describe(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  char bits[8];
  std::snprintf(bits, sizeof bits, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISREG(info.st_mode)) return std::string("file ") + bits;
  if (S_ISCHR(info.st_mode)) return std::string("character device ") + bits;
  if (S_ISFIFO(info.st_mode)) return std::string("fifo ") + bits;
  if (S_ISSOCK(info.st_mode)) return std::string("socket ") + bits;
  if (S_ISDIR(info.st_mode)) return std::string("folder ") + bits;
  return "other";
}

void MakeFile(const fs::path& path, mode_t mode, const std::string& content = "theirs\n") {
  std::ofstream(path) << content;
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path.string());
}

// A socket bound at the path (the socket itself may close: the name stays).
void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  if (bound != 0) throw std::runtime_error("bind " + path.string());
}

struct AtThePath {
  const char* name;
  // Puts the thing at `path` (in `folder`); false when this system does not let the test make it.
  std::function<bool(const fs::path& path, const fs::path& folder)> make;
  // After a replacement: what is at the path, and whether the file was written.
  // A refused one: the end of the message, after "it is ".
  const char* expected;
  bool replaced;
};

class AtThePathTest : public MetricsFileTest, public ::testing::WithParamInterface<AtThePath> {
 protected:
  // The thing is made before the file is opened, or after it (a path can
  // change while the monitor runs): the same rule both times.
  void Check(bool before_opening) {
    const AtThePath& c = GetParam();
    const fs::path path = folder / "cpu.prom";
    const mode_t old_mask = ::umask(022);
    struct Restore {
      mode_t mask;
      ~Restore() { ::umask(mask); }
    } restore{old_mask};
    std::optional<MetricsFile> file;
    if (!before_opening) file.emplace(path.string());
    if (!c.make(path, folder)) GTEST_SKIP() << "this system does not let the test make it (not root?)";
    const std::string before = Describe(path);
    try {
      if (before_opening) file.emplace(path.string());
      file->Replace("tarvo 1\n");
      EXPECT_TRUE(c.replaced) << "replaced " << before;
      EXPECT_EQ(Describe(path), c.expected);
      EXPECT_EQ(Read(path), "tarvo 1\n");
    } catch (const Exception& error) {
      EXPECT_FALSE(c.replaced) << error.Message;
      EXPECT_EQ(error.Message, "cannot write the metrics file '" + path.string() + "': it is " + c.expected);
      EXPECT_EQ(Describe(path), before) << "a refused thing stays as it was";
    }
    for (const std::string& name : Leftovers()) {
      EXPECT_TRUE(name == "target" || name == "pipe") << "left behind: " << name;
    }
  }
};

TEST_P(AtThePathTest, WhenTheFileIsOpened) { Check(true); }
TEST_P(AtThePathTest, WhileTheMonitorRuns) { Check(false); }

// The target of a link is never written or changed: the link is replaced.
TEST_F(MetricsFileTest, ALinkIsReplacedAndItsTargetKeepsItsBytesAndMode) {
  MakeFile(folder / "target", 04755, "#!/bin/sh\n");
  fs::create_symlink(folder / "target", folder / "cpu.prom");
  MetricsFile((folder / "cpu.prom").string()).Replace("tarvo 1\n");
  EXPECT_EQ(Describe(folder / "target"), "file 4755");
  EXPECT_EQ(Read(folder / "target"), "#!/bin/sh\n");
}

const std::string kNotRegular = ", and only a regular file is replaced";

INSTANTIATE_TEST_SUITE_P(
    Kinds, AtThePathTest,
    ::testing::Values(
        AtThePath{"Nothing", [](const fs::path&, const fs::path&) { return true; }, "file 0644", true},
        AtThePath{"FileOfTheSameMode",
                  [](const fs::path& path, const fs::path&) {
                    MakeFile(path, 0644);
                    return true;
                  },
                  "file 0644", true},
        // An administrator's narrower mode stays; no bit is ever added.
        AtThePath{"FileReadableByItsGroupOnly",
                  [](const fs::path& path, const fs::path&) {
                    MakeFile(path, 0640);
                    return true;
                  },
                  "file 0640", true},
        AtThePath{"WorldWritableFile",
                  [](const fs::path& path, const fs::path&) {
                    MakeFile(path, 0666);
                    return true;
                  },
                  "file 0644", true},
        AtThePath{"SetuidFile",
                  [](const fs::path& path, const fs::path&) {
                    MakeFile(path, 04755);
                    return true;
                  },
                  "file 0644", true},
        AtThePath{"LinkToASetuidFile",
                  [](const fs::path& path, const fs::path& folder) {
                    MakeFile(folder / "target", 04755);
                    fs::create_symlink(folder / "target", path);
                    return true;
                  },
                  "file 0644", true},
        AtThePath{"LinkToAWorldWritableFile",
                  [](const fs::path& path, const fs::path& folder) {
                    MakeFile(folder / "target", 0666);
                    fs::create_symlink(folder / "target", path);
                    return true;
                  },
                  "file 0644", true},
        AtThePath{"LinkThatPointsNowhere",
                  [](const fs::path& path, const fs::path& folder) {
                    fs::create_symlink(folder / "gone", path);
                    return true;
                  },
                  "file 0644", true},
        // mknod needs root (CAP_MKNOD); the test suite runs as root in CI.
        AtThePath{"DeviceNode",
                  [](const fs::path& path, const fs::path&) {
                    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
                  },
                  "a character device, and only a regular file is replaced", false},
        AtThePath{"LinkToTheFullDevice",
                  [](const fs::path& path, const fs::path&) {
                    fs::create_symlink("/dev/full", path);
                    return true;
                  },
                  "a link to a character device, and only a regular file is replaced", false},
        AtThePath{"Fifo",
                  [](const fs::path& path, const fs::path&) { return ::mkfifo(path.c_str(), 0644) == 0; },
                  "a FIFO, and only a regular file is replaced", false},
        AtThePath{"LinkToAFifo",
                  [](const fs::path& path, const fs::path& folder) {
                    fs::create_symlink(folder / "pipe", path);
                    return ::mkfifo((folder / "pipe").c_str(), 0644) == 0;
                  },
                  "a link to a FIFO, and only a regular file is replaced", false},
        AtThePath{"Socket",
                  [](const fs::path& path, const fs::path&) {
                    MakeSocket(path);
                    return true;
                  },
                  "a socket, and only a regular file is replaced", false}),
    [](const ::testing::TestParamInfo<AtThePath>& param) { return std::string(param.param.name); });

// A replacement that fails after its temporary file was made (here: over the
// process's file size limit) removes it, and the file keeps its old content.
TEST_F(MetricsFileTest, AFailedWriteKeepsTheOldFileAndCleansUp) {
  const fs::path path = folder / "cpu.prom";
  MetricsFile(path.string()).Replace("old 1\n");
  const int status = tarvo::testing::RunInChildProcess(
      [&] {
        const rlimit small{4096, 4096};
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &small) != 0) return 90;
        try {
          MetricsFile(path.string()).Replace(std::string(100'000, 'x'));
          return 91;
        } catch (const Exception& error) {
          return error.Message == "cannot write the metrics file '" + path.string() +
                                      "': cannot write the temporary file: File too large"
                     ? 0
                     : 92;
        }
      },
      10);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tarvo::testing::DescribeStatus(status);
  EXPECT_EQ(Read(path), "old 1\n");
  EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
}

// ---------------------------------------------------------------------------
// Temporary files of killed writers

struct Leftover {
  const char* name;
  const char* file;    // a name in the folder
  double age_seconds;  // how long ago it was last written
  bool held;           // a live writer holds its lock
  bool removed;
};

class LeftoverTest : public MetricsFileTest, public ::testing::WithParamInterface<Leftover> {};

// A writer killed in the middle of a replacement leaves its temporary file;
// the next replacement removes it, but never a live writer's file (locked, or
// just made and not locked yet) and nothing that only looks like one.
TEST_P(LeftoverTest, TheNextWriterRemovesOnlyAbandonedTemporaryFiles) {
  const Leftover& c = GetParam();
  const fs::path leftover = folder / c.file;
  MakeFile(leftover, 0644, "tarvo_cpu_tsc_hertz 1");
  const int fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  if (c.held) {
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  }
  const timespec written[2] = {
      {0, UTIME_OMIT}, {static_cast<time_t>(std::time(nullptr) - static_cast<time_t>(c.age_seconds)), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), written, 0), 0);

  MetricsFile((folder / "cpu.prom").string()).Replace("tarvo 1\n");
  ::close(fd);
  EXPECT_EQ(!fs::exists(fs::symlink_status(leftover)), c.removed) << c.file;
  EXPECT_EQ(Read(folder / "cpu.prom"), "tarvo 1\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, LeftoverTest,
    ::testing::Values(Leftover{"AbandonedOneMinuteAgo", ".cpu.prom.a1B2c3", 60, false, true},
                      Leftover{"AbandonedTwoSecondsAgo", ".cpu.prom.ZZZZZZ", 2, false, true},
                      Leftover{"HeldByALiveWriter", ".cpu.prom.a1B2c3", 60, true, false},
                      Leftover{"JustMade", ".cpu.prom.a1B2c3", 0, false, false},
                      Leftover{"FiveLetters", ".cpu.prom.a1B2c", 60, false, false},
                      Leftover{"SevenLetters", ".cpu.prom.a1B2c3d", 60, false, false},
                      Leftover{"NotALetter", ".cpu.prom.a1B2-3", 60, false, false},
                      Leftover{"NotHidden", "cpu.prom.a1B2c3", 60, false, false},
                      Leftover{"AnotherFilesTemporary", ".other.prom.a1B2c3", 60, false, false}),
    [](const ::testing::TestParamInfo<Leftover>& param) { return std::string(param.param.name); });

// A temporary file name that is a link or a folder is left alone.
TEST_F(MetricsFileTest, ALeftoverNameThatIsALinkOrAFolderIsLeftAlone) {
  MakeFile(folder / "target", 0644);
  fs::create_symlink(folder / "target", folder / ".cpu.prom.Link01");
  fs::create_directory(folder / ".cpu.prom.Fold01");
  MetricsFile((folder / "cpu.prom").string()).Replace("tarvo 1\n");
  EXPECT_EQ(Describe(folder / ".cpu.prom.Link01"), "link to " + (folder / "target").string());
  EXPECT_TRUE(fs::is_directory(folder / ".cpu.prom.Fold01"));
  EXPECT_EQ(Read(folder / "target"), "theirs\n");
}

struct Unwritable {
  const char* name;
  const char* path;     // under the test's folder
  const char* message;  // after "cannot write the metrics file '<path>': "; <folder> is the test's folder
};

class UnwritableTest : public MetricsFileTest, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(UnwritableTest, IsRefusedAtOnceWithTheReason) {
  std::ofstream(folder / "plain-file") << "x";
  fs::create_directories(folder / "a-folder");
  const std::string path = (folder / GetParam().path).string();
  try {
    const MetricsFile file(path);
    FAIL() << "no error for " << path;
  } catch (const Exception& error) {
    std::string message = GetParam().message;
    const std::size_t at = message.find("<folder>");
    if (at != std::string::npos) message.replace(at, 8, folder.string());
    EXPECT_EQ(error.Message, "cannot write the metrics file '" + path + "': " + message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnwritableTest,
    ::testing::Values(
        Unwritable{"MissingFolder", "no-such-folder/cpu.prom",
                   "cannot create a file in the folder '<folder>/no-such-folder': No such file or directory"},
        Unwritable{"FileAsFolder", "plain-file/cpu.prom",
                   "cannot create a file in the folder '<folder>/plain-file': Not a directory"},
        Unwritable{"Folder", "a-folder", "it is a folder"}),
    [](const ::testing::TestParamInfo<Unwritable>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tarvo::monitor
