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
  // The texts that "AMPM"/"tt" write before and after noon.
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";

  // The "C" locale: no thousands grouping in the locale itself, but the
  // class library's defaults (comma thousands, point decimals) as shown above.
  static FormatSettings Default();
  // Read from the user's locale: on Linux the process locale (LC_NUMERIC and
  // LC_TIME as set by setlocale), on Windows the user's regional settings
  // (GetLocaleInfoEx, with the user's own changes). Only single-byte
  // separators fit the program's single-byte text: a longer thousands
  // separator (a no-break space in UTF-8, say) becomes a blank, a longer
  // decimal separator keeps the default; an empty thousands separator, or one
  // equal to the decimal separator, becomes ',' (or '.' when the decimal
  // separator is ','). A date or time format that does not translate keeps
  // the default pattern.
  static FormatSettings FromProcessLocale();
};

// A strftime date or time format (as nl_langinfo(D_FMT) and (T_FMT) give
// them) in the pattern language above: "%d.%m.%Y" -> "dd.MM.yyyy",
// "%I:%M:%S %p" -> "hh:nn:ss AMPM". Empty when the format holds a conversion
// that has no counterpart (names of days or months, week numbers, ...).
std::string PatternFromStrftime(std::string_view strftime_format);

// A Windows date or time format (as GetLocaleInfo gives LOCALE_SSHORTDATE and
// LOCALE_STIMEFORMAT) in the pattern language above: "M/d/yyyy" -> "M/d/yyyy",
// "h:mm:ss tt" -> "h:nn:ss AMPM", "HH 'h' mm" -> "HH 'h' nn". Text in single
// quotes ('' for a quote) and other characters stay literal. Empty when the
// format holds an element without an exact counterpart: names of days or
// months (ddd, MMM), eras (g), the one-letter AM/PM mark (t), the year's last
// digit (y), or a 12-hour h without the AM/PM mark tt.
std::string PatternFromWindows(std::string_view windows_format);

// The process-wide settings used where none are passed explicitly.
const FormatSettings& CurrentFormatSettings();
void SetFormatSettings(const FormatSettings& settings);
// setlocale(LC_ALL, "") and then SetFormatSettings(FromProcessLocale()); then
// LC_NUMERIC goes back to "C", so that C library number conversions elsewhere
// keep the point notation (our own texts use the settings).
void InitFromProcessLocale();

// Nearest integer, halves to even (the one rounding of the program).
std::int64_t RoundHalfEven(long double value);

// The number format: fixed notation, thousands separators, no decimals, at most
// 11 significant digits; more than 11 integer digits give scientific notation
// (as the class library's fixed format does). 1234567.5 -> "1,234,568".
// Exact halves go to the even neighbour like every rounding of the program
// (2.5 -> "2", 3.5 -> "4"); a value that rounds to zero has no sign. The
// scientific form has 11 significant digits without trailing zeros, "E" and the
// exponent without sign or leading zeros: 1234567890123 -> "1.2345678901E12",
// 99999999999.5 -> "1E11". Infinities and NaN give "INF", "-INF" and "NAN".
std::string FormatNumber(long double value, const FormatSettings& fs = CurrentFormatSettings());

// The general real format: shortest form with up to 15 significant digits, no
// trailing zeros, the locale's decimal separator, no thousands separators.
// 0.1 -> "0.1", 10 -> "10", 38000.5123456019 -> "38000.5123456019".
// Exponent form when the decimal exponent is below -4 or 15 and more, as
// printf's %.15g decides: 0.00001 -> "1E-5", 1e15 -> "1E15", 1.5e-7 -> "1.5E-7".
std::string FloatToStr(long double value, const FormatSettings& fs = CurrentFormatSettings());

// Text to number. Accepts optional blanks (codes 32 and less) around the text,
// an optional sign, digits with at most one locale decimal separator (at least
// one digit in all), and an optional exponent "e"/"E" with optional sign.
// Independent of the C library's locale. Anything else, the empty text and
// values beyond the range of long double included, raises EConvertError with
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
// Also: "-" before the width aligns left (%-11d); a precision on %d is a
// minimum digit count (%.3d: "007"), on %s a maximum length; %f is %n without
// thousands separators. Decimals are rounded on the exact binary value, exact
// halves to even.
// An integer passed to %n is converted to a real; a real passed to %d raises
// EConvertError. A directive without an argument raises EConvertError.
// Messages: "Format '%d' invalid or incompatible with argument" (wrong kind of
// argument, unknown or incomplete directive) and "No argument for format '%d'"
// (with the directive as written).
std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const FormatSettings& fs = CurrentFormatSettings());

// Date-time real: days since 30 December 1899 plus the fraction of the day.
// Before that day the day count is negative and the fraction still counts the
// time forward (-1.25 is 29 December 1899, 06:00). Dates that do not exist raise
// EConvertError "Invalid argument to date encode" (or "... time encode").
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
// The date part in the short date format, the time part in the long time format.
// The time is first rounded to the nearest millisecond, carrying into the date,
// so that 23:59:59.9999 reads as 00:00:00 of the next day, never as 24:00:00.
std::string DateToStr(double date_time, const FormatSettings& fs = CurrentFormatSettings());
std::string TimeToStr(double date_time, const FormatSettings& fs = CurrentFormatSettings());

// Remove leading and trailing characters whose code is 32 or less.
std::string Trim(std::string_view text);
// ASCII letters to lower case; other bytes unchanged.
std::string LowerCase(std::string_view text);

// The plus-minus sign in this system's narrow text: UTF-8 on Linux, the ANSI
// code page on Windows ("+/-" where that has no such sign).
std::string PlusMinusSign();
// From now on PlusMinusSign() is "+/-" (for text that goes where the code page
// it would be read in is not known: a console program's output).
void UseAsciiPlusMinus();

}  // namespace tarvo::text
