// The calendar fields of a time in UTC and in the local time zone, as the
// system breaks it down.
#pragma once

#include <ctime>

namespace tarvo::coreclock {

std::tm UtcFields(std::time_t seconds);
// The local fields, and the local time zone's offset from UTC at that time
// (daylight saving included), in seconds east of UTC.
std::tm LocalFields(std::time_t seconds, long& offset_seconds);

}  // namespace tarvo::coreclock
