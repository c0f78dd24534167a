// Local timestamps on Windows follow the system's time zone, as the system's
// own conversion gives it (daylight saving included).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "coreclock/notation.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo::coreclock {
namespace {

// "YYYY-MM-DD hh:mm:ss.mmm+hh:mm" for a UTC time, by the system's conversion.
std::string SystemLocalTimestamp(int year, int month, int day, int hour, int minute, int second, int ms) {
  SYSTEMTIME utc{};
  utc.wYear = static_cast<WORD>(year);
  utc.wMonth = static_cast<WORD>(month);
  utc.wDay = static_cast<WORD>(day);
  utc.wHour = static_cast<WORD>(hour);
  utc.wMinute = static_cast<WORD>(minute);
  utc.wSecond = static_cast<WORD>(second);
  utc.wMilliseconds = static_cast<WORD>(ms);
  SYSTEMTIME local{};
  EXPECT_NE(::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local), FALSE);
  FILETIME utc_file{};
  FILETIME local_file{};
  ::SystemTimeToFileTime(&utc, &utc_file);
  ::SystemTimeToFileTime(&local, &local_file);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                  t.dwLowDateTime);
  };
  const long long offset_minutes = (ticks(local_file) - ticks(utc_file)) / 600'000'000LL;
  const long long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64] = {};
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d%c%02lld:%02lld", local.wYear,
                local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds,
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

TEST(WindowsNotationTest, LocalTimestampsAreTheSystemsLocalTime) {
  EXPECT_EQ(LocalTimestamp(1714564987.512), SystemLocalTimestamp(2024, 5, 1, 12, 3, 7, 512));
  EXPECT_EQ(LocalTimestamp(1704067199.9996), SystemLocalTimestamp(2024, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(UtcTimestamp(1714564987.512), "2024-05-01T12:03:07.512Z");
}

}  // namespace
}  // namespace tarvo::coreclock
