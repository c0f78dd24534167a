// SetWinMHz on Linux, where the registry is a store of files: a store that
// cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "common/win_mhz.h"
#include "platform/os/registry.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo {
namespace {

using testing::MessageRecorder;
using testing::ReadBytes;
using testing::ScopedEnv;
using testing::ScopedRegistryStore;
using testing::WriteBytes;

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
