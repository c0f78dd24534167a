// The system log on Linux: without the operating-system key in the store,
// the running system is described.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

#include "sysinfo/log_file.h"
#include "tests/sysinfo/log_file_test_support.h"

namespace tarvo {
namespace {

using testing::CreateLogFileTest;
using testing::ReadBytes;
using testing::ScopedRegistryStore;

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
