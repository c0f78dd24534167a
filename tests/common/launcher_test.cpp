/*
 * Sends command lines to the launcher from a folder that holds a tool recording its arguments,
 * then checks either what the tool received or the text of the exception. Both tests go through
 * FailureOf, which turns an exception into its message and gives "(none)" when nothing was raised.
 */
#include "common/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/exception.h"
#include "tests/common/launcher_test_support.h"

namespace tarvo {
namespace {

using testing::LauncherTest;
using testing::ReadBytes;
using testing::WriteBytes;

TEST_F(LauncherTest, ArgumentsReachTheToolAsPlainTextAndItsExitCodeIsIgnored) {
  WriteBytes(folder_ / "x", "still here");
  struct Case {
    std::string line;
    std::string recorded;
  };
  // Only double quotes group words. A single quote is an ordinary character, so 'x y' arrives as
  // two arguments with the quotes still on them.
  const std::vector<Case> cases = {
      {"ZedUvari.exe 5.5", "<5.5>\n"},
      {"ZedUvari.exe ", ""},
      {"ZedUvari.exe 5.5; rm x", "<5.5;>\n<rm>\n<x>\n"},
      {"ZedUvari.exe $(id) `id` $HOME", "<$(id)>\n<`id`>\n<$HOME>\n"},
      {"ZedUvari.exe a|b>c && touch y", "<a|b>c>\n<&&>\n<touch>\n<y>\n"},
      {"ZedUvari.exe \"6 5\" 'x y'", "<6 5>\n<'x>\n<y'>\n"},
      {"ZedUvari.exe 50%d%s%%", "<50%d%s%%>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FailureOf(c.line), "(none)");
    EXPECT_EQ(ReadBytes(folder_ / "args.txt"), c.recorded + "show=2\n");
  }
  // A shell would have run rm on x, redirected into c and touched y.
  EXPECT_EQ(ReadBytes(folder_ / "x"), "still here");
  EXPECT_FALSE(testing::Exists(folder_ / "c"));
  EXPECT_FALSE(testing::Exists(folder_ / "y"));
}

TEST_F(LauncherTest, AProgramThatCannotStartRaisesWithTheCommandLineAndTheErrorNumber) {
  WriteBytes(folder_ / "Text.exe", "no interpreter line, only text\n", 0755);
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"NoSuchTool.exe 5.5", "Error starting program NoSuchTool.exe 5.5.Error Code 2"},
      {"No%sTool%d.exe 100% %n", "Error starting program No%sTool%d.exe 100% %n.Error Code 2"},
      {"Text.exe 5.5", "Error starting program Text.exe 5.5.Error Code 193"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf(c.line), c.message);
  }
}

}  // namespace
}  // namespace tarvo
