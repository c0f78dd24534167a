// Numbers and times in the notations the monitor writes: the C notation for
// machines (CSV, JSON, metrics), RFC 3339 timestamps.
#pragma once

#include <string>

namespace tarvo::monitor {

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

}  // namespace tarvo::monitor
