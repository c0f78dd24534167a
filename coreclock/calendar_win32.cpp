// The C library of Windows has no offset in its calendar fields: the local
// fields read as UTC, less the time itself, give it.
#include <time.h>

#include "coreclock/calendar.h"

namespace tarvo::coreclock {

std::tm UtcFields(std::time_t seconds) {
  std::tm fields{};
  gmtime_s(&fields, &seconds);
  return fields;
}

std::tm LocalFields(std::time_t seconds, long& offset_seconds) {
  std::tm fields{};
  localtime_s(&fields, &seconds);
  std::tm as_utc = fields;
  offset_seconds = static_cast<long>(_mkgmtime(&as_utc) - seconds);
  return fields;
}

}  // namespace tarvo::coreclock
