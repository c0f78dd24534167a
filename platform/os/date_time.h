// The platform's date-time real and the wall-clock span that calibration uses.
//
// A date-time real is the number of days since 30 December 1899 plus the
// fraction of the day (0.5 is noon), as the class library that the program was
// first written against keeps dates. The wall clock has millisecond resolution.
#pragma once

#include <cstdint>

namespace tarvo::os {

// The date-time real of a calendar date and time of day (proleptic Gregorian
// calendar, no time zone). `millisecond` is 0..999.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);

// One day in milliseconds.
inline constexpr double kMillisecondsPerDay = 86'400'000.0;

}  // namespace tarvo::os
