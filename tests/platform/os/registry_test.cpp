#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_support.h"

namespace tarvo::os {
namespace {

using testing::ReadBytes;
using testing::ScopedEnv;
using testing::ScopedRegistryStore;
using testing::WriteBytes;

constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

RegistryValue Bytes(std::uint32_t type, const std::string& bytes) {
  return RegistryValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

class RegistryTest : public ::testing::Test {
 protected:
  // A registry on HKEY_LOCAL_MACHINE with `key` open for writing.
  Registry& Open(const std::string& key = kCpuKey) {
    registry_.SetRootKey(RootKey::LocalMachine);
    EXPECT_TRUE(registry_.OpenKey(key, true));
    return registry_;
  }
  std::string StoreText() const { return ReadBytes(store_.File(RootKey::LocalMachine)); }

  ScopedRegistryStore store_;
  Registry registry_;
};

// ---------------------------------------------------------------------------
// Round trips

struct RoundTripCase {
  std::string name;
  RegistryValue value;
  std::string line;  // how the value reads in the store file
};

TEST_F(RegistryTest, EveryTypeSurvivesTheFileAndReadsBackInAFreshInstance) {
  std::vector<std::uint8_t> long_binary;
  for (int i = 0; i < 40; ++i) long_binary.push_back(static_cast<std::uint8_t>(i * 7));
  const std::vector<RoundTripCase> cases = {
      {"Plain", Bytes(REG_SZ, std::string("VIA Nehemiah\0", 13)), "\"Plain\"=\"VIA Nehemiah\""},
      {"Quoted \"name\" \\ here", Bytes(REG_SZ, std::string("a \"b\" C:\\x\\\0", 12)),
       "\"Quoted \\\"name\\\" \\\\ here\"=\"a \\\"b\\\" C:\\\\x\\\\\""},
      {"Empty", Bytes(REG_SZ, std::string("\0", 1)), "\"Empty\"=\"\""},
      {"", Bytes(REG_SZ, std::string("default\0", 8)), "@=\"default\""},
      {"EmbeddedNul", Bytes(REG_SZ, std::string("ab\0cd\0", 6)), "\"EmbeddedNul\"=hex(1):61,62,00,63,64,00"},
      {"NoTerminator", Bytes(REG_SZ, "ab"), "\"NoTerminator\"=hex(1):61,62"},
      {"TwoLines", Bytes(REG_SZ, std::string("a\r\nb\0", 5)), "\"TwoLines\"=hex(1):61,0d,0a,62,00"},
      {"Expand", Bytes(REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9)),
       "\"Expand\"=hex(2):25,54,45,4d,50,25,5c,78,00"},
      {"Zero", Bytes(REG_DWORD, std::string("\0\0\0\0", 4)), "\"Zero\"=dword:00000000"},
      {"Mhz", Bytes(REG_DWORD, std::string("\x35\x05\x00\x00", 4)), "\"Mhz\"=dword:00000535"},
      {"Minus", Bytes(REG_DWORD, "\xff\xff\xff\xff"), "\"Minus\"=dword:ffffffff"},
      {"ShortDword", Bytes(REG_DWORD, "\x01\x02"), "\"ShortDword\"=hex(4):01,02"},
      {"EmptyBinary", Bytes(REG_BINARY, ""), "\"EmptyBinary\"=hex:"},
      {"Multi", Bytes(REG_MULTI_SZ, std::string("a\0b\0\0", 5)), "\"Multi\"=hex(7):61,00,62,00,00"},
      {"Qword", Bytes(REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8)),
       "\"Qword\"=hex(b):01,00,00,00,00,00,00,80"},
      {"Odd", Bytes(0x1234, "\xfe"), "\"Odd\"=hex(1234):fe"},
      {"LongBinary", RegistryValue{REG_BINARY, long_binary},
       "\"LongBinary\"=hex:00,07,0e,15,1c,23,2a,31,38,3f"},
  };
  Registry& writer = Open();
  for (const auto& c : cases) writer.WriteValue(c.name, c.value);

  const std::string text = StoreText();
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n[HKEY_LOCAL_MACHINE\\" + std::string(kCpuKey) + "]\r\n"), std::string::npos)
      << text;
  // The long list goes on over several lines, each continued with a backslash.
  EXPECT_NE(text.find(",\\\r\n  "), std::string::npos) << text;

  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kCpuKey));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(text.find("\r\n" + c.line), std::string::npos) << text;
    const auto read = reader.ReadValue(c.name);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.value);
  }
}

TEST_F(RegistryTest, ReadsAHandWrittenFile) {
  // LF or CR LF line ends, comments, blank lines, letter case of keys and
  // names, a repeated section, a value written twice and a removed one.
  WriteBytes(store_.File(RootKey::LocalMachine),
             "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
             "; written by hand\n"
             "\n"
             "[hkey_local_machine\\Hardware\\Description\\System\\CentralProcessor\\0]\r\n"
             "\"Identifier\"=\"x86 Family 6\"\n"
             "\"~MHz\"=dword:4b0\n"
             "\"Bytes\"=hex:01,02,\\\n"
             "  03,04\n"
             "\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n"
             "\"Gone\"=\"x\"\n"
             "\"Gone\"=-\n"
             "\n"
             "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n"
             "\"Identifier\"=\"x86 Family 6 Model 9\"\n");
  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly("\\hardware\\description\\system\\centralprocessor\\0"));
  EXPECT_EQ(reader.ReadString("IDENTIFIER"), "x86 Family 6 Model 9");
  EXPECT_EQ(reader.ReadValue("~Mhz"), Bytes(REG_DWORD, std::string("\xb0\x04\0\0", 4)));
  EXPECT_EQ(reader.ReadValue("Bytes"), Bytes(REG_BINARY, "\x01\x02\x03\x04"));
  ASSERT_TRUE(reader.OpenKeyReadOnly("\\SOFTWARE\\Vendor"));
  EXPECT_FALSE(reader.ValueExists("Gone"));
}

// ---------------------------------------------------------------------------
// ReadString

TEST_F(RegistryTest, ReadStringFollowsTheTextValueRules) {
  struct Case {
    std::string name;
    std::optional<RegistryValue> stored;  // nullopt: no such value
    std::string expected;
    bool raises;
  };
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

TEST_F(RegistryTest, WithoutAnOpenKeyReadsGiveEmptyTextAndWritesRaise) {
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

TEST_F(RegistryTest, OpenKeyCreatesOnlyWhenAskedAndRelativePathsFollowTheOpenKey) {
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  EXPECT_FALSE(registry.OpenKey("HARDWARE\\DESCRIPTION", false));
  EXPECT_FALSE(registry.KeyExists("HARDWARE"));
  EXPECT_FALSE(testing::Exists(store_.File(RootKey::LocalMachine)));

  ASSERT_TRUE(registry.OpenKey("HARDWARE\\DESCRIPTION", true));
  EXPECT_TRUE(registry.KeyExists("\\HARDWARE"));  // a key above a created one exists too
  ASSERT_TRUE(registry.OpenKey("System\\CentralProcessor\\0", true));
  EXPECT_EQ(registry.CurrentPath(), kCpuKey);
  registry.WriteInteger("~Mhz", 1200);

  // The other root key is a store of its own.
  Registry user;
  EXPECT_FALSE(user.OpenKeyReadOnly(kCpuKey));
  EXPECT_FALSE(testing::Exists(store_.File(RootKey::CurrentUser)));
  EXPECT_TRUE(user.OpenKey("Software\\Tarvo", true));
  EXPECT_NE(ReadBytes(store_.File(RootKey::CurrentUser)).find("[HKEY_CURRENT_USER\\Software\\Tarvo]"),
            std::string::npos);
}

TEST_F(RegistryTest, DeleteKeyRemovesTheKeyAndEverythingBelowIt) {
  Open().WriteInteger("~Mhz", 1);
  Registry other;
  other.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(other.OpenKey("HARDWARE\\Kept", true));
  other.DeleteKey("\\HARDWARE\\DESCRIPTION");
  EXPECT_FALSE(other.KeyExists("\\" + std::string(kCpuKey)));
  EXPECT_FALSE(other.KeyExists("\\HARDWARE\\DESCRIPTION"));
  EXPECT_TRUE(other.KeyExists("\\HARDWARE\\Kept"));
  // A registry that still holds the deleted key open cannot write into it.
  EXPECT_THROW(registry_.WriteInteger("~Mhz", 2), ERegistryException);
}

// Line breaks and NULs have no spelling in the store file: a name or key path
// holding one is refused and the file is left exactly as it was, so that the
// store stays readable and later writes still work.
TEST_F(RegistryTest, NamesAndKeyPathsWithLineBreaksOrNulsAreRefused) {
  const std::vector<std::string> bad_parts = {"bad\nname", "bad\rname", "bad\r\nname",
                                              std::string("bad\0name", 8), "trailing\n"};
  Registry& writer = Open();
  writer.WriteString("Before", "kept");
  const std::string before = StoreText();
  for (const auto& bad : bad_parts) {
    SCOPED_TRACE(::testing::PrintToString(bad));
    EXPECT_THROW(writer.WriteString(bad, "x"), ERegistryException);
    EXPECT_THROW(writer.WriteInteger(bad, 1), ERegistryException);
    EXPECT_THROW(writer.WriteBinary(bad, {1, 2}), ERegistryException);
    EXPECT_THROW(writer.WriteValue(bad, Bytes(REG_QWORD, "12345678")), ERegistryException);

    Registry keys;
    keys.SetRootKey(RootKey::LocalMachine);
    EXPECT_FALSE(keys.OpenKey("SOFTWARE\\" + bad, true));
    EXPECT_FALSE(keys.OpenKey(bad + "\\Sub", true));
    EXPECT_FALSE(keys.OpenKeyReadOnly("SOFTWARE\\" + bad));
    EXPECT_THROW(keys.DeleteKey("HARDWARE\\" + bad), ERegistryException);
    // Relative to an open key as well.
    ASSERT_TRUE(keys.OpenKey("HARDWARE", true));
    EXPECT_FALSE(keys.OpenKey(bad, true));
    EXPECT_EQ(StoreText(), before);
  }

  // The store is still sound: a fresh instance writes and reads it.
  Registry after;
  after.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(after.OpenKey(kCpuKey, false));
  after.WriteInteger("~Mhz", 1333);
  ASSERT_TRUE(after.OpenKey("\\SOFTWARE\\Tarvo", true));
  EXPECT_EQ(after.ReadString("Missing"), "");
  ASSERT_TRUE(after.OpenKeyReadOnly("\\" + std::string(kCpuKey)));
  EXPECT_EQ(after.ReadString("Before"), "kept");
  EXPECT_EQ(after.ReadValue("~Mhz"), Bytes(REG_DWORD, std::string("\x35\x05\0\0", 4)));
}

// ---------------------------------------------------------------------------
// The operating-system key

TEST_F(RegistryTest, TheVersionKeyIsAnsweredFromTheSystemUntilTheStoreHoldsIt) {
  utsname uts{};
  ASSERT_EQ(::uname(&uts), 0);
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly(kVersionKey));
  EXPECT_EQ(registry.ReadString("CurrentVersion"), uts.release);
  EXPECT_EQ(registry.ReadString("CurrentBuildNumber"), uts.version);
  EXPECT_FALSE(registry.ReadString("ProductName").empty());
  EXPECT_FALSE(registry.ValueExists("RegisteredOrganization"));
  EXPECT_TRUE(registry.KeyExists("\\SOFTWARE\\Microsoft"));
  // Only under HKEY_LOCAL_MACHINE.
  Registry user;
  EXPECT_FALSE(user.OpenKeyReadOnly(kVersionKey));

  // Once the store holds the key, the store alone answers.
  testing::WriteVersionKey([](Registry& r) { r.WriteString("ProductName", "Stored"); });
  // (A path without a leading backslash would be taken from the open key.)
  EXPECT_FALSE(registry.OpenKeyReadOnly(kVersionKey));
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\" + std::string(kVersionKey)));
  EXPECT_EQ(registry.ReadString("ProductName"), "Stored");
  EXPECT_EQ(registry.ReadString("CurrentVersion"), "");

  // A key marked absent is not answered by the system either.
  Registry deleter;
  deleter.SetRootKey(RootKey::LocalMachine);
  deleter.DeleteKey("SOFTWARE\\Microsoft");
  registry.CloseKey();
  EXPECT_FALSE(registry.OpenKeyReadOnly(kVersionKey));
  EXPECT_NE(StoreText().find("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Damaged store files

TEST_F(RegistryTest, ADamagedStoreFileIsNeverWrittenOver) {
  const std::vector<std::string> damaged = {
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n\"Outside\"=\"a key\"\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\HARDWARE]\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"x\"=word:1\r\n",
      "Windows Registry Editor Version "
      "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"x\"=dword:123456789\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"x\"=hex:1,2g\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"x\"=hex:01,\\\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"x\"=\"C:\\Temp\"\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"x\"=\"open\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\nx=\"no quotes\"\r\n",
  };
  const std::string file = store_.File(RootKey::LocalMachine);
  for (const auto& content : damaged) {
    SCOPED_TRACE(content);
    // A key opened while the file was sound, then the file goes bad.
    WriteBytes(file, "Windows Registry Editor Version 5.00\r\n");
    Registry writer;
    writer.SetRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(writer.OpenKey(kCpuKey, true));
    WriteBytes(file, content);

    EXPECT_THROW(writer.WriteInteger("~Mhz", 1333), ERegistryException);
    EXPECT_THROW(writer.ReadString("~Mhz"), ERegistryException);
    Registry other;
    other.SetRootKey(RootKey::LocalMachine);
    EXPECT_FALSE(other.OpenKey("HARDWARE\\New", true));
    EXPECT_FALSE(other.OpenKeyReadOnly("HARDWARE"));
    EXPECT_EQ(ReadBytes(file), content);
  }
}

TEST_F(RegistryTest, AStoreFolderThatCannotBeMadeFailsTheWrite) {
  const std::string blocker = store_.Folder() + "/plain-file";
  WriteBytes(blocker, "not a folder");
  ScopedEnv env("TARVO_REGISTRY", blocker + "/registry");
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  EXPECT_FALSE(registry.OpenKey(kCpuKey, true));
  EXPECT_FALSE(registry.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(ReadBytes(blocker), "not a folder");
}

// ---------------------------------------------------------------------------
// Two writers

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kValuesEach = 15;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        Registry registry;
        registry.SetRootKey(RootKey::LocalMachine);
        if (!registry.OpenKey(kCpuKey, true)) status = 2;
        for (int i = 0; i < kValuesEach && status == 0; ++i) {
          registry.WriteInteger("w" + std::to_string(w) + "_" + std::to_string(i), w * 1000 + i);
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }

  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kCpuKey));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValuesEach; ++i) {
      const std::int32_t expected = w * 1000 + i;
      const auto value = reader.ReadValue("w" + std::to_string(w) + "_" + std::to_string(i));
      ASSERT_TRUE(value.has_value()) << w << "_" << i;
      EXPECT_EQ(*value, Bytes(REG_DWORD, std::string(reinterpret_cast<const char*>(&expected), 4)));
    }
  }
  // No temporary file is left beside the store.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(store_.Folder())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "HKEY_LOCAL_MACHINE.reg" || name == "registry.lock") << name;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

// ---------------------------------------------------------------------------
// Location

TEST(RegistryFolderTest, TheEnvironmentNamesTheFolderElseTheSystemFolderIsUsed) {
  {
    ScopedEnv env("TARVO_REGISTRY", std::nullopt);
    EXPECT_EQ(RegistryFolder(), "/var/lib/tarvo-cpu-speed/registry");
    EXPECT_EQ(RegistryFile(RootKey::LocalMachine),
              "/var/lib/tarvo-cpu-speed/registry/HKEY_LOCAL_MACHINE.reg");
  }
  {
    ScopedEnv env("TARVO_REGISTRY", "");
    EXPECT_EQ(RegistryFolder(), SystemRegistryFolder());
  }
  {
    ScopedEnv env("TARVO_REGISTRY", "/tmp/elsewhere");
    EXPECT_EQ(RegistryFile(RootKey::CurrentUser), "/tmp/elsewhere/HKEY_CURRENT_USER.reg");
  }
}

}  // namespace
}  // namespace tarvo::os
