/*
 * Turns clock figures, times and text into strings for programs and for people. Numbers for
 * programs go through MachineNumber, and the JSON writers replace missing or non-finite values
 * with null. Numbers for people are scaled so that their last shown decimal becomes the units
 * digit, rounded once to an integer, and split by Scaled around the locale's separator; the longer
 * texts are assembled from these pieces. Both timestamps share SplitMilliseconds and Calendar and
 * differ only in the zone. Nothing here keeps state between calls.
 */
#include "coreclock/notation.h"

#include "coreclock/movement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/os/clock.h"

namespace tarvo::coreclock {

namespace {

// Milliseconds lie between 0 and 999, also for times before 1970, where the seconds are negative.
struct Split {
  std::time_t seconds = 0;
  int milliseconds = 0;
};

// Rounding to whole milliseconds comes before the split so that a carry reaches the seconds:
// 1.9996 becomes 2000 ms, hence 2 s and 0 ms, not 1 s and 1000 ms. Flooring the seconds keeps the
// remainder positive: -0.25 becomes -1 s and 750 ms.
Split SplitMilliseconds(double unix_time) {
  const double whole_ms = std::floor(unix_time * 1000.0 + 0.5);
  const double seconds = std::floor(whole_ms / 1000.0);
  return {static_cast<std::time_t>(seconds), static_cast<int>(whole_ms - seconds * 1000.0)};
}

// Prints the fields as given without converting them, so the caller must append the matching zone.
// tm counts years from 1900 and months from 0.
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
  const bool fixed = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e16);
  // to_chars takes no notice of the locale and writes no terminating null, so the string must be
  // built up to result.ptr.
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
  return Calendar(os::UtcFields(split.seconds), 'T', split.milliseconds) + "Z";
}

std::string LocalTimestamp(double unix_time) {
  const Split split = SplitMilliseconds(unix_time);
  long offset_seconds = 0;
  const std::tm fields = os::LocalFields(split.seconds, offset_seconds);
  // Offsets lie within a day, so hours fit two digits.
  const int offset_minutes = static_cast<int>(offset_seconds / 60) % (24 * 60);
  // The sign is written separately, so hours and minutes are split from the magnitude: -210
  // minutes gives "-03:30".
  const int magnitude = std::abs(offset_minutes);
  std::array<char, 16> zone{};
  std::snprintf(zone.data(), zone.size(), "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return Calendar(fields, ' ', split.milliseconds) + zone.data();
}

std::string JsonNumber(double value) { return std::isfinite(value) ? MachineNumber(value) : "null"; }

std::string JsonHz(double hz) { return JsonNumber(std::isfinite(hz) ? std::round(hz) : hz); }

std::string JsonNumber(const std::optional<double>& value) { return value ? JsonNumber(*value) : "null"; }

std::string JsonHz(const std::optional<double>& hz) { return hz ? JsonHz(*hz) : "null"; }

std::string JsonString(const std::string& text) {
  std::string result = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // below; as unsigned they are copied unchanged, which keeps UTF-8 text intact.
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\t') {
      result += "\\t";
    } else if (code < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      result += "\\u00";
      result += kHex[code >> 4];
      result += kHex[code & 0xF];
    } else {
      result += c;
    }
  }
  return result + "\"";
}

std::string JsonBool(const std::optional<bool>& value) {
  if (!value) return "null";
  return *value ? "true" : "false";
}

std::string CsvCell(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string result = "\"";
  for (const char c : value) {
    // A quote inside the cell is written twice: a"b becomes "a""b".
    if (c == '"') result += '"';
    result += c;
  }
  return result + "\"";
}

namespace {

// A scaled whole number with `decimals` of its digits after the locale's
// separator, the whole part with thousands separators when `grouped`:
// Scaled(36502, 1, true, s) -> "3,650.2".
std::string Scaled(std::int64_t scaled, int decimals, bool grouped, const text::FormatSettings& settings) {
  std::int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // The sign is taken off first so that division and remainder both work on a non-negative number.
  // A value that rounded to zero has lost its sign and shows no minus.
  const std::int64_t magnitude = scaled < 0 ? -scaled : scaled;
  std::string result = scaled < 0 ? "-" : "";
  result += grouped ? text::FormatNumber(static_cast<long double>(magnitude / unit), settings)
                    : std::to_string(magnitude / unit);
  if (decimals > 0) {
    std::string fraction = std::to_string(magnitude % unit);
    // The remainder has lost its leading zeros: 1005 with three decimals leaves "5", which must be
    // padded to "005" to read 1.005.
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    result += settings.DecimalSeparator;
    result += fraction;
  }
  return result;
}

long double Power10(int exponent) {
  long double value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

}  // namespace

// Rounding happens before the whole part is split off, so a carry moves through: 999.96 MHz with
// one decimal scales to 9999.6, rounds to 10000 and reads "1,000.0" with a comma for thousands.
std::string Mhz(double hz, const text::FormatSettings& settings, int decimals) {
  decimals = std::clamp(decimals, 0, 3);
  return Scaled(text::RoundHalfEven(static_cast<long double>(hz) / 1e6L * Power10(decimals)), decimals, true,
                settings);
}

std::string Percent(double fraction, const text::FormatSettings& settings, int decimals) {
  decimals = std::clamp(decimals, 0, 4);
  return Scaled(text::RoundHalfEven(static_cast<long double>(fraction) * 100.0L * Power10(decimals)),
                decimals, false, settings);
}

std::string Decimal(double value, const text::FormatSettings& settings, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  return Scaled(text::RoundHalfEven(static_cast<long double>(value) * Power10(decimals)), decimals, false,
                settings);
}

std::string MovementText(const Movement& movement, const text::FormatSettings& settings) {
  return "10-90 % " + Mhz(movement.p10_hz, settings, 1) + " to " + Mhz(movement.p90_hz, settings, 1) +
         " MHz, lowest " + Mhz(movement.lowest_hz, settings, 1) + ", median " +
         Mhz(movement.median_hz, settings, 1) + ", highest " + Mhz(movement.highest_hz, settings, 1) +
         " MHz (" + std::to_string(movement.figures) + (movement.figures == 1 ? " figure" : " figures") +
         " over " + Decimal(movement.seconds, settings, 1) + " s)";
}

std::string PlusMinus(double relative, const text::FormatSettings& settings) {
  if (!(relative > 0) || !std::isfinite(relative)) return "";
  // One decimal from 0.1 % (which rounds from 0.095 %); below, two significant digits.
  int decimals = 1;
  const double percent = relative * 100.0;
  // The logarithm finds the first significant digit: 0.012 % has a floor of -2, so 1 + 2 = 3
  // decimals and "0.012". The upper limit of 4 is the most that Percent accepts.
  if (percent < 0.095) decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(percent))), 2, 4);
  // At four decimals a very small percentage can still round to zeros: 0.00004 % gives "0.0000",
  // which the check below replaces with a "less than" text.
  std::string text = Percent(relative, settings, decimals);
  // Smaller than the finest figure shown: still not nothing.
  if (text.find_first_not_of("0.,") == std::string::npos)
    return text::PlusMinusSign() + " < 0" + std::string(1, settings.DecimalSeparator) + "0001 %";
  return text::PlusMinusSign() + " " + text + " %";
}

std::string ClockText(double hz, double relative_uncertainty, const text::FormatSettings& settings) {
  std::string text = Mhz(hz, settings, 0) + " MHz";
  const std::string plus_minus = PlusMinus(relative_uncertainty, settings);
  // PlusMinus is empty for a zero, negative or non-finite uncertainty; the space is added only
  // with it, so the text never ends in a blank.
  if (!plus_minus.empty()) text += " " + plus_minus;
  return text;
}

}  // namespace tarvo::coreclock
