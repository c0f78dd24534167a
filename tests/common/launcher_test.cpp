#include "common/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/exception.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo {
namespace {

using testing::ReadBytes;
using testing::ScopedCurrentFolder;
using testing::TempFolder;
using testing::WriteBytes;

// The message of the exception that ExecuteAndWait raises, or "(none)".
std::string FailureOf(const std::string& command_line) {
  try {
    ExecuteAndWait(command_line, 2);
  } catch (const Exception& e) {
    return e.Message;
  }
  return "(none)";
}

// A stand-in for the ratio tool in the current folder: it writes each argument
// in <> on a line of args.txt, then the show-window value, and ends with an
// error code.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() : cd_(folder_.Path()) {
    WriteBytes(folder_ / "ZedUvari.exe",
               "#!/bin/sh\n"
               "out=\"$(dirname \"$0\")/args.txt\"\n"
               ": > \"$out\"\n"
               "for a in \"$@\"; do printf '<%s>\\n' \"$a\" >> \"$out\"; done\n"
               "printf 'show=%s\\n' \"$TARVO_SHOW_WINDOW\" >> \"$out\"\n"
               "exit 7\n",
               0755);
  }

  TempFolder folder_;
  ScopedCurrentFolder cd_;
};

TEST_F(LauncherTest, ArgumentsReachTheToolAsPlainTextAndItsExitCodeIsIgnored) {
  WriteBytes(folder_ / "x", "still here");
  struct Case {
    std::string line;
    std::string recorded;
  };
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
  EXPECT_EQ(ReadBytes(folder_ / "x"), "still here");
  EXPECT_FALSE(testing::Exists(folder_ / "c"));
  EXPECT_FALSE(testing::Exists(folder_ / "y"));
}

TEST_F(LauncherTest, AProgramThatCannotStartRaisesWithTheCommandLineAndTheErrorNumber) {
  WriteBytes(folder_ / "Text.exe", "no interpreter line, only text\n", 0755);
  WriteBytes(folder_ / "Locked.exe", "#!/bin/sh\nexit 0\n", 0644);
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"NoSuchTool.exe 5.5", "Error starting program NoSuchTool.exe 5.5.Error Code 2"},
      {"zeduvari.exe 5.5", "Error starting program zeduvari.exe 5.5.Error Code 2"},
      {"No%sTool%d.exe 100% %n", "Error starting program No%sTool%d.exe 100% %n.Error Code 2"},
      {"Text.exe 5.5", "Error starting program Text.exe 5.5.Error Code 193"},
      {"Locked.exe 5.5", "Error starting program Locked.exe 5.5.Error Code 5"},
      {"", "Error starting program .Error Code 87"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf(c.line), c.message);
  }
}

}  // namespace
}  // namespace tarvo
