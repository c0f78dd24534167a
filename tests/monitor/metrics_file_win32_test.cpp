// The metrics file on Windows: a folder that takes no file is refused at once
// with the system's reason, a path that names a folder is refused, and a
// replace waits for a reader that holds the file open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "monitor/metrics_file.h"
#include "tests/monitor/metrics_file_fixture.h"

namespace tarvo::monitor {
namespace {

using testing::MetricsFileTest;
using testing::ReaderCounts;

std::string MessageFor(const std::string& path) {
  try {
    const MetricsFile file(path);
  } catch (const Exception& error) {
    return error.Message;
  }
  return "(none)";
}

TEST_F(MetricsFileTest, AnUnwritablePlaceIsRefusedAtOnceWithTheSystemsReason) {
  std::ofstream(folder / "plain-file") << "x";
  std::filesystem::create_directories(folder / "a-folder");
  for (const char* below : {"no-such-folder", "plain-file"}) {
    SCOPED_TRACE(below);
    const std::string path = (folder / below / "cpu.prom").string();
    const std::string prefix = "cannot write the metrics file '" + path +
                               "': cannot create a file in the folder '" + (folder / below).string() + "': ";
    const std::string message = MessageFor(path);
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_GT(message.size(), prefix.size()) << "no reason given";
  }
  const std::string a_folder = (folder / "a-folder").string();
  EXPECT_EQ(MessageFor(a_folder), "cannot write the metrics file '" + a_folder + "': it is a folder");
}

// Windows does not replace a file that a reader holds open, and a reader
// cannot open it in the instant it is replaced: every replace still happens
// (none gives up on a reader), and no read sees a part.
TEST_F(MetricsFileTest, EveryReplaceWaitsForTheReaderToLetGo) {
  ReaderCounts counts;
  EXPECT_NO_THROW(counts = ReadWhileReplacing());
  EXPECT_EQ(counts.torn, 0);
  EXPECT_GT(counts.opened, 0);
}

}  // namespace
}  // namespace tarvo::monitor
