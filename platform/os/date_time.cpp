#include "platform/os/date_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/os/hardware_source.h"

namespace tarvo::os {

namespace {

// Days from 1 January 1970 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const std::int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
  const std::int64_t ms_of_day =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(days) + static_cast<double>(ms_of_day) / kMillisecondsPerDay;
}

std::int64_t MillisecondsBetween(double a, double b) {
  const double span = std::fabs(a - b) * kMillisecondsPerDay;
  // Readings carry whole milliseconds, but a date-time real near today holds a
  // millisecond only to about 0.0006 ms, so a span of exactly 1500 ms may come
  // out as 1499.9999. A span that lies within a few units in the last place of
  // the readings of a whole number is that whole number; anything further away
  // (0.9 ms, say) is truncated as it stands.
  const double magnitude = std::max({std::fabs(a), std::fabs(b), 1.0});
  const double ulp_ms =
      (std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude) * kMillisecondsPerDay;
  const double tolerance = std::max(8.0 * ulp_ms, 1e-9);
  const double nearest = std::nearbyint(span);
  const double whole = std::fabs(span - nearest) <= tolerance ? nearest : std::trunc(span);
  return static_cast<std::int64_t>(whole);
}

}  // namespace tarvo::os
