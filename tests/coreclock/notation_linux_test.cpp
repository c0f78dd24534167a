// Local timestamps follow the TZ variable, as the C library reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "coreclock/notation.h"

namespace tarvo::coreclock {
namespace {

TEST(LinuxNotationTest, LocalTimestampsCarryTheZonesOffset) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(LocalTimestamp(1714564987.512), "2024-05-01 14:03:07.512+02:00");  // summer time
  EXPECT_EQ(LocalTimestamp(1704067199.9996), "2024-01-01 01:00:00.000+01:00");
  setenv("TZ", "NST+3:30", 1);
  tzset();
  EXPECT_EQ(LocalTimestamp(1714564987.512), "2024-05-01 08:33:07.512-03:30");
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace tarvo::coreclock
