#include "platform/os/registry_linux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/registry_file.h"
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

// ---------------------------------------------------------------------------
// Keys

// Opening writes the store only when it creates a key, and each root key has a file of its own.
TEST_F(RegistryTest, OpenKeyWritesTheStoreOnlyWhenItCreatesAKey) {
  Registry registry;
  registry.SetRootKey(RootKey::LocalMachine);
  EXPECT_FALSE(registry.OpenKey("HARDWARE\\DESCRIPTION", false));
  EXPECT_FALSE(testing::Exists(store_.File(RootKey::LocalMachine)));
  ASSERT_TRUE(registry.OpenKey("HARDWARE\\DESCRIPTION", true));
  EXPECT_TRUE(testing::Exists(store_.File(RootKey::LocalMachine)));

  Registry user;
  EXPECT_FALSE(user.OpenKeyReadOnly(kCpuKey));
  EXPECT_FALSE(testing::Exists(store_.File(RootKey::CurrentUser)));
  EXPECT_TRUE(user.OpenKey("Software\\Tarvo", true));
  EXPECT_NE(ReadBytes(store_.File(RootKey::CurrentUser)).find("[HKEY_CURRENT_USER\\Software\\Tarvo]"),
            std::string::npos);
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
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"x\"=hex:123\r\n",
      // Digits enough to overflow a 32-bit byte value if it were formed first.
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"a\"=hex:123456789\r\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"a\"=hex(2):01,"
      "fffffffffffffffffffff\r\n",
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

// ---------------------------------------------------------------------------
// Things other than a store file in its place

// What lies at a path, without following a link: its kind, and a link's target.
std::string DescribePath(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISREG(info.st_mode)) return "file of " + std::to_string(info.st_size) + " bytes";
  return "other";
}

struct HostileStoreCase {
  const char* name;
  // Puts the thing in place of the store file `file` in `folder`.
  std::function<void(const std::string& file, const std::string& folder)> make;
  const char* reason;  // how the failure names it
};

class HostileStoreFileTest : public RegistryTest, public ::testing::WithParamInterface<HostileStoreCase> {};

// Only a regular file up to the size limit is read as a store. Anything else
// is a store that cannot be read: reads and writes fail at once (nothing waits
// for a FIFO's writer or reads a device for ever), and it stays as it was.
TEST_P(HostileStoreFileTest, IsAStoreThatCannotBeReadAndNothingWaits) {
  const HostileStoreCase& c = GetParam();
  const std::string file = store_.File(RootKey::LocalMachine);
  Registry& writer = Open();  // opened while the store was sound
  writer.WriteString("Before", "kept");
  ASSERT_TRUE(std::filesystem::remove(file));
  c.make(file, store_.Folder());
  const std::string before = DescribePath(file);

  // In a child process that is killed after a while, so that a hang fails.
  const int status = testing::RunInChildProcess(
      [&] {
        Registry reader;
        reader.SetRootKey(RootKey::LocalMachine);
        if (reader.OpenKeyReadOnly(kCpuKey)) return 10;
        if (reader.OpenKey("HARDWARE\\New", true)) return 11;
        try {
          reader.KeyExists("\\HARDWARE");
          return 12;
        } catch (const ERegistryException& e) {
          if (e.Message.find("Cannot read registry store \"" + file + "\": " + c.reason) == std::string::npos)
            return 13;
        }
        try {
          writer.WriteInteger("~Mhz", 1333);
          return 14;
        } catch (const ERegistryException& e) {
          if (e.Message.find(c.reason) == std::string::npos) return 15;
        }
        try {
          writer.ReadString("Before");
          return 16;
        } catch (const ERegistryException&) {
        }
        return 0;
      },
      10);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::DescribeStatus(status);
  EXPECT_EQ(DescribePath(file), before);
}

void MakeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileStoreFileTest,
    ::testing::Values(HostileStoreCase{"Fifo",
                                       [](const std::string& file, const std::string&) { MakeFifo(file); },
                                       "not a regular file"},
                      HostileStoreCase{"LinkToAFifo",
                                       [](const std::string& file, const std::string& folder) {
                                         MakeFifo(folder + "/pipe");
                                         std::filesystem::create_symlink(folder + "/pipe", file);
                                       },
                                       "not a regular file"},
                      HostileStoreCase{"LinkToTheZeroDevice",
                                       [](const std::string& file, const std::string&) {
                                         std::filesystem::create_symlink("/dev/zero", file);
                                       },
                                       "not a regular file"},
                      HostileStoreCase{"LinkToTheNullDevice",
                                       [](const std::string& file, const std::string&) {
                                         std::filesystem::create_symlink("/dev/null", file);
                                       },
                                       "not a regular file"},
                      HostileStoreCase{"Folder",
                                       [](const std::string& file, const std::string&) {
                                         std::filesystem::create_directory(file);
                                       },
                                       "not a regular file"},
                      HostileStoreCase{"FileAboveTheSizeLimit",
                                       [](const std::string& file, const std::string&) {
                                         WriteBytes(file, "Windows Registry Editor Version 5.00\r\n");
                                         std::filesystem::resize_file(
                                             file, kMaxStoreFileSize + 1);  // sparse: nothing is written
                                       },
                                       "larger than 64 MiB"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RegistryTest, AStoreFileOfExactlyTheSizeLimitIsRead) {
  // A comment line runs to the end: the file is sparse, its hole reads as NULs.
  const std::string file = store_.File(RootKey::LocalMachine);
  WriteBytes(
      file,
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\"Name\"=\"kept\"\r\n;");
  std::filesystem::resize_file(file, kMaxStoreFileSize);
  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly("HARDWARE"));
  EXPECT_EQ(reader.ReadString("Name"), "kept");

  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << 'x';
  }
  EXPECT_THROW(reader.ReadString("Name"), ERegistryException);
  EXPECT_FALSE(reader.OpenKeyReadOnly("\\HARDWARE"));
}

// ---------------------------------------------------------------------------
// The lock file

struct HostileLockCase {
  const char* name;
  // Puts the thing in place of the lock file `lock` in `folder`.
  std::function<void(const std::string& lock, const std::string& folder)> make;
};

class HostileLockFileTest : public RegistryTest, public ::testing::WithParamInterface<HostileLockCase> {};

// The lock file is never followed through a link (a dangling one would make a
// write create its target, with the writer's rights), and anything but a
// regular file in its place is an error that names it. Reading takes no lock.
TEST_P(HostileLockFileTest, IsRefusedByNameAndNeverFollowed) {
  const std::string lock = store_.Folder() + "/registry.lock";
  const std::string target = store_.Folder() + "/target";
  Registry& writer = Open();
  writer.WriteString("Before", "kept");
  const std::string text = StoreText();
  ASSERT_TRUE(std::filesystem::remove(lock));
  GetParam().make(lock, store_.Folder());
  const std::string before = DescribePath(lock);
  const std::string target_before = DescribePath(target);

  const std::string named = "the lock file \"" + lock + "\" is not a regular file";
  try {
    writer.WriteInteger("~Mhz", 1333);
    ADD_FAILURE() << "the write went through";
  } catch (const ERegistryException& e) {
    EXPECT_NE(e.Message.find(named), std::string::npos) << e.Message;
  }
  Registry other;
  other.SetRootKey(RootKey::LocalMachine);
  EXPECT_FALSE(other.OpenKey("HARDWARE\\New", true));
  EXPECT_THROW(other.DeleteKey("HARDWARE"), ERegistryException);

  EXPECT_EQ(DescribePath(lock), before);
  EXPECT_EQ(DescribePath(target), target_before);
  EXPECT_EQ(StoreText(), text);
  ASSERT_TRUE(other.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(other.ReadString("Before"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileLockFileTest,
    ::testing::Values(
        HostileLockCase{"DanglingLink",
                        [](const std::string& lock, const std::string& folder) {
                          std::filesystem::create_symlink(folder + "/target", lock);
                        }},
        HostileLockCase{"LinkToARegularFile",
                        [](const std::string& lock, const std::string& folder) {
                          WriteBytes(folder + "/target", "someone else's file");
                          std::filesystem::create_symlink(folder + "/target", lock);
                        }},
        HostileLockCase{"LinkToTheNullDevice",
                        [](const std::string& lock, const std::string&) {
                          std::filesystem::create_symlink("/dev/null", lock);
                        }},
        HostileLockCase{"Fifo", [](const std::string& lock, const std::string&) { MakeFifo(lock); }},
        HostileLockCase{"Folder", [](const std::string& lock,
                                     const std::string&) { std::filesystem::create_directory(lock); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// The mode of a written store file

struct StoreModeCase {
  const char* name;
  bool through_link;  // the store file is a link to a store file of that mode in the folder
  mode_t mode;        // the mode of the store file (or of the link's target) before the write
  mode_t expected;    // the store file's mode after it
};

class StoreModeTest : public RegistryTest, public ::testing::WithParamInterface<StoreModeCase> {};

// Every user may read the store, as every user may read the machine's
// registry: a written store file is 0644, or narrower when the store file
// that stood there was. It never takes the mode of what a link pointed to (a
// link to a setuid program would make the store setuid), and the link's
// target keeps its bytes and its mode.
TEST_P(StoreModeTest, IsReadableByAllAndNeverTakenFromALinksTarget) {
  const StoreModeCase& c = GetParam();
  const std::string file = store_.File(RootKey::LocalMachine);
  Open().WriteString("Before", "kept");
  const std::string text = StoreText();
  const std::string target = store_.Folder() + "/target.reg";
  if (c.through_link) {
    std::filesystem::rename(file, target);
    std::filesystem::create_symlink(target, file);
  }
  ASSERT_EQ(::chmod(c.through_link ? target.c_str() : file.c_str(), c.mode), 0);

  registry_.WriteInteger("~Mhz", 1333);
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link itself is replaced";
  EXPECT_EQ(info.st_mode & 07777, c.expected);
  if (c.through_link) {
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadBytes(target), text);
  }
  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(reader.ReadString("Before"), "kept");
  EXPECT_TRUE(reader.ValueExists("~Mhz"));
}

INSTANTIATE_TEST_SUITE_P(Modes, StoreModeTest,
                         ::testing::Values(StoreModeCase{"StoreFile", false, 0644, 0644},
                                           StoreModeCase{"PrivateStoreFile", false, 0600, 0600},
                                           StoreModeCase{"WorldWritableStoreFile", false, 0666, 0644},
                                           StoreModeCase{"SetuidStoreFile", false, 04755, 0644},
                                           StoreModeCase{"LinkToASetuidFile", true, 04755, 0644},
                                           StoreModeCase{"LinkToAWorldWritableFile", true, 0666, 0644},
                                           StoreModeCase{"LinkToAPrivateFile", true, 0600, 0644}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Writers that end in the middle of a write

// The temporary files of writes in the store folder ("HKEY_LOCAL_MACHINE.reg."
// and six letters or digits), by name.
std::set<std::string> TemporaryFiles(const std::string& folder) {
  const std::string prefix = "HKEY_LOCAL_MACHINE.reg.";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.size() == prefix.size() + 6 &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
      names.insert(name);
    }
  }
  return names;
}

// A writer killed with SIGKILL while its temporary file is being written
// leaves that file behind; the next writer that holds the lock removes it, so
// leftovers never pile up. Files that only look alike are kept.
TEST_F(RegistryTest, TheNextWriterRemovesWhatAKilledWriterLeft) {
  const std::string folder = store_.Folder();
  // A store of about 6 MB, so that a write takes a while.
  Open().WriteBinary("Blob", std::vector<std::uint8_t>(2u << 20, 0x5a));
  WriteBytes(folder + "/HKEY_CURRENT_USER.reg.q1W2e3", "a leftover of the other root key");
  const std::vector<std::string> kept = {"HKEY_LOCAL_MACHINE.reg.bak", "HKEY_LOCAL_MACHINE.reg.12345",
                                         "HKEY_LOCAL_MACHINE.reg.a-b_c.", "notes.txt"};
  for (const auto& name : kept) WriteBytes(folder + "/" + name, "not ours");
  std::filesystem::create_directory(folder + "/HKEY_LOCAL_MACHINE.reg.AbC123");

  int killed_mid_write = 0;
  std::set<std::string> left;  // the temporary files after the last kill
  for (int attempt = 0; attempt < 100 && killed_mid_write < 3; ++attempt) {
    const std::set<std::string> before = TemporaryFiles(folder);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Registry child;
      child.SetRootKey(RootKey::LocalMachine);
      if (!child.OpenKey(kCpuKey, false)) ::_exit(2);
      for (std::int32_t i = 0;; ++i) child.WriteInteger("Counter", i);
    }
    // Wait until the child is in the middle of a write: it has made a new
    // temporary file (after taking the lock and removing the old ones).
    std::string fresh;
    for (int poll = 0; poll < 20000 && fresh.empty(); ++poll) {
      for (const auto& name : TemporaryFiles(folder)) {
        if (!before.contains(name) && name != "HKEY_LOCAL_MACHINE.reg.AbC123") fresh = name;
      }
      if (fresh.empty()) ::usleep(200);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << testing::DescribeStatus(status);
    ASSERT_FALSE(fresh.empty()) << "the writer never started a write";
    left = TemporaryFiles(folder);
    left.erase("HKEY_LOCAL_MACHINE.reg.AbC123");
    if (left.contains(fresh)) ++killed_mid_write;  // else the write ended before the kill
    // Whatever the earlier writers left is gone: at most the last one's file remains.
    EXPECT_LE(left.size(), 1u) << ::testing::PrintToString(left);
  }
  ASSERT_GE(killed_mid_write, 3) << "no writer was killed in the middle of a write";
  EXPECT_FALSE(testing::Exists(folder + "/HKEY_CURRENT_USER.reg.q1W2e3"));

  // The store is one whole file, and the next write takes the leftover away.
  registry_.WriteInteger("~Mhz", 1333);
  EXPECT_TRUE(TemporaryFiles(folder) == std::set<std::string>{"HKEY_LOCAL_MACHINE.reg.AbC123"});
  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(reader.ReadValue("Blob"), (RegistryValue{REG_BINARY, std::vector<std::uint8_t>(2u << 20, 0x5a)}));
  for (const auto& name : kept) EXPECT_EQ(ReadBytes(folder + "/" + name), "not ours") << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/HKEY_LOCAL_MACHINE.reg.AbC123"));
}

// A writer stopped by SIGXFSZ (its file size limit) in the middle of writing
// the temporary file: the same, and the store keeps its old content.
TEST_F(RegistryTest, TheNextWriterRemovesWhatAWriterOverItsFileSizeLimitLeft) {
  Registry& writer = Open();
  writer.WriteString("Before", "kept");
  const std::string text = StoreText();
  const int status = testing::RunInChildProcess([] {
    const rlimit no_core{0, 0};
    const rlimit small{1u << 20, 1u << 20};
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &small) != 0) return 90;
    Registry child;
    child.SetRootKey(RootKey::LocalMachine);
    if (!child.OpenKey(kCpuKey, false)) return 91;
    child.WriteBinary("Big", std::vector<std::uint8_t>(1u << 20, 1));  // about 3 MB of text
    return 92;
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << testing::DescribeStatus(status);
  EXPECT_EQ(TemporaryFiles(store_.Folder()).size(), 1u);
  EXPECT_EQ(StoreText(), text);

  writer.WriteInteger("~Mhz", 1333);
  EXPECT_TRUE(TemporaryFiles(store_.Folder()).empty());
  Registry reader;
  reader.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kCpuKey));
  EXPECT_EQ(reader.ReadString("Before"), "kept");
  EXPECT_FALSE(reader.ValueExists("Big"));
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
