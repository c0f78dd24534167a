#include "platform/os/date_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/os/hardware_source.h"

namespace tarvo::os {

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
