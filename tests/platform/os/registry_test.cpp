// The registry class on every system: text values, open keys, relative
// paths and deleted keys, in a registry of the test's own.
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_support.h"

namespace tarvo::os {
namespace {

using testing::ScopedRegistryStore;

// KeyExists and DeleteKey take this path from the root only while no key is open. Once one is
// open, callers must put a backslash in front, as the delete test does.
constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// Copies the string's whole length, so NULs inside it reach the registry. A caller with NULs in
// its data must build the string with an explicit length, because a bare literal would end at the
// first one.
RegistryValue Bytes(std::uint32_t type, const std::string& bytes) {
  return RegistryValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

class RegistryKeyTest : public ::testing::Test {
 protected:
  // A registry on HKEY_LOCAL_MACHINE with `key` open for writing.
  Registry& Open(const std::string& key = kCpuKey) {
    // The root has to be chosen before opening: a Registry left at its default root does not find
    // keys made under HKEY_LOCAL_MACHINE.
    registry_.SetRootKey(RootKey::LocalMachine);
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns a reference.
    EXPECT_TRUE(registry_.OpenKey(key, true));
    return registry_;
  }

  // Declared before registry_, so the store is in place when the registry is constructed and goes
  // away after it.
  ScopedRegistryStore store_;
  Registry registry_;
};

// ---------------------------------------------------------------------------
// ReadString

TEST_F(RegistryKeyTest, ReadStringFollowsTheTextValueRules) {
  struct Case {
    std::string name;
    std::optional<RegistryValue> stored;  // nullopt: no such value
    std::string expected;
    bool raises;
  };
  // Three rules meet here. A value of no bytes reads as empty text whatever its type; REG_SZ and
  // REG_EXPAND_SZ end at the first NUL or at the last byte, so the six bytes of "ab\0cd\0" give
  // "ab"; a value of another type that has bytes raises.
  const std::vector<Case> cases = {
      {"Missing", std::nullopt, "", false},
      {"EmptyText", Bytes(REG_SZ, ""), "", false},
      {"EmptyBinary", Bytes(REG_BINARY, ""), "", false},
      {"EmptyDword", Bytes(REG_DWORD, ""), "", false},
      {"Text", Bytes(REG_SZ, std::string("Debian\0", 7)), "Debian", false},
      {"TextWithoutNul", Bytes(REG_SZ, "Debian"), "Debian", false},
      {"EmbeddedNul", Bytes(REG_SZ, std::string("ab\0cd\0", 6)), "ab", false},
      {"LeadingNul", Bytes(REG_SZ, std::string("\0cd\0", 4)), "", false},
      {"Expandable", Bytes(REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)), "%SystemRoot%\\x", false},
      {"Dword", Bytes(REG_DWORD, std::string("\x01\0\0\0", 4)), "", true},
      {"Binary", Bytes(REG_BINARY, "ab"), "", true},
      {"MultiText", Bytes(REG_MULTI_SZ, std::string("a\0\0", 3)), "", true},
  };
  Registry& writer = Open();
  for (const auto& c : cases) {
    // The row without a stored value is skipped, which makes "Missing" a name that is really
    // absent when it is read.
    if (c.stored) writer.WriteValue(c.name, *c.stored);
  }
  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kCpuKey));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.raises) {
      EXPECT_THROW(reader.ReadString(c.name), ERegistryException);
    } else {
      EXPECT_EQ(reader.ReadString(c.name), c.expected);
    }
  }
}

TEST_F(RegistryKeyTest, WithoutAnOpenKeyReadsGiveEmptyTextAndWritesRaise) {
  // Stored through the fixture's registry, so the empty reads below come from having no open key
  // and not from a missing value.
  Open().WriteString("Name", "value");
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  EXPECT_FALSE(registry.OpenKeyReadOnly("HARDWARE\\NoSuchKey"));
  EXPECT_EQ(registry.ReadString("Name"), "");
  EXPECT_THROW(registry.WriteInteger("~Mhz", 1), ERegistryException);

  ASSERT_TRUE(registry.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(registry.ReadString("Name"), "value");
  EXPECT_THROW(registry.WriteInteger("~Mhz", 1), ERegistryException);  // read-only
  registry.CloseKey();
  EXPECT_EQ(registry.ReadString("Name"), "");
  EXPECT_FALSE(registry.ValueExists("~Mhz"));
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(RegistryKeyTest, OpenKeyCreatesOnlyWhenAskedAndRelativePathsFollowTheOpenKey) {
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  EXPECT_FALSE(registry.OpenKey("HARDWARE\\DESCRIPTION", false));
  // The refused open must not leave even the topmost key of its path behind.
  EXPECT_FALSE(registry.KeyExists("HARDWARE"));

  ASSERT_TRUE(registry.OpenKey("HARDWARE\\DESCRIPTION", true));
  EXPECT_TRUE(registry.KeyExists("\\HARDWARE"));  // a key above a created one exists too
  // No leading backslash, so the path continues from HARDWARE\DESCRIPTION, and CurrentPath then
  // gives the joined path, equal to kCpuKey.
  ASSERT_TRUE(registry.OpenKey("System\\CentralProcessor\\0", true));
  EXPECT_EQ(registry.CurrentPath(), kCpuKey);
  registry.WriteInteger("~Mhz", 1200);

  // The other root key holds keys of its own.
  Registry user;
  // No SetRootKey here: the default root is the one under test, and the processor key just created
  // under the other root must not show up in it.
  EXPECT_FALSE(user.OpenKeyReadOnly(kCpuKey));
  EXPECT_TRUE(user.OpenKey("Software\\Tarvo", true));
  EXPECT_FALSE(registry.KeyExists("\\Software\\Tarvo"));
}

TEST_F(RegistryKeyTest, DeleteKeyRemovesTheKeyAndEverythingBelowIt) {
  Open().WriteInteger("~Mhz", 1);
  Registry other;
  other.SetRootKey(RootKey::LocalMachine);
  // A sibling of the key to be deleted. It stays open in this registry, so the paths that follow
  // need their leading backslash to be taken from the root.
  ASSERT_TRUE(other.OpenKey("HARDWARE\\Kept", true));
  other.DeleteKey("\\HARDWARE\\DESCRIPTION");
  EXPECT_FALSE(other.KeyExists("\\" + std::string(kCpuKey)));
  EXPECT_FALSE(other.KeyExists("\\HARDWARE\\DESCRIPTION"));
  EXPECT_TRUE(other.KeyExists("\\HARDWARE\\Kept"));
  // A registry that still holds the deleted key open cannot write into it.
  EXPECT_THROW(registry_.WriteInteger("~Mhz", 2), ERegistryException);
}

}  // namespace
}  // namespace tarvo::os
