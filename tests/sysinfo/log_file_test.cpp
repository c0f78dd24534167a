#include "sysinfo/log_file.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/text/format.h"
#include "tests/fakes/fake_source.h"
#include "tests/fakes/locale_settings.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::ScopedCurrentFolder;
using testing::ScopedRegistryStore;
using testing::TempFolder;
using testing::WriteBytes;

text::FormatSettings DaySettings() { return testing::EnglishSettings(); }

// A current folder, a registry store with a known operating-system key, fixed
// format settings and a scripted clock.
class CreateLogFileTest : public ::testing::Test {
 protected:
  CreateLogFileTest() : cd_(folder_.Path()), saved_settings_(text::CurrentFormatSettings()) {
    text::SetFormatSettings(DaySettings());
    testing::WriteVersionKey([](os::Registry& r) {
      r.WriteString("ProductName", "Debian GNU/Linux 12 (bookworm)");
      r.WriteString("CurrentVersion", "6.1.0");
      r.WriteString("CurrentBuildNumber", "#1 SMP");
      r.WriteString("RegisteredOwner", "tarvo");
    });
    // The date is read a moment before midnight, the time just after it.
    clock_.wall_clock = {text::EncodeDateTime(2024, 3, 9, 23, 59, 59, 999),
                         text::EncodeDateTime(2024, 3, 10, 0, 0, 0, 250)};
  }
  ~CreateLogFileTest() override { text::SetFormatSettings(saved_settings_); }

  static std::string Description() {
    return "Date: 09/03/2024, Time: 00:00:00\r\n"
           "CPU Name: \r\n"
           "Vendor ID: \r\n"
           "Core ID: \r\n"
           "Windows MHz: 0\r\n"
           "OS Name: Debian GNU/Linux 12 (bookworm)\r\n"
           "Version: 6.1.0\r\n"
           "Build: #1 SMP\r\n"
           "Registered Owner: tarvo\r\n"
           "Registered Organization: \r\n";
  }

  TempFolder folder_;
  ScopedCurrentFolder cd_;
  ScopedRegistryStore store_;
  text::FormatSettings saved_settings_;
  testing::FakeSource clock_;
};

TEST_F(CreateLogFileTest, WritesTheHeaderTheDateAndTheDescription) {
  const std::string header = "Clock ratio has been changed.\r\nStart MHz = 1200, end MHz = 1333";
  ASSERT_TRUE(CreateLogFile(header, "result.log", clock_));
  EXPECT_EQ(ReadBytes(folder_ / "result.log"), header + "\r\n\r\n" + Description());
  EXPECT_EQ(clock_.Count("now"), 2);
}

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
    fs.ThousandSeparator = c.decimal == ',' ? '.' : ',';
    text::SetFormatSettings(fs);
    // One reading for the name, then the date and the time.
    clock_.wall_clock = {45000.5123456019, text::EncodeDateTime(2024, 3, 9, 23, 59, 59, 999),
                         text::EncodeDateTime(2024, 3, 10, 0, 0, 0, 250)};
    if (c.title == "TARVO CPU Speed") {
      ASSERT_TRUE(CreateLogFile("", "", clock_));
    } else {
      ASSERT_TRUE(CreateLogFile("", "", clock_, c.title));
    }
    EXPECT_EQ(ReadBytes(folder_ / c.created), Description());
  }
}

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

TEST_F(CreateLogFileTest, WithoutTheVersionKeyInTheStoreTheRunningSystemIsDescribed) {
  ScopedRegistryStore empty_store;
  utsname uts{};
  ASSERT_EQ(::uname(&uts), 0);
  ASSERT_TRUE(CreateLogFile("", "system", clock_));
  const std::string content = ReadBytes(folder_ / "system.txt");
  EXPECT_NE(content.find("\r\nVersion: " + std::string(uts.release) + "\r\n"), std::string::npos) << content;
  EXPECT_NE(content.find("\r\nBuild: " + std::string(uts.version) + "\r\n"), std::string::npos) << content;
  EXPECT_EQ(content.find("OS Name: \r\n"), std::string::npos) << content;
}

}  // namespace
}  // namespace tarvo
