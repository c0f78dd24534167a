#include "common/win_mhz.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo {
namespace {

using testing::MessageRecorder;
using testing::ReadBytes;
using testing::ScopedEnv;
using testing::ScopedRegistryStore;
using testing::WriteBytes;

constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// The stored "~Mhz", or nullopt when there is none.
std::optional<os::RegistryValue> StoredMhz() {
  os::Registry registry;
  registry.SetRootKey(os::RootKey::LocalMachine);
  if (!registry.OpenKeyReadOnly(kCpuKey)) return std::nullopt;
  return registry.ReadValue("~Mhz");
}

os::RegistryValue Dword(std::uint32_t bits) {
  return os::RegistryValue{os::REG_DWORD,
                           {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}};
}

TEST(SetWinMHzTest, CreatesTheKeyAndStoresTheBitPatternOfAnyValue) {
  const std::int32_t values[] = {
      1333, 0, -1, -600, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  for (const std::int32_t mhz : values) {
    SCOPED_TRACE(mhz);
    ScopedRegistryStore store;
    MessageRecorder messages;
    ASSERT_FALSE(StoredMhz().has_value());
    SetWinMHz(mhz);
    EXPECT_EQ(StoredMhz(), Dword(static_cast<std::uint32_t>(mhz)));
    EXPECT_TRUE(messages.texts.empty());
  }
}

TEST(SetWinMHzTest, ReplacesTheValueAndKeepsTheKeysOtherValues) {
  ScopedRegistryStore store;
  {
    os::Registry registry;
    registry.SetRootKey(os::RootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(kCpuKey, true));
    registry.WriteString("Identifier", "x86 Family 6 Model 9");
    registry.WriteInteger("~Mhz", 1200);
  }
  SetWinMHz(1333);
  EXPECT_EQ(StoredMhz(), Dword(1333));
  os::Registry registry;
  registry.SetRootKey(os::RootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(registry.ReadString("Identifier"), "x86 Family 6 Model 9");
}

TEST(SetWinMHzTest, AStoreThatCannotBeWrittenShowsTheMessageOnce) {
  ScopedRegistryStore store;
  const std::string damaged = "Windows Registry Editor Version 5.00\r\n\r\n\"no key\"=\"here\"\r\n";
  WriteBytes(store.File(os::RootKey::LocalMachine), damaged);
  {
    MessageRecorder messages;
    SetWinMHz(1333);
    EXPECT_EQ(messages.texts, std::vector<std::string>{"SetWinMHz: Failed to set ~MHz!"});
    EXPECT_EQ(ReadBytes(store.File(os::RootKey::LocalMachine)), damaged);
  }
  {
    // No store folder can be made below a plain file (as for a user without rights).
    WriteBytes(store.Folder() + "/plain-file", "x");
    ScopedEnv env("TARVO_REGISTRY", store.Folder() + "/plain-file/registry");
    MessageRecorder messages;
    SetWinMHz(1333);
    EXPECT_EQ(messages.texts, std::vector<std::string>{"SetWinMHz: Failed to set ~MHz!"});
  }
}

// A FIFO in place of the store file once made the write wait for ever, with
// the folder's lock held; now it is a store that cannot be written.
TEST(SetWinMHzTest, AFifoInPlaceOfTheStoreShowsTheMessageAndNothingWaits) {
  ScopedRegistryStore store;
  const std::string file = store.File(os::RootKey::LocalMachine);
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  const int status = testing::RunInChildProcess(
      [] {
        MessageRecorder messages;
        SetWinMHz(1333);
        return messages.texts == std::vector<std::string>{"SetWinMHz: Failed to set ~MHz!"} ? 0 : 10;
      },
      10);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::DescribeStatus(status);
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace tarvo
