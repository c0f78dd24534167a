// The one set of notations the core clock's figures are written in, by every
// writer: the C notation for machines (JSON, CSV, the metrics file), RFC 3339
// timestamps, and figures for people with the locale's separators.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "coreclock/statistics.h"
#include "platform/text/format.h"

namespace tarvo::coreclock {

// --- For machines -----------------------------------------------------------

// The shortest text that reads back as the same double, in the C notation
// whatever the locale; plain digits from 1e-6 to below 1e16, the exponent form
// outside: 2095934123 -> "2095934123", 0.5 -> "0.5", 1e-7 -> "1e-07".
// NaN and the infinities give "NaN", "+Inf" and "-Inf" (the exposition format's spelling).
std::string MachineNumber(double value);

// The value rounded to `decimals` places (halves away from zero), then as MachineNumber:
// MachineNumber(Rounded(1714564987.51249, 3)) -> "1714564987.512".
double Rounded(double value, int decimals);

// "2024-05-01T12:03:07.512Z": UTC, milliseconds.
std::string UtcTimestamp(double unix_time);
// "2024-05-01 14:03:07.512+02:00": the local time zone (TZ), milliseconds.
std::string LocalTimestamp(double unix_time);

// A JSON number: MachineNumber, or null for NaN and the infinities.
std::string JsonNumber(double value);
// A frequency in whole Hz as a JSON number.
std::string JsonHz(double hz);
// The same for a value that may be missing: null then.
std::string JsonNumber(const std::optional<double>& value);
std::string JsonHz(const std::optional<double>& hz);
// A JSON string literal, quotes included: \" \\ \n \r \t, other control
// characters as \u00XX.
std::string JsonString(const std::string& text);
// true, false, or null.
std::string JsonBool(const std::optional<bool>& value);

// A CSV cell: quoted (with doubled quotes) when it holds a comma, a quote or a line break.
std::string CsvCell(const std::string& value);

// --- For people -------------------------------------------------------------

// MHz with `decimals` decimals (0 to 3), the locale's thousands and decimal
// separators, halves to even: Mhz(3650249999, s, 1) -> "3,650.2".
std::string Mhz(double hz, const text::FormatSettings& settings, int decimals);
// A fraction as a percentage with `decimals` decimals (0 to 4), the locale's
// decimal separator: Percent(0.00123, s, 2) -> "0.12".
std::string Percent(double fraction, const text::FormatSettings& settings, int decimals);
// A plain number with `decimals` decimals (0 to 6), the locale's decimal
// separator, no grouping: Decimal(1.02406, s, 4) -> "1.0241" ("1,0241" in German).
std::string Decimal(double value, const text::FormatSettings& settings, int decimals);
// A CPU's movement for people, with the locale's separators: "10-90 %
// 3,400.1 to 3,590.0 MHz, lowest 3,380.2, median 3,500.0, highest 3,600.0 MHz
// (10 figures over 0.5 s)".
std::string MovementText(const struct Movement& movement, const text::FormatSettings& settings);
// A relative uncertainty as "± 0.4 %": one decimal from 0.1 % up, two
// significant digits below ("± 0.012 %"), so it never reads "± 0 %"; an
// uncertainty that is not positive gives "".
std::string PlusMinus(double relative, const text::FormatSettings& settings);
// "3,421 MHz ± 0.4 %" (whole MHz), or "3,421 MHz" without an uncertainty.
std::string ClockText(double hz, double relative_uncertainty, const text::FormatSettings& settings);

}  // namespace tarvo::coreclock
