// The registry class on Windows: values round-trip through the system's own
// registry (read back with the system's calls as well), names that Windows
// allows, the real HARDWARE key, and the operating-system key as the system
// gives it.
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_support.h"

// After our headers: the Windows headers define the type names as macros.
#include <windows.h>

namespace tarvo::os {
namespace {

using testing::ScopedRegistryStore;

constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

RegistryValue Bytes(std::uint32_t type, const std::string& bytes) {
  return RegistryValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// A value as the system's own call reads it; type REG_NONE and no bytes when
// there is none.
RegistryValue SystemValue(HKEY root, const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  RegistryValue value;
  if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return value;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    value.data.resize(size);
    ::RegQueryValueExA(handle, name.c_str(), nullptr, &type, value.data.data(), &size);
    value.data.resize(size);
    value.type = type;
  }
  ::RegCloseKey(handle);
  return value;
}

TEST(RegistryWindowsTest, EveryTypeRoundTripsThroughTheSystemRegistry) {
  ScopedRegistryStore store;
  const std::vector<std::pair<std::string, RegistryValue>> cases = {
      {"Plain", Bytes(REG_SZ, std::string("VIA Nehemiah\0", 13))},
      {"Empty", Bytes(REG_SZ, std::string("\0", 1))},
      {"", Bytes(REG_SZ, std::string("default\0", 8))},
      {"EmbeddedNul", Bytes(REG_SZ, std::string("ab\0cd\0", 6))},
      {"Ansi", Bytes(REG_SZ, std::string("\xE4\xF6\xFC \xA0\0", 6))},
      {"Expand", Bytes(REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9))},
      {"Mhz", Bytes(REG_DWORD, std::string("\x35\x05\x00\x00", 4))},
      {"Minus", Bytes(REG_DWORD, "\xff\xff\xff\xff")},
      {"EmptyBinary", Bytes(REG_BINARY, "")},
      {"Binary", Bytes(REG_BINARY, std::string("\0\x07\x0e\xff", 4))},
      {"Multi", Bytes(REG_MULTI_SZ, std::string("a\0b\0\0", 5))},
      {"Qword", Bytes(REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8))},
      {"Odd", Bytes(0x1234, "\xfe")},
  };
  Registry writer;
  writer.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(writer.OpenKey(kCpuKey, true));
  for (const auto& [name, value] : cases) writer.WriteValue(name, value);

  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kCpuKey));
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reader.ReadValue(name), value);
    EXPECT_EQ(SystemValue(HKEY_LOCAL_MACHINE, kCpuKey, name), value);
  }
  EXPECT_EQ(reader.ReadString("Ansi"), "\xE4\xF6\xFC \xA0");
}

TEST(RegistryWindowsTest, LineBreaksAreOrdinaryButANulInANameIsRefused) {
  ScopedRegistryStore store;
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKey("SOFTWARE\\Two\r\nLines", true));
  registry.WriteString("first\nsecond", "value");
  EXPECT_EQ(SystemValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Two\r\nLines", "first\nsecond"),
            Bytes(REG_SZ, std::string("value\0", 6)));

  const std::string nul_name("bad\0name", 8);
  EXPECT_THROW(registry.WriteString(nul_name, "x"), ERegistryException);
  EXPECT_FALSE(registry.ValueExists(nul_name));
  EXPECT_FALSE(registry.ValueExists("bad"));
  EXPECT_FALSE(registry.OpenKey("SOFTWARE\\" + nul_name, true));
  EXPECT_FALSE(registry.KeyExists("\\SOFTWARE\\bad"));
  EXPECT_THROW(registry.DeleteKey("\\SOFTWARE\\" + nul_name), ERegistryException);
}

// Keys below HARDWARE live until the next restart, and Windows creates only
// such keys there: a missing processor key is created all the same.
TEST(RegistryWindowsTest, AMissingKeyBelowHardwareIsCreated) {
  const std::string key = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\tarvo-test-" +
                          std::to_string(::GetCurrentProcessId());
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  ASSERT_FALSE(registry.KeyExists(key));
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteInteger("~Mhz", 1333);
  EXPECT_EQ(SystemValue(HKEY_LOCAL_MACHINE, key, "~Mhz"), Bytes(REG_DWORD, std::string("\x35\x05\0\0", 4)));
  registry.CloseKey();
  registry.DeleteKey(key);
  EXPECT_FALSE(registry.KeyExists(key));
}

TEST(RegistryWindowsTest, TheOperatingSystemKeyIsTheSystems) {
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly(kVersionKey));
  for (const char* name : {"ProductName", "CurrentVersion", "CurrentBuildNumber", "RegisteredOwner"}) {
    SCOPED_TRACE(name);
    const RegistryValue system = SystemValue(HKEY_LOCAL_MACHINE, kVersionKey, name);
    ASSERT_EQ(system.type, static_cast<std::uint32_t>(REG_SZ));
    EXPECT_EQ(registry.ReadString(name), std::string(system.data.begin(), system.data.end()).c_str());
  }
  EXPECT_FALSE(registry.ReadString("ProductName").empty());
  // Opened for reading: writing is refused before the system is asked.
  EXPECT_THROW(registry.WriteString("ProductName", "x"), ERegistryException);
}

}  // namespace
}  // namespace tarvo::os
