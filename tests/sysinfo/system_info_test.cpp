/*
 * Checks how constructing a TOS_Info turns five registry values into its text fields. Each test
 * sets up a scoped store and prepares the version key before calling Read(), which builds a fresh
 * TOS_Info from whatever the store then holds. Missing or empty values blank their own field,
 * whereas one value of the wrong type replaces all five.
 */
#include "sysinfo/system_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo {
namespace {

using testing::ScopedRegistryStore;
using testing::WriteVersionKey;

// A comparable copy of the five texts; the stream operator lets GoogleTest print both sides on a
// mismatch.
struct Fields {
  std::string os_name, version, build, owner, organization;
  friend bool operator==(const Fields&, const Fields&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "[" << f.os_name << "|" << f.version << "|" << f.build << "|" << f.owner << "|"
               << f.organization << "]";
  }
};

Fields Read() {
  const TOS_Info info;
  return {info.OSName, info.Version, info.Build, info.RegisteredOwner, info.RegisteredOrganization};
}

// Entry i here, entry i of kTexts and the i-th member of Fields belong together, so a change of
// order must be made in all three.
const char* const kNames[] = {"ProductName", "CurrentVersion", "CurrentBuildNumber", "RegisteredOwner",
                              "RegisteredOrganization"};
const char* const kTexts[] = {"Windows XP Professional", "5.1", "2600", "Tarvo", "Tarvo Labs"};

void WriteAllFive(os::Registry& registry) {
  for (int i = 0; i < 5; ++i) registry.WriteString(kNames[i], kTexts[i]);
}

TEST(TOS_InfoTest, FillsEachFieldFromItsValue) {
  ScopedRegistryStore store;
  WriteVersionKey(WriteAllFive);
  EXPECT_EQ(Read(), (Fields{"Windows XP Professional", "5.1", "2600", "Tarvo", "Tarvo Labs"}));
}

// The reference to an environment variable is not expanded.
TEST(TOS_InfoTest, AnExpandableValueIsTakenAsItStands) {
  ScopedRegistryStore store;
  WriteVersionKey([](os::Registry& r) {
    WriteAllFive(r);
    r.WriteExpandString("RegisteredOrganization", "%USERDOMAIN%");
  });
  EXPECT_EQ(Read().organization, "%USERDOMAIN%");
}

// An absent key gives empty texts, not the fallback texts that a value of the wrong type causes.
TEST(TOS_InfoTest, AMissingKeyGivesFiveEmptyFields) {
  ScopedRegistryStore store;
  os::Registry registry;
  registry.SetRootKey(os::RootKey::LocalMachine);
  registry.DeleteKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_EQ(Read(), Fields{});
}

TEST(TOS_InfoTest, AMissingOrEmptyValueLeavesOnlyItsFieldEmpty) {
  for (int missing = 0; missing < 5; ++missing) {
    SCOPED_TRACE(kNames[missing]);
    for (const bool empty_instead : {false, true}) {
      // A new store for each pass keeps values of the previous pass from filling the gap.
      ScopedRegistryStore store;
      WriteVersionKey([&](os::Registry& r) {
        for (int i = 0; i < 5; ++i) {
          if (i != missing) r.WriteString(kNames[i], kTexts[i]);
          if (i == missing && empty_instead) r.WriteString(kNames[i], "");
        }
      });
      Fields expected{kTexts[0], kTexts[1], kTexts[2], kTexts[3], kTexts[4]};
      // Maps the index to a member: with missing = 2 only build is cleared, and the other four
      // must keep their texts.
      std::string* fields[] = {&expected.os_name, &expected.version, &expected.build, &expected.owner,
                               &expected.organization};
      fields[missing]->clear();
      EXPECT_EQ(Read(), expected);
    }
  }
}

// One bad value spoils the whole result. With index 4 the first four values are proper text, yet
// their fields must show the fallback too.
TEST(TOS_InfoTest, AValueThatIsNotTextGivesTheFallbackTextsInEveryField) {
  const Fields fallback{"Pre-WinXP", "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN"};
  // The first, a middle and the last value, so that values read before the
  // failure are overwritten too.
  for (const int numeric : {0, 2, 4}) {
    SCOPED_TRACE(kNames[numeric]);
    ScopedRegistryStore store;
    WriteVersionKey([&](os::Registry& r) {
      WriteAllFive(r);
      // Must follow WriteAllFive, which would otherwise put the text back.
      r.WriteInteger(kNames[numeric], 2600);
    });
    EXPECT_EQ(Read(), fallback);
  }
  ScopedRegistryStore store;
  WriteVersionKey([](os::Registry& r) {
    WriteAllFive(r);
    // Binary data counts as not text, just like a number.
    r.WriteBinary("CurrentVersion", {0x35, 0x2e, 0x31});
  });
  EXPECT_EQ(Read(), fallback);
}

}  // namespace
}  // namespace tarvo
