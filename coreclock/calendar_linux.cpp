/*
 * Breaks times down with the C library's reentrant calls, reading the local offset from the
 * tm_gmtoff field they fill.
 */
#include <time.h>

#include "coreclock/calendar.h"

namespace tarvo::coreclock {

std::tm UtcFields(std::time_t seconds) {
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return fields;
}

std::tm LocalFields(std::time_t seconds, long& offset_seconds) {
  std::tm fields{};
  localtime_r(&seconds, &fields);
  offset_seconds = fields.tm_gmtoff;
  return fields;
}

}  // namespace tarvo::coreclock
