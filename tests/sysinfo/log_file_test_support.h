// The system log tests' fixture, shared by the tests of every system.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os/registry.h"
#include "platform/text/format.h"
#include "tests/fakes/fake_source.h"
#include "tests/fakes/locale_settings.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo::testing {

inline text::FormatSettings DaySettings() { return EnglishSettings(); }

// A current folder, a registry store with a known operating-system key, fixed
// format settings and a scripted clock.
class CreateLogFileTest : public ::testing::Test {
 protected:
  CreateLogFileTest() : cd_(folder_.Path()), saved_settings_(text::CurrentFormatSettings()) {
    text::SetFormatSettings(DaySettings());
    WriteVersionKey([](os::Registry& r) {
      r.WriteString("ProductName", "Debian GNU/Linux 12 (bookworm)");
      r.WriteString("CurrentVersion", "6.1.0");
      r.WriteString("CurrentBuildNumber", "#1 SMP");
      r.WriteString("RegisteredOwner", "tarvo");
    });
    // The date is read a moment before midnight, the time just after it.
    clock_.wall_clock = {text::EncodeDateTime(2024, 3, 9, 23, 59, 59, 999),
                         text::EncodeDateTime(2024, 3, 10, 0, 0, 0, 250)};
  }
  ~CreateLogFileTest() override { text::SetFormatSettings(saved_settings_); }

  static std::string Description() {
    return "Date: 09/03/2024, Time: 00:00:00\r\n"
           "CPU Name: \r\n"
           "Vendor ID: \r\n"
           "Core ID: \r\n"
           "Windows MHz: 0\r\n"
           "OS Name: Debian GNU/Linux 12 (bookworm)\r\n"
           "Version: 6.1.0\r\n"
           "Build: #1 SMP\r\n"
           "Registered Owner: tarvo\r\n"
           "Registered Organization: \r\n";
  }

  TempFolder folder_;
  ScopedCurrentFolder cd_;
  ScopedRegistryStore store_;
  text::FormatSettings saved_settings_;
  FakeSource clock_;
};

}  // namespace tarvo::testing
