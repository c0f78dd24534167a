/*
 * Runs CreateLogFile inside the fixture's temporary current folder and compares the bytes it
 * writes with the expected header followed by Description(). The clock hands out scripted readings
 * in order, so tests that compare the content of several files script it again before each call.
 */
#include "sysinfo/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/format.h"
#include "tests/sysinfo/log_file_test_support.h"

namespace tarvo {
namespace {

using testing::CreateLogFileTest;
using testing::DaySettings;
using testing::Exists;
using testing::ReadBytes;
using testing::WriteBytes;

// The header gets a line break and one blank line before the date. Two clock readings are expected
// because date and time are read separately: the scripted pair straddles midnight, giving
// 09/03/2024 with 00:00:00.
TEST_F(CreateLogFileTest, WritesTheHeaderTheDateAndTheDescription) {
  const std::string header = "Clock ratio has been changed.\r\nStart MHz = 1200, end MHz = 1333";
  ASSERT_TRUE(CreateLogFile(header, "result.log", clock_));
  EXPECT_EQ(ReadBytes(folder_ / "result.log"), header + "\r\n\r\n" + Description());
  EXPECT_EQ(clock_.Count("now"), 2);
}

// An empty header adds nothing, not even a blank line. A header that already ends in a break still
// gets both breaks, so two blank lines follow it.
TEST_F(CreateLogFileTest, TheHeaderDecidesTheLinesBeforeTheDate) {
  struct Case {
    std::string header;
    std::string start;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"One line", "One line\r\n\r\n"},
      {"Ends with a break\r\n", "Ends with a break\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    clock_.wall_clock = {text::EncodeDateTime(2024, 3, 9, 23, 59, 59, 999),
                         text::EncodeDateTime(2024, 3, 10, 0, 0, 0, 250)};
    ASSERT_TRUE(CreateLogFile(c.header, "out.txt", clock_));
    EXPECT_EQ(ReadBytes(folder_ / "out.txt"), c.start + Description());
  }
}

TEST_F(CreateLogFileTest, AnExistingFileIsReplaced) {
  // Longer than the new content, so any old bytes left behind the description would fail the
  // comparison.
  WriteBytes(folder_ / "result.txt", std::string(5000, 'x'));
  ASSERT_TRUE(CreateLogFile("", "result", clock_));
  EXPECT_EQ(ReadBytes(folder_ / "result.txt"), Description());
}

TEST_F(CreateLogFileTest, ChoosesTheFileName) {
  std::filesystem::create_directory(folder_ / "run.1");
  std::filesystem::create_directory(folder_ / "logs");
  struct Case {
    std::string given;
    std::string created;
  };
  // A dot anywhere in the given path, even in a folder name or at the very end, keeps ".txt" from
  // being added: "run.1/result" stays as it is, while "logs/result" gains the extension.
  const std::vector<Case> cases = {
      {"result", "result.txt"},         {"result.log", "result.log"},       {"result.", "result."},
      {"run.1/result", "run.1/result"}, {"logs/result", "logs/result.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_TRUE(CreateLogFile("", c.given, clock_));
    EXPECT_TRUE(Exists(folder_ / c.created));
  }
  EXPECT_FALSE(Exists(folder_ / "run.1/result.txt"));
}

TEST_F(CreateLogFileTest, AnEmptyNameIsBuiltFromTitleAndClockInTheLocaleFormat) {
  struct Case {
    char decimal;
    std::string title;
    std::string created;
  };
  const std::vector<Case> cases = {
      {'.', "TARVO CPU Speed", "LOG_FILE_TARVO CPU Speed_45000.5123456019.txt"},
      {',', "TARVO CPU Speed", "LOG_FILE_TARVO CPU Speed_45000,5123456019.txt"},
      {'.', "Other", "LOG_FILE_Other_45000.5123456019.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.created);
    text::FormatSettings fs = DaySettings();
    fs.DecimalSeparator = c.decimal;
    // Keeps the two separators different. The expected names show no digit grouping in 45000.
    fs.ThousandSeparator = c.decimal == ',' ? '.' : ',';
    text::SetFormatSettings(fs);
    // One reading for the name, then the date and the time.
    clock_.wall_clock = {45000.5123456019, text::EncodeDateTime(2024, 3, 9, 23, 59, 59, 999),
                         text::EncodeDateTime(2024, 3, 10, 0, 0, 0, 250)};
    // Leaving the title out checks the default argument as well.
    if (c.title == "TARVO CPU Speed") {
      ASSERT_TRUE(CreateLogFile("", "", clock_));
    } else {
      ASSERT_TRUE(CreateLogFile("", "", clock_, c.title));
    }
    EXPECT_EQ(ReadBytes(folder_ / c.created), Description());
  }
}

// Three ways to fail: a folder that doesn't exist, a plain file used as a folder, and a name that
// is itself a folder.
TEST_F(CreateLogFileTest, AFileThatCannotBeCreatedGivesFalseAndLeavesNothing) {
  WriteBytes(folder_ / "plain-file", "x");
  for (const std::string name : {"missing-folder/result.txt", "plain-file/result.txt", "."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CreateLogFile("header", name, clock_));
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"plain-file"});
  EXPECT_EQ(ReadBytes(folder_ / "plain-file"), "x");
}

}  // namespace
}  // namespace tarvo
