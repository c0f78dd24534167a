/*
 * Runs SetWinMHz against a ScopedRegistryStore and reads the result back through a separate
 * os::Registry, comparing value type and raw bytes. Neither SetWinMHz nor StoredMhz takes a store
 * as argument, so the scoped store has to exist before either is called.
 */
#include "common/win_mhz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/os/registry.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo {
namespace {

using testing::MessageRecorder;
using testing::ScopedRegistryStore;

constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// The stored "~Mhz", or nullopt when there is none.
std::optional<os::RegistryValue> StoredMhz() {
  os::Registry registry;
  registry.SetRootKey(os::RootKey::LocalMachine);
  if (!registry.OpenKeyReadOnly(kCpuKey)) return std::nullopt;
  return registry.ReadValue("~Mhz");
}

// Lays the bits out lowest byte first, as a REG_DWORD is stored: 1333 (0x535) becomes 35 05 00 00,
// and -600, cast to 0xFFFFFDA8, becomes A8 FD FF FF.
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
    // A new store for each value: with a shared one, the second round would find the first round's
    // "~Mhz" and stop at the ASSERT_FALSE below.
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
    // Differs from the 1333 set below, so a call that wrote nothing would fail the comparison.
    registry.WriteInteger("~Mhz", 1200);
  }
  SetWinMHz(1333);
  EXPECT_EQ(StoredMhz(), Dword(1333));
  os::Registry registry;
  registry.SetRootKey(os::RootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(registry.ReadString("Identifier"), "x86 Family 6 Model 9");
}

}  // namespace
}  // namespace tarvo
