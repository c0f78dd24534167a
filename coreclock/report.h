// A one-off measurement as text for people and as one JSON object for programs.
#pragma once

#include <string>

#include "coreclock/core_clock.h"

namespace tarvo::coreclock {

// Several lines, each ending with "\n".
std::string FormatMeasurementText(const MachineMeasurement& measurement);

// One JSON object on one line, ending with "\n". Frequencies in whole Hz, spreads
// and ratios as plain fractions, absent figures as null. README.md lists the
// fields.
std::string FormatMeasurementJson(const MachineMeasurement& measurement, const std::string& program_version);

// A number as JSON writes it, independent of the locale: a whole number in
// plain digits, any other the shortest text that reads back as the same double.
// Not-a-number and infinities become null.
std::string JsonNumber(double value);
// A frequency in whole Hz.
std::string JsonHz(double hz);
// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace tarvo::coreclock
