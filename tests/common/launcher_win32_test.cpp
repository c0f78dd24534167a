// The launcher on Windows, where the system finds the program: file names
// compare without regard to letter case and ".exe" is added to a name without
// an extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/launcher_test_support.h"

namespace tarvo {
namespace {

using testing::LauncherTest;
using testing::ReadBytes;

TEST_F(LauncherTest, TheSystemFindsTheToolByItsNameInAnyLetterCaseAndWithoutExtension) {
  for (const std::string line : {"zeduvari.exe 5.5", "ZEDUVARI.EXE 5.5", "ZedUvari 5.5"}) {
    SCOPED_TRACE(line);
    testing::WriteBytes(folder_ / "args.txt", "");
    EXPECT_EQ(FailureOf(line), "(none)");
    EXPECT_EQ(ReadBytes(folder_ / "args.txt"), "<5.5>\nshow=2\n");
  }
}

TEST_F(LauncherTest, AnEmptyCommandLineIsAProgramThatCannotStart) {
  const std::string message = FailureOf("");
  EXPECT_EQ(message.rfind("Error starting program .Error Code ", 0), 0u) << message;
  EXPECT_NE(message, "Error starting program .Error Code 0");
}

}  // namespace
}  // namespace tarvo
