/*
 * Checks that ReplaceWholeFile creates a file or swaps its whole content, returning nullopt on
 * success and a WholeFileFailure otherwise. Each test works in a temporary folder of its own and
 * counts the entries there afterwards, so a leftover working file would be noticed as well as
 * wrong content.
 */
#include "platform/os/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/os/os_test_support.h"

namespace tarvo::os {
namespace {

// Binary mode keeps "\r\n" as two bytes on Windows, so the comparison sees what was written. A
// file that cannot be opened reads as empty text.
std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Counts direct children only, files and folders alike.
std::size_t Entries(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(WholeFileTest, MakesAndReplacesAFileAndLeavesNothingBeside) {
  testing::TempFolder folder;
  const std::filesystem::path path = std::filesystem::path(folder.Path()) / "clock.csv";
  EXPECT_EQ(ReplaceWholeFile(path.string(), "a,b\r\n1,2\r\n"), std::nullopt);
  EXPECT_EQ(Read(path), "a,b\r\n1,2\r\n");
  // Shorter than the first content, so any remains of the old text would show after "new".
  EXPECT_EQ(ReplaceWholeFile(path.string(), "new"), std::nullopt);
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(Entries(folder.Path()), 1U);
}

// What the saving window reports: a failure before anything was written says
// so, with the system's reason, and the path is left as it was.
TEST(WholeFileTest, AFolderOrAMissingFolderIsRefusedBeforeWriting) {
  testing::TempFolder folder;
  const std::filesystem::path taken = std::filesystem::path(folder.Path()) / "taken";
  std::filesystem::create_directory(taken);
  const std::optional<WholeFileFailure> on_folder = ReplaceWholeFile(taken.string(), "x");
  ASSERT_TRUE(on_folder.has_value());
  EXPECT_TRUE(on_folder->at_creation);
  EXPECT_EQ(on_folder->reason, "it is a folder");
  EXPECT_TRUE(std::filesystem::is_directory(taken));

  // The parent folder "no" does not exist, and the call must not create it: the final count of one
  // is "taken" alone.
  const std::filesystem::path nowhere = std::filesystem::path(folder.Path()) / "no" / "such.csv";
  const std::optional<WholeFileFailure> missing = ReplaceWholeFile(nowhere.string(), "x");
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->at_creation);
  EXPECT_FALSE(missing->reason.empty());
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  EXPECT_EQ(Entries(folder.Path()), 1U);
}

}  // namespace
}  // namespace tarvo::os
