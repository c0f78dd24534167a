// Numbers, dates and times as text, following the user's locale.
//
// One `FormatSettings` value carries everything locale-dependent. The process
// value is read from the process locale once at start-up (`InitFromProcessLocale`);
// tests build the settings they need and install them with `SetFormatSettings`
// or pass them explicitly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tarvo::text {

struct FormatSettings {
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  // Patterns in the class-library style: d dd M MM yyyy for dates,
  // h hh H HH nn ss and "AMPM"/"tt" for times (see format.cpp for the full list).
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongTimeFormat = "h:nn:ss AMPM";

  // The "C" locale: no thousands grouping in the locale itself, but the
  // class library's defaults (comma thousands, point decimals) as shown above.
  static FormatSettings Default();
  // Read from the process locale (LC_NUMERIC and LC_TIME as set by setlocale).
  static FormatSettings FromProcessLocale();
};

// The process-wide settings used where none are passed explicitly.
const FormatSettings& CurrentFormatSettings();
void SetFormatSettings(const FormatSettings& settings);
// setlocale(LC_ALL, "") and then SetFormatSettings(FromProcessLocale()).
void InitFromProcessLocale();

// Nearest integer, halves to even (the one rounding of the program).
std::int64_t RoundHalfEven(long double value);

// The number format: fixed notation, thousands separators, no decimals, at most
// 11 significant digits; more than 11 integer digits give scientific notation
// (as the class library's fixed format does). 1234567.5 -> "1,234,568".
std::string FormatNumber(long double value, const FormatSettings& fs = CurrentFormatSettings());

// The general real format: shortest form with up to 15 significant digits, no
// trailing zeros, the locale's decimal separator, no thousands separators.
// 0.1 -> "0.1", 10 -> "10", 38000.5123456019 -> "38000.5123456019".
std::string FloatToStr(long double value, const FormatSettings& fs = CurrentFormatSettings());

// Text to number. Accepts optional blanks around the text, an optional sign,
// digits with at most one locale decimal separator, and an optional exponent.
// Anything else, the empty text included, raises EConvertError with
// "'<text>' is not a valid floating point value".
long double StrToFloat(std::string_view text, const FormatSettings& fs = CurrentFormatSettings());

// One argument of Format: an integer, a real or a text.
using FormatArg = std::variant<std::int64_t, long double, std::string>;

// The class library's Format for the directives the program uses:
//   %d  %11d      signed integer, optional minimum width (right-aligned)
//   %n  %11n      real in fixed notation with thousands separators and two decimals
//   %6.0n         the same with an explicit precision (0 decimals)
//   %s            text
//   %%            a percent sign
// An integer passed to %n is converted to a real; a real passed to %d raises
// EConvertError. A directive without an argument raises EConvertError.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const FormatSettings& fs = CurrentFormatSettings());

// Date-time real: days since 30 December 1899 plus the fraction of the day.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
// The date part in the short date format, the time part in the long time format.
std::string DateToStr(double date_time, const FormatSettings& fs = CurrentFormatSettings());
std::string TimeToStr(double date_time, const FormatSettings& fs = CurrentFormatSettings());

// Remove leading and trailing characters whose code is 32 or less.
std::string Trim(std::string_view text);
// ASCII letters to lower case; other bytes unchanged.
std::string LowerCase(std::string_view text);

}  // namespace tarvo::text
