// The text of a store file read into keys and values and written back, without
// any file: the order of keys and values, continued hex lists, and stores of
// the three shapes that grow large (one long value, many keys, many values).
#include "platform/os/registry_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::os {
namespace {

constexpr const char* kRoot = "HKEY_LOCAL_MACHINE";

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// What reading and writing again makes of a hand-written file.
TEST(RegistryFileTest, RewritingKeepsTheOrderOfKeysAndTheLastPlaceOfEachValue) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
      "\"One\"=\"1\"\n"
      "\"Two\"=\"2\"\n"
      "\"Three\"=\"3\"\n"
      "\"two\"=\"2 again\"\n"  // replaces "Two" and moves to the end, with its new spelling
      "\"Gone\"=\"x\"\n"
      "[hkey_local_machine\\software\\b]\n"
      "@=\"default\"\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Old]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\a]\n"  // the same key again: its values go on in the first section
      "\"gone\"=-\n"
      "\"Four\"=dword:4\n"
      "\"ONE\"=-\n"
      "\"One\"=\"1 again\"\n";
  const Store store = ParseStore(text, kRoot);
  EXPECT_EQ(StoreText(store, kRoot), Crlf({
                                         "Windows Registry Editor Version 5.00",
                                         "",
                                         "[HKEY_LOCAL_MACHINE\\Software\\A]",
                                         "\"Three\"=\"3\"",
                                         "\"two\"=\"2 again\"",
                                         "\"Four\"=dword:00000004",
                                         "\"One\"=\"1 again\"",
                                         "",
                                         "[HKEY_LOCAL_MACHINE\\software\\b]",
                                         "@=\"default\"",
                                         "",
                                         "[-HKEY_LOCAL_MACHINE\\Software\\Old]",
                                         "",
                                     }));
  // And a second round changes nothing.
  EXPECT_EQ(StoreText(ParseStore(StoreText(store, kRoot), kRoot), kRoot), StoreText(store, kRoot));
}

TEST(RegistryFileTest, AHexListGoesOnOverLinesThatEndInABackslash) {
  struct Case {
    const char* data;  // after "x"=, up to the end of the value
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = REG_BINARY;
  };
  const std::vector<Case> cases = {
      {"hex:01,02", {1, 2}},
      {"hex:01,\\\n  02", {1, 2}},
      {"hex:01,\\\r\n  02,\\\r\n\t03  \r", {1, 2, 3}},
      {"  hex:01, \\  \n 02", {1, 2}},  // blanks around the backslash and before hex:
      {"hex:01,\\\n\\\n02", {1, 2}},    // a line of a backslash alone goes on too
      {"hex:\\\n01", {1}},
      {"hex:\\\n", {}},
      {"hex:0\\\n1,\\\n2", {1, 2}},         // a byte split over two lines
      {"hex:01,\\\\\n\n02", {1, 2}},        // two backslashes: an empty line takes the second
      {"hex:01, \\\\ \\\n\n\n02", {1, 2}},  // ... and blanks before it
      {"hex(2):41,\\\n00", {0x41, 0}, REG_EXPAND_SZ},
      {"hex(\\\n2):41,00", {0x41, 0}, REG_EXPAND_SZ},  // even the form may go on
      {"hex(b):01,\\\n02", {1, 2}, REG_QWORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Store store =
        ParseStore(std::string("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"x\"=") +
                       c.data + "\n\"after\"=\"y\"\n",
                   kRoot);
    StoreSection* section = store.Find("K");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->FindValue("x"), nullptr);
    EXPECT_EQ(section->FindValue("x")->data, c.bytes);
    EXPECT_EQ(section->FindValue("x")->type, c.type);
    EXPECT_NE(section->FindValue("after"), nullptr);
  }
}

TEST(RegistryFileTest, AFaultNamesTheLineWhereItsValueStarts) {
  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"x\"=hex:01,\\\n02,\\\n0g\n",
       "line 3: a hex byte list that is not two-digit bytes and commas"},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"x\"=hex:01,\\",
       "line 3: a hex list that goes on past the end of the file"},
      {"\n; comment\nWindows Registry Editor Version 5.00\n\"x\"=\"y\"\n", "line 4: a value outside a key"},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"x\"=hex:fff\n",
       "line 3: a hex byte list that is not two-digit bytes and commas"},
      {"REGEDIT4\n", "line 1: the first line is not \"Windows Registry Editor Version 5.00\""},
  };
  for (const Case& c : cases) {
    try {
      ParseStore(c.text, kRoot);
      ADD_FAILURE() << "no fault found in " << c.text;
    } catch (const StoreParseError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Large stores of each shape read back right, every key and value in place
// (how long they take is for bench/bench_registry).
TEST(RegistryFileTest, LargeStoresOfEachShapeReadBackWhole) {
  Store many_keys;
  for (int k = 0; k < 40000; ++k) {
    many_keys.sections.push_back(StoreSection{"Software\\Key" + std::to_string(k), false, {}});
    many_keys.sections.back().values.emplace_back("v", TextValue(REG_SZ, std::to_string(k)));
  }
  Store many_values;
  many_values.sections.push_back(StoreSection{"Software\\Values", false, {}});
  for (int v = 0; v < 40000; ++v) {
    many_values.sections.back().values.emplace_back("v" + std::to_string(v),
                                                    TextValue(REG_SZ, std::to_string(v)));
  }
  Store long_value;
  std::vector<std::uint8_t> blob(200000);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 31);
  long_value.sections.push_back(StoreSection{"Software\\Blob", false, {}});
  long_value.sections.back().values.emplace_back("Blob", RegistryValue{REG_BINARY, blob});

  for (const Store* store : {&many_keys, &many_values, &long_value}) {
    const std::string text = StoreText(*store, kRoot);
    Store read = ParseStore(text, kRoot);
    ASSERT_EQ(read.sections.size(), store->sections.size());
    for (std::size_t s = 0; s < read.sections.size(); ++s) {
      EXPECT_EQ(read.sections[s].path, store->sections[s].path);
      EXPECT_TRUE(read.sections[s].values == store->sections[s].values) << read.sections[s].path;
    }
    EXPECT_EQ(StoreText(read, kRoot), text);
  }
}

}  // namespace
}  // namespace tarvo::os
