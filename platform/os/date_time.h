// The platform's date-time real and the wall-clock span that calibration uses.
//
// A date-time real is the number of days since 30 December 1899 plus the
// fraction of the day (0.5 is noon), as the class library that the program was
// first written against keeps dates. The wall clock has millisecond resolution.
#pragma once

#include <cstdint>

#include "platform/text/format.h"

namespace tarvo::os {

// The date-time real of a calendar date and time of day: the text services'
// encoder, which the date and time texts decode again.
using text::EncodeDateTime;

// One day in milliseconds.
inline constexpr double kMillisecondsPerDay = 86'400'000.0;

}  // namespace tarvo::os
