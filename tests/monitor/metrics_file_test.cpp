#include "monitor/metrics_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/monitor/metrics_file_fixture.h"

namespace tarvo::monitor {
namespace {

namespace fs = std::filesystem;
using testing::MetricsFileTest;
using testing::Read;
using testing::ReaderCounts;

TEST_F(MetricsFileTest, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const MetricsFile file((folder / "cpu.prom").string());
  EXPECT_TRUE(Leftovers().empty()) << "the start-up check left a file";
  file.Replace("first 1\nsecond 2\n");
  EXPECT_EQ(Read(folder / "cpu.prom"), "first 1\nsecond 2\n");
  file.Replace("third 3\n");
  EXPECT_EQ(Read(folder / "cpu.prom"), "third 3\n");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(MetricsFileTest, ABarePathMeansTheCurrentFolder) {
  const fs::path saved = fs::current_path();
  fs::current_path(folder);
  MetricsFile("cpu.prom").Replace("a 1\n");
  fs::current_path(saved);
  EXPECT_EQ(Read(folder / "cpu.prom"), "a 1\n");
}

// (A replacement that fails after its temporary file was made cleans up too:
// metrics_file_linux_test.cpp.)
TEST_F(MetricsFileTest, AFolderThatTakesThePathLaterIsRefusedAndKept) {
  const fs::path path = folder / "cpu.prom";
  const MetricsFile file(path.string());
  file.Replace("old 1\n");
  // The path turns into a folder that is not empty.
  fs::remove(path);
  fs::create_directories(path / "inside");
  try {
    file.Replace("new 2\n");
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message, "cannot write the metrics file '" + path.string() + "': it is a folder");
  }
  EXPECT_TRUE(fs::is_directory(path / "inside"));
  EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
}

// A reader that opens the file again and again while it is replaced sees one
// whole version each time, never a mixture or a part. (Whether it can always
// open the file: metrics_file_<system>_test.cpp.)
TEST_F(MetricsFileTest, AReaderNeverSeesHalfASample) {
  const ReaderCounts counts = ReadWhileReplacing();
  EXPECT_EQ(counts.torn, 0) << "of " << counts.opened << " reads";
  EXPECT_GT(counts.opened, 0);
}

}  // namespace
}  // namespace tarvo::monitor
