// Process start-up on Windows, seen from the started program: a stand-in
// (tests/support/stand_in_tool_win32.cpp) records its start-up information,
// command line, priority class, current folder, environment and handles.
#include "platform/os/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_support.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo::os {
namespace {

using testing::InstallStandInTool;
using testing::ReadBytes;
using testing::ScopedCurrentFolder;
using testing::ScopedEnv;
using testing::TempFolder;

// The tool lies in the current folder, so the tests can start it by its bare name, and it leaves
// its records there. A test must start it before calling Startup().
class StartProgramTest : public ::testing::Test {
 protected:
  StartProgramTest() : cd_(folder_.Path()) { InstallStandInTool(folder_ / "tool.exe"); }

  // The lines "name=value" of startup.txt that the tool wrote.
  std::map<std::string, std::string> Startup() const {
    std::map<std::string, std::string> fields;
    std::istringstream in(ReadBytes(folder_ / "startup.txt"));
    std::string line;
    while (std::getline(in, line)) {
      const auto equals = line.find('=');
      // Cut at the first equals sign, so a value may itself contain more of them.
      if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
  }

  TempFolder folder_;
  ScopedCurrentFolder cd_;
};

TEST_F(StartProgramTest, TheStartUpInformationCarriesTheShowWindowValueAndNothingElse) {
  // The values differ, so a startup.txt left over from the previous round cannot pass for the new
  // one.
  const std::uint16_t shows[] = {SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE};
  for (const std::uint16_t show : shows) {
    SCOPED_TRACE(show);
    ASSERT_EQ(StartProgramAndWait("tool.exe 5.5", show), 0u);
    const auto startup = Startup();
    EXPECT_EQ(startup.at("flags"), std::to_string(STARTF_USESHOWWINDOW));
    EXPECT_EQ(startup.at("show"), std::to_string(show));
  }
}

TEST_F(StartProgramTest, TheCommandLineArrivesUnchangedAndIsSplitByTheProgram) {
  // The double blank, tab and trailing blank would be lost if the line were split and joined
  // again, and %d would change if it were used as a format. It is the program that turns a\"b into
  // a"b.
  const std::string line = "tool.exe  \"6 5\"\t50%d a\\\"b ";
  ASSERT_EQ(StartProgramAndWait(line, SW_SHOWMINIMIZED), 0u);
  EXPECT_EQ(Startup().at("command"), line);
  EXPECT_EQ(ReadBytes(folder_ / "args.txt"), "<6 5>\n<50%d>\n<a\"b>\nshow=2\n");
}

TEST_F(StartProgramTest, TheProgramGetsTheCallersEnvironmentAndFolderAtNormalPriority) {
  const ScopedEnv variable("TARVO_PROBE_VARIABLE", "from the caller");
  // By default a new process gets the normal class unless its creator is idle or below normal, so
  // the caller's high class must not show up in the tool.
  ASSERT_NE(::SetPriorityClass(::GetCurrentProcess(), HIGH_PRIORITY_CLASS), FALSE);
  // Kept and checked after the priority is put back, because a failing ASSERT leaves the test at
  // once.
  const std::uint32_t result = StartProgramAndWait("tool.exe", SW_SHOWMINIMIZED);
  ::SetPriorityClass(::GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  ASSERT_EQ(result, 0u);
  const auto startup = Startup();
  EXPECT_EQ(startup.at("variable"), "from the caller");
  // Compares the folders themselves, since one folder can be spelled in several ways.
  EXPECT_TRUE(std::filesystem::equivalent(startup.at("current"), folder_.Path())) << startup.at("current");
  EXPECT_EQ(startup.at("priority"), std::to_string(NORMAL_PRIORITY_CLASS));
}

TEST_F(StartProgramTest, NoHandleOfTheCallerIsInherited) {
  // An inheritable handle with a number that the new program would not
  // otherwise have open.
  std::vector<HANDLE> filler;
  // These take up handle numbers that the new program might use for handles of its own.
  for (int i = 0; i < 64; ++i) filler.push_back(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE probe = ::CreateEventA(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(probe, nullptr);
  // An inherited handle has the same number in the new process, so the number is enough for the
  // tool to look for it.
  const ScopedEnv handle("TARVO_PROBE_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(probe)));

  ASSERT_EQ(StartProgramAndWait("tool.exe", SW_SHOWMINIMIZED), 0u);
  EXPECT_EQ(Startup().at("inherited"), "no");

  // The same program started with inheritance does see it: the probe works.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  char line[] = "tool.exe";
  ASSERT_NE(::CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process),
            FALSE);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  // This run must have replaced the "no" in startup.txt. A tool unable to detect the handle would
  // also have passed the first check.
  EXPECT_EQ(Startup().at("inherited"), "yes");

  ::CloseHandle(probe);
  for (const HANDLE h : filler) ::CloseHandle(h);
}

TEST_F(StartProgramTest, FailuresGiveTheSystemsErrorNumber) {
  testing::WriteBytes(folder_ / "text.exe", "not a program\r\n");
  EXPECT_EQ(StartProgramAndWait("missing.exe 1", SW_SHOWMINIMIZED),
            static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(StartProgramAndWait("text.exe 1", SW_SHOWMINIMIZED),
            static_cast<std::uint32_t>(ERROR_BAD_EXE_FORMAT));
  // Neither failed start may have run the tool, which would have written this file.
  EXPECT_FALSE(testing::Exists(folder_ / "startup.txt"));
}

}  // namespace
}  // namespace tarvo::os
