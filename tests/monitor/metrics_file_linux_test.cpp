// The metrics file on Linux: permission bits, and the reasons that the C
// library gives for a folder that takes no file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "monitor/metrics_file.h"
#include "tests/monitor/metrics_file_fixture.h"

namespace tarvo::monitor {
namespace {

namespace fs = std::filesystem;
using testing::MetricsFileTest;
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
