// MinGW's std::from_chars reads a long double through a double, losing its
// extra precision ("0.1" would not be the long double nearest to 0.1), so the
// C library's strtold reads it, with the decimal point of the C library's
// locale in place of the point.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/text/plain_real.h"

namespace tarvo::text {

bool ParsePlainReal(std::string_view plain, long double& value) {
  std::string local(plain);
  const std::lconv* conventions = std::localeconv();
  const char point = conventions != nullptr && conventions->decimal_point != nullptr &&
                             conventions->decimal_point[0] != '\0' && conventions->decimal_point[1] == '\0'
                         ? conventions->decimal_point[0]
                         : '.';
  for (char& c : local) {
    if (c == '.') c = point;
  }
  errno = 0;
  char* end = nullptr;
  const long double read = std::strtold(local.c_str(), &end);
  if (local.empty() || end != local.c_str() + local.size() || errno == ERANGE) return false;
  value = read;
  return true;
}

}  // namespace tarvo::text
