// The launcher tests' fixture, shared by the tests of every system.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/launcher.h"
#include "platform/text/exception.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo::testing {

// A stand-in for the ratio tool, "ZedUvari.exe", in a temporary current
// folder (see InstallStandInTool: it records its arguments and show-window
// value in args.txt and ends with exit code 7).
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() : cd_(folder_.Path()) { InstallStandInTool(folder_ / "ZedUvari.exe"); }

  // The message of the exception that ExecuteAndWait raises, or "(none)".
  static std::string FailureOf(const std::string& command_line) {
    try {
      ExecuteAndWait(command_line, 2);
    } catch (const Exception& e) {
      return e.Message;
    }
    return "(none)";
  }

  TempFolder folder_;
  ScopedCurrentFolder cd_;
};

}  // namespace tarvo::testing
