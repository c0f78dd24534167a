/*
 * Turns doubles into machine-readable numbers and Unix times into timestamps. Both timestamp
 * functions round to milliseconds first, then break the whole seconds into calendar fields, in UTC
 * or local time, and print them through one shared layout.
 */
#include "monitor/notation.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "monitor/calendar.h"

namespace tarvo::monitor {

namespace {

struct Split {
  std::time_t seconds = 0;
  int milliseconds = 0;
};

Split SplitMilliseconds(double unix_time) {
  const double whole_ms = std::floor(unix_time * 1000.0 + 0.5);
  const double seconds = std::floor(whole_ms / 1000.0);
  return {static_cast<std::time_t>(seconds), static_cast<int>(whole_ms - seconds * 1000.0)};
}

std::string Calendar(const std::tm& fields, char separator, int milliseconds) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d%c%02d:%02d:%02d.%03d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, separator, fields.tm_hour, fields.tm_min, fields.tm_sec,
                milliseconds);
  return buffer.data();
}

}  // namespace

std::string MachineNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Plain digits where they stay readable (Hz, Unix times), the shortest form otherwise.
  const double magnitude = std::fabs(value);
  // Zero is tested by itself because it lies below 1e-6 but still takes plain digits.
  const bool fixed = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e16);
  std::array<char, 400> buffer{};
  const auto result =
      fixed ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

double Rounded(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::string UtcTimestamp(double unix_time) {
  const Split split = SplitMilliseconds(unix_time);
  return Calendar(UtcFields(split.seconds), 'T', split.milliseconds) + "Z";
}

std::string LocalTimestamp(double unix_time) {
  const Split split = SplitMilliseconds(unix_time);
  long offset_seconds = 0;
  const std::tm fields = LocalFields(split.seconds, offset_seconds);
  // Offsets lie within a day, so hours fit two digits.
  const int offset_minutes = static_cast<int>(offset_seconds / 60) % (24 * 60);
  // The sign is printed separately, so the division works on the magnitude: -12600 s is -210
  // minutes, and 210 gives "-03:30".
  const int magnitude = std::abs(offset_minutes);
  std::array<char, 16> zone{};
  std::snprintf(zone.data(), zone.size(), "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return Calendar(fields, ' ', split.milliseconds) + zone.data();
}

}  // namespace tarvo::monitor
