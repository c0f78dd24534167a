// The operating-system description on Windows comes from the system's own
// registry, and the system log shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysinfo/log_file.h"
#include "sysinfo/system_info.h"
#include "tests/fakes/fake_source.h"
#include "tests/platform/os/os_test_support.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo {
namespace {

using testing::ReadBytes;

// A text value of the operating-system key as the system's call reads it.
std::string SystemText(const char* name) {
  char text[1024] = {};
  DWORD size = sizeof text;
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                     RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return {};
  }
  return text;
}

TEST(TOS_InfoWindowsTest, DescribesTheRunningSystem) {
  const TOS_Info info;
  EXPECT_EQ(info.OSName, SystemText("ProductName"));
  EXPECT_EQ(info.Version, SystemText("CurrentVersion"));
  EXPECT_EQ(info.Build, SystemText("CurrentBuildNumber"));
  EXPECT_EQ(info.RegisteredOwner, SystemText("RegisteredOwner"));
  EXPECT_EQ(info.RegisteredOrganization, SystemText("RegisteredOrganization"));
  EXPECT_FALSE(info.OSName.empty());
  EXPECT_NE(info.OSName, "Pre-WinXP");
}

TEST(CreateLogFileWindowsTest, TheSystemLogDescribesTheRunningSystem) {
  const testing::TempFolder folder;
  const testing::ScopedCurrentFolder cd(folder.Path());
  testing::FakeSource clock;
  ASSERT_TRUE(CreateLogFile("", "system", clock));
  const std::string content = ReadBytes(folder / "system.txt");
  EXPECT_NE(content.find("\r\nOS Name: " + SystemText("ProductName") +
                         "\r\nVersion: " + SystemText("CurrentVersion") +
                         "\r\nBuild: " + SystemText("CurrentBuildNumber") + "\r\n"),
            std::string::npos)
      << content;
}

}  // namespace
}  // namespace tarvo
