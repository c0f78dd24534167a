// SetWinMHz on Windows writes the system's own value: "~Mhz" under
// HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0, as the
// system's call reads it back. The value that was there is put back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/win_mhz.h"
#include "tests/platform/os/os_test_support.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo {
namespace {

constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// "~Mhz" as the system reads it: its type and 32 bits; nullopt when there is none.
std::optional<std::pair<DWORD, std::uint32_t>> SystemMhz() {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCpuKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  std::uint32_t value = 0;
  DWORD size = sizeof value;
  const LONG result = ::RegQueryValueExA(key, "~Mhz", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(key);
  if (result != ERROR_SUCCESS || size != sizeof value) return std::nullopt;
  return std::make_pair(type, value);
}

TEST(SetWinMHzWindowsTest, WritesTheSystemsProcessorValue) {
  const auto saved = SystemMhz();
  testing::MessageRecorder messages;
  for (const std::int32_t mhz : {1333, 0, -600}) {
    SCOPED_TRACE(mhz);
    SetWinMHz(mhz);
    const auto stored = SystemMhz();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->first, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(stored->second, static_cast<std::uint32_t>(mhz));
  }
  EXPECT_TRUE(messages.texts.empty());

  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCpuKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  if (saved) {
    ::RegSetValueExA(key, "~Mhz", 0, saved->first, reinterpret_cast<const BYTE*>(&saved->second), 4);
  } else {
    ::RegDeleteValueA(key, "~Mhz");
  }
  ::RegCloseKey(key);
}

}  // namespace
}  // namespace tarvo
