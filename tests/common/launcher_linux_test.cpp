// Start-up failures that only Linux has: names that differ in letter case are
// other names, a file without the right to run it, and the empty command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/launcher_test_support.h"

namespace tarvo {
namespace {

using testing::LauncherTest;
using testing::WriteBytes;

TEST_F(LauncherTest, ProgramsThatCannotStartOnLinuxGiveTheirErrorNumbers) {
  WriteBytes(folder_ / "Locked.exe", "#!/bin/sh\nexit 0\n", 0644);
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"zeduvari.exe 5.5", "Error starting program zeduvari.exe 5.5.Error Code 2"},
      {"Locked.exe 5.5", "Error starting program Locked.exe 5.5.Error Code 5"},
      {"", "Error starting program .Error Code 87"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf(c.line), c.message);
  }
}

}  // namespace
}  // namespace tarvo
