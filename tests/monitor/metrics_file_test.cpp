#include "monitor/metrics_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tarvo::monitor {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class MetricsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(TARVO_TEST_BINARY_DIR) / "metrics-file" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  // Names in the folder other than the metrics file itself.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() != "cpu.prom") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path folder;
};

TEST_F(MetricsFileTest, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const MetricsFile file((folder / "cpu.prom").string());
  EXPECT_TRUE(Leftovers().empty()) << "the start-up check left a file";
  file.Replace("first 1\nsecond 2\n");
  EXPECT_EQ(Read(folder / "cpu.prom"), "first 1\nsecond 2\n");
  file.Replace("third 3\n");
  EXPECT_EQ(Read(folder / "cpu.prom"), "third 3\n");
  EXPECT_TRUE(Leftovers().empty());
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

TEST_F(MetricsFileTest, ABarePathMeansTheCurrentFolder) {
  const fs::path saved = fs::current_path();
  fs::current_path(folder);
  MetricsFile("cpu.prom").Replace("a 1\n");
  fs::current_path(saved);
  EXPECT_EQ(Read(folder / "cpu.prom"), "a 1\n");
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

TEST_F(MetricsFileTest, AFailedReplaceKeepsTheOldFileAndCleansUp) {
  const fs::path path = folder / "cpu.prom";
  const MetricsFile file(path.string());
  file.Replace("old 1\n");
  // The path turns into a folder that is not empty: the rename over it fails.
  fs::remove(path);
  fs::create_directories(path / "inside");
  try {
    file.Replace("new 2\n");
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message.find("cannot rename the temporary file over it"), std::string::npos)
        << error.Message;
  }
  EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
}

// A reader that opens the file again and again while it is replaced sees one
// whole version each time, never a mixture or a part.
TEST_F(MetricsFileTest, AReaderNeverSeesHalfASample) {
  const fs::path path = folder / "cpu.prom";
  const MetricsFile file(path.string());
  const std::string a(200'000, 'a');
  const std::string b(300'000, 'b');
  file.Replace(a);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = Read(path);
      if (seen != a && seen != b) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 20; ++i) file.Replace(i % 2 == 0 ? b : a);
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace tarvo::monitor
