// std::from_chars reads long double with its full precision here.
#include <charconv>
#include <system_error>

#include "platform/text/plain_real.h"

namespace tarvo::text {

bool ParsePlainReal(std::string_view plain, long double& value) {
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  return result.ec == std::errc() && result.ptr == plain.data() + plain.size();
}

}  // namespace tarvo::text
