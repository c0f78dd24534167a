// Numbers, dates and times as text. Nothing here reads the C library's locale
// while formatting or parsing: every locale-dependent piece comes from the
// FormatSettings passed in, so the same settings give the same text whatever
// setlocale() has been told.

#include "platform/text/format.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include <charconv>
#include <system_error>

#include "platform/text/exception.h"
#include "platform/text/plain_real.h"

namespace tarvo::text {

namespace {

FormatSettings& ProcessSettings() {
  static FormatSettings settings = FormatSettings::Default();
  return settings;
}

// ---------------------------------------------------------------------------
// Digits

// Nearest integral value, halves to even, as a long double (no range limit).
long double RoundHalfEvenReal(long double value) {
  if (!std::isfinite(value)) return value;
  const long double lower = std::floor(value);
  const long double fraction = value - lower;  // exact for any finite long double
  if (fraction > 0.5L) return lower + 1.0L;
  if (fraction < 0.5L) return lower;
  return std::fmod(lower, 2.0L) == 0.0L ? lower : lower + 1.0L;
}

// Texts of values that have no digits.
std::optional<std::string> NonFiniteText(long double value) {
  if (std::isnan(value)) return std::string("NAN");
  if (std::isinf(value)) return std::string(value < 0 ? "-INF" : "INF");
  return std::nullopt;
}

// std::to_chars into a string; correctly rounded (ties to even on the exact
// binary value) and independent of the C locale.
std::string ToChars(long double value, std::chars_format format, int precision) {
  char buffer[5000];  // fixed notation of the largest long double needs ~4950
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

// Splits "[-]ddd[.ddd]" (as std::to_chars writes fixed notation) and puts it
// back with the locale's separators, grouping the integer digits by three.
std::string LocaliseFixed(const std::string& plain, char thousands, char decimal) {
  std::string_view digits = plain;
  bool negative = false;
  if (!digits.empty() && digits.front() == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  const std::size_t point = digits.find('.');
  const std::string_view integer = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);

  // A value that rounds to zero is written without its sign.
  if (negative && integer.find_first_not_of('0') == std::string_view::npos &&
      fraction.find_first_not_of('0') == std::string_view::npos) {
    negative = false;
  }

  std::string out;
  if (negative) out += '-';
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0 && thousands != '\0') out += thousands;
    out += integer[i];
  }
  if (point != std::string_view::npos) {
    out += decimal;
    out += fraction;
  }
  return out;
}

// Turns std::to_chars' "d.ddde+XX" (or "ddd" / "d.ddd" without exponent) into
// the class-library style: trailing zeros of the mantissa dropped, the locale's
// decimal separator, "E" and the exponent without plus sign or leading zeros.
std::string ClassLibraryExponent(const std::string& plain, char decimal) {
  std::string mantissa = plain;
  std::string exponent;
  const std::size_t e = plain.find('e');
  if (e != std::string::npos) {
    mantissa = plain.substr(0, e);
    const int value = std::atoi(plain.c_str() + e + 1);
    exponent = "E" + std::to_string(value);
  }
  const std::size_t point = mantissa.find('.');
  if (point != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') {
      mantissa.pop_back();
    } else {
      mantissa[point] = decimal;
    }
  }
  if (mantissa == "-0") mantissa = "0";
  return mantissa + exponent;
}

std::string NotAFloat(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

// ---------------------------------------------------------------------------
// Format

[[noreturn]] void InvalidFormat(std::string_view directive) {
  throw EConvertError("Format '" + std::string(directive) + "' invalid or incompatible with argument");
}

std::string Pad(std::string text, int width, bool left_align) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    const std::size_t fill = static_cast<std::size_t>(width) - text.size();
    if (left_align) {
      text.append(fill, ' ');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  return text;
}

std::string FormatInteger(std::int64_t value, int precision) {
  // Magnitude as unsigned so that the lowest int64 has digits too.
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (precision > 0 && digits.size() < static_cast<std::size_t>(precision)) {
    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
  }
  return value < 0 ? "-" + digits : digits;
}

// ---------------------------------------------------------------------------
// Dates

constexpr double kMsPerDay = 86'400'000.0;
constexpr std::int64_t kDaysFrom1899To1970 = 25'569;  // 1899-12-30 .. 1970-01-01

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

struct DateTimeParts {
  CivilDate date;
  int hour, minute, second, millisecond;
};

// The integral part is the day (negative before 1899-12-30), the fraction's
// magnitude is the time of day whatever the sign. The time is rounded to the
// nearest millisecond first; 23:59:59.9996 becomes 00:00:00.000 of the next day.
DateTimeParts DecodeDateTime(double date_time) {
  if (!std::isfinite(date_time) || std::fabs(date_time) > 1e9) {
    throw EConvertError("Invalid date-time value");
  }
  std::int64_t day = static_cast<std::int64_t>(std::trunc(date_time));
  const double fraction = std::fabs(date_time - std::trunc(date_time));
  std::int64_t ms = RoundHalfEven(static_cast<long double>(fraction) * kMsPerDay);
  if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
    ms -= static_cast<std::int64_t>(kMsPerDay);
    day += 1;
  }
  DateTimeParts parts{};
  parts.date = CivilFromDays(day - kDaysFrom1899To1970);
  parts.hour = static_cast<int>(ms / 3'600'000);
  parts.minute = static_cast<int>(ms / 60'000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.millisecond = static_cast<int>(ms % 1000);
  return parts;
}

std::string TwoDigits(std::int64_t value) {
  std::string s = std::to_string(value);
  return s.size() < 2 ? "0" + s : s;
}

std::size_t RunLength(std::string_view pattern, std::size_t at) {
  std::size_t end = at;
  while (end < pattern.size() && pattern[end] == pattern[at]) ++end;
  return end - at;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

bool HasAmPm(std::string_view pattern) {
  char quote = '\0';
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (StartsWithNoCase(pattern, i, "ampm") || pattern.substr(i, 2) == "tt") {
      return true;
    }
  }
  return false;
}

// The pattern language, longest match first at each position:
//   d dd          day of the month, without / with a leading zero
//   M MM          month, without / with a leading zero
//   y yy          year in two digits; yyy and more: the full year
//   h hh          hour; 1-12 when the pattern holds an AM/PM marker, else 0-23
//   H HH          hour 0-23 always
//   n nn, m mm    minutes (lower-case m is minutes, upper-case M is the month)
//   s ss          seconds
//   z zzz         milliseconds, without / with leading zeros
//   AMPM (any case), tt   the settings' AM or PM text
//   '...' "..."   literal text
// Runs longer than the longest form repeat it ("ddd" is "dd" then "d"); any
// other character is copied unchanged.
std::string FormatDateTimePattern(std::string_view pattern, const DateTimeParts& t,
                                  const FormatSettings& fs) {
  const bool twelve_hour = HasAmPm(pattern);
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'' || c == '"') {
      const std::size_t close = pattern.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
      out.append(pattern.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? end : end + 1;
      continue;
    }
    if (StartsWithNoCase(pattern, i, "ampm") || pattern.substr(i, 2) == "tt") {
      out += t.hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += c == 't' ? 2 : 4;
      continue;
    }
    const std::size_t run = RunLength(pattern, i);
    std::size_t used = std::min<std::size_t>(run, 2);
    const bool two = used == 2;
    switch (c) {
      case 'd':
        out += two ? TwoDigits(t.date.day) : std::to_string(t.date.day);
        break;
      case 'M':
        out += two ? TwoDigits(t.date.month) : std::to_string(t.date.month);
        break;
      case 'y':
        if (run >= 3) {
          used = std::min<std::size_t>(run, 4);
          out += std::to_string(t.date.year);
        } else {
          out += TwoDigits(((t.date.year % 100) + 100) % 100);
        }
        break;
      case 'h':
      case 'H': {
        int hour = t.hour;
        if (c == 'h' && twelve_hour) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        out += two ? TwoDigits(hour) : std::to_string(hour);
        break;
      }
      case 'n':
      case 'm':
        out += two ? TwoDigits(t.minute) : std::to_string(t.minute);
        break;
      case 's':
        out += two ? TwoDigits(t.second) : std::to_string(t.second);
        break;
      case 'z':
        if (run >= 3) {
          used = 3;
          std::string ms = std::to_string(t.millisecond);
          out += std::string(3 - ms.size(), '0') + ms;
        } else {
          used = 1;
          out += std::to_string(t.millisecond);
        }
        break;
      default:
        used = 1;
        out += c;
        break;
    }
    i += used;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

FormatSettings FormatSettings::Default() { return FormatSettings{}; }

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A number conversion of strftime: its pattern with and without leading zeros,
// and whether strftime pads it with zeros (else with a blank) by default.
struct NumberForm {
  const char* padded;
  const char* unpadded;
  bool zero_by_default;
};

std::optional<NumberForm> NumberConversion(char conversion) {
  switch (conversion) {
    case 'd':
      return NumberForm{"dd", "d", true};
    case 'e':
      return NumberForm{"dd", "d", false};
    case 'm':
      return NumberForm{"MM", "M", true};
    case 'H':
      return NumberForm{"HH", "H", true};
    case 'k':
      return NumberForm{"HH", "H", false};
    case 'I':
      return NumberForm{"hh", "h", true};
    case 'l':
      return NumberForm{"hh", "h", false};
    case 'M':
      return NumberForm{"nn", "n", true};
    case 'S':
      return NumberForm{"ss", "s", true};
    default:
      return std::nullopt;
  }
}

}  // namespace

// The translation is exact, up to one thing: a number that strftime pads with
// a blank (%e, %k, %l, or the "_" flag) is written without the blank, as the
// patterns have no blank padding. Everything that the patterns cannot say the
// same way is refused (an empty result), and the caller keeps its fixed
// pattern:
//   - names of days and months, week and day numbers, time zones, eras (the E
//     modifier), centuries, field widths, line breaks (%n);
//   - the 12-hour forms (%I, %l) in a format without %p: a pattern's 12-hour
//     form needs its AM/PM marker, and would show the 24-hour hour without it;
//   - the lower-case and case-changed AM/PM (%P, %#p, %^p), and a year without
//     its leading zero (%-y, %_y).
// Letters and double quotes of the format are literal text and go in single
// quotes; a single quote goes in double quotes. Two conversions whose patterns
// would run into one (%-d%d would give "ddd", which reads as "dd" "d") are
// kept apart by an empty quoted text ''.
std::string PatternFromStrftime(std::string_view strftime_format) {
  std::string out;
  std::string literal;  // letters and quotes, which must be quoted to stay literal
  auto flush_literal = [&] {
    std::size_t i = 0;
    while (i < literal.size()) {
      const char quote = literal[i] == '\'' ? '"' : '\'';
      std::size_t end = i;
      while (end < literal.size() && literal[end] != quote) ++end;
      out += quote;
      out.append(literal, i, end - i);
      out += quote;
      i = end;
    }
    literal.clear();
  };
  auto add_conversion = [&](std::string_view pattern) {
    flush_literal();
    if (!out.empty() && out.back() == pattern.front()) out += "''";
    out += pattern;
  };

  bool twelve_hour = false;
  bool am_pm = false;
  const std::size_t n = strftime_format.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = strftime_format[i];
    if (c != '%') {
      if (IsAsciiLetter(c) || c == '\'' || c == '"') {
        literal += c;
      } else {
        flush_literal();
        out += c;
      }
      continue;
    }
    // %[flags][width][E|O]conversion, in that order (glibc). Of the padding
    // flags the last one counts.
    char pad = '\0';
    bool change_case = false;
    while (++i < n && std::strchr("-_0^#", strftime_format[i]) != nullptr) {
      if (strftime_format[i] == '^' || strftime_format[i] == '#') {
        change_case = true;
      } else {
        pad = strftime_format[i];
      }
    }
    if (i >= n) return {};
    if (strftime_format[i] >= '0' && strftime_format[i] <= '9') return {};  // a field width
    bool alternative_digits = false;
    if (strftime_format[i] == 'E') return {};  // the locale's era
    if (strftime_format[i] == 'O') {
      alternative_digits = true;  // the same numbers, in the locale's own digits where it has them
      if (++i >= n) return {};
    }
    const char conversion = strftime_format[i];
    if (const std::optional<NumberForm> form = NumberConversion(conversion)) {
      const bool zeros = pad == '0' || (pad == '\0' && form->zero_by_default);
      add_conversion(zeros ? form->padded : form->unpadded);
      if (conversion == 'I' || conversion == 'l') twelve_hour = true;
      continue;
    }
    if (conversion == 'y') {
      if (pad == '-' || pad == '_') return {};
      add_conversion("yy");
      continue;
    }
    if (alternative_digits) return {};
    switch (conversion) {
      case 'Y':
        add_conversion("yyyy");
        break;
      case 'p':
        if (change_case) return {};
        add_conversion("AMPM");
        am_pm = true;
        break;
      case 'D':
        add_conversion("MM/dd/yy");
        break;
      case 'F':
        add_conversion("yyyy-MM-dd");
        break;
      case 'T':
        add_conversion("HH:nn:ss");
        break;
      case 'R':
        add_conversion("HH:nn");
        break;
      case 'r':
        if (change_case) return {};
        add_conversion("hh:nn:ss AMPM");
        am_pm = true;
        break;
      case '%':
        flush_literal();
        out += '%';
        break;
      case 't':
        flush_literal();
        out += '\t';
        break;
      default:
        return {};  // no counterpart (see above)
    }
  }
  if (twelve_hour && !am_pm) return {};
  flush_literal();
  return out;
}

const FormatSettings& CurrentFormatSettings() { return ProcessSettings(); }

void SetFormatSettings(const FormatSettings& settings) { ProcessSettings() = settings; }

void InitFromProcessLocale() {
  std::setlocale(LC_ALL, "");
  SetFormatSettings(FormatSettings::FromProcessLocale());
  // Our texts take their separators from the settings just read. Numbers that
  // other code exchanges through the C library (printf, strtod) stay in the
  // "C" notation, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
}

// ---------------------------------------------------------------------------
// Numbers

std::int64_t RoundHalfEven(long double value) {
  if (std::isnan(value)) return 0;
  const long double rounded = RoundHalfEvenReal(value);
  // 2^63 is exact in long double; values outside the range saturate.
  constexpr long double kLimit = 9223372036854775808.0L;
  if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

std::string FormatNumber(long double value, const FormatSettings& fs) {
  if (auto text = NonFiniteText(value)) return *text;
  const long double rounded = RoundHalfEvenReal(value);
  if (std::fabs(rounded) < 1e11L) {
    // A whole number of at most eleven digits is exact as a 64-bit integer,
    // whose digits cost a fraction of a long double's (the read-out writes
    // one every sample).
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(rounded));
    return LocaliseFixed(std::string(digits, written.ptr), fs.ThousandSeparator, fs.DecimalSeparator);
  }
  // More than 11 digits before the point: 11 significant digits in scientific
  // notation, e.g. 1234567890123 -> "1.2345678901E12".
  return ClassLibraryExponent(ToChars(value, std::chars_format::scientific, 10), fs.DecimalSeparator);
}

std::string FloatToStr(long double value, const FormatSettings& fs) {
  if (auto text = NonFiniteText(value)) return *text;
  // "general" with precision 15 is printf's %.15g: fixed notation unless the
  // decimal exponent is below -4 or at least 15; trailing zeros removed.
  return ClassLibraryExponent(ToChars(value, std::chars_format::general, 15), fs.DecimalSeparator);
}

long double StrToFloat(std::string_view text, const FormatSettings& fs) {
  const std::string trimmed = Trim(text);
  std::string plain;  // the number in the notation of ParsePlainReal
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < trimmed.size() ? trimmed[k] : '\0'; };
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };

  if (at(i) == '-') plain += '-';
  if (at(i) == '+' || at(i) == '-') ++i;
  std::size_t mantissa_digits = 0;
  while (is_digit(at(i))) {
    plain += trimmed[i++];
    ++mantissa_digits;
  }
  if (at(i) == fs.DecimalSeparator && i < trimmed.size()) {
    plain += '.';
    ++i;
    while (is_digit(at(i))) {
      plain += trimmed[i++];
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) throw EConvertError(NotAFloat(text));
  if (at(i) == 'e' || at(i) == 'E') {
    plain += 'e';
    ++i;
    if (at(i) == '-') plain += '-';
    if (at(i) == '+' || at(i) == '-') ++i;
    if (!is_digit(at(i))) throw EConvertError(NotAFloat(text));
    while (is_digit(at(i))) plain += trimmed[i++];
  }
  if (i != trimmed.size()) throw EConvertError(NotAFloat(text));

  long double value = 0;
  if (!ParsePlainReal(plain, value)) throw EConvertError(NotAFloat(text));
  return value;
}

// ---------------------------------------------------------------------------
// Format

std::string Format(std::string_view format, std::initializer_list<FormatArg> args, const FormatSettings& fs) {
  std::string out;
  const FormatArg* next = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    const std::size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[-][width][.precision]type
    bool left_align = false;
    if (i < format.size() && format[i] == '-') {
      left_align = true;
      ++i;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && width < 100000) {
      width = width * 10 + (format[i++] - '0');
    }
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9' && precision < 100000) {
        precision = precision * 10 + (format[i++] - '0');
      }
    }
    if (i >= format.size()) InvalidFormat(format.substr(start));
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
    const std::string_view directive = format.substr(start, i - start);
    if (std::strchr("dnfs", type) == nullptr) InvalidFormat(directive);
    if (next == args.end()) throw EConvertError("No argument for format '" + std::string(directive) + "'");
    const FormatArg& arg = *next++;

    std::string text;
    switch (type) {
      case 'd':
        if (!std::holds_alternative<std::int64_t>(arg)) InvalidFormat(directive);
        text = FormatInteger(std::get<std::int64_t>(arg), precision);
        break;
      case 'n':
      case 'f': {
        long double value = 0;
        if (const auto* integer = std::get_if<std::int64_t>(&arg)) {
          value = static_cast<long double>(*integer);
        } else if (const auto* real = std::get_if<long double>(&arg)) {
          value = *real;
        } else {
          InvalidFormat(directive);
        }
        if (auto special = NonFiniteText(value)) {
          text = *special;
        } else {
          const int decimals = precision < 0 ? 2 : std::min(precision, 18);
          text = LocaliseFixed(ToChars(value, std::chars_format::fixed, decimals),
                               type == 'n' ? fs.ThousandSeparator : '\0', fs.DecimalSeparator);
        }
        break;
      }
      case 's':
        if (!std::holds_alternative<std::string>(arg)) InvalidFormat(directive);
        text = std::get<std::string>(arg);
        if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) {
          text.resize(static_cast<std::size_t>(precision));
        }
        break;
    }
    out += Pad(std::move(text), width, left_align);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dates and times

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    throw EConvertError("Invalid argument to date encode");
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    throw EConvertError("Invalid argument to time encode");
  }
  const auto days = static_cast<double>(DaysFromCivil(year, month, day) + kDaysFrom1899To1970);
  const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
  // Before 30 December 1899 the day counts down but the time still counts up.
  return days < 0 ? days - time : days + time;
}

std::string DateToStr(double date_time, const FormatSettings& fs) {
  return FormatDateTimePattern(fs.ShortDateFormat, DecodeDateTime(date_time), fs);
}

std::string TimeToStr(double date_time, const FormatSettings& fs) {
  return FormatDateTimePattern(fs.LongTimeFormat, DecodeDateTime(date_time), fs);
}

// ---------------------------------------------------------------------------
// Strings

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace tarvo::text
