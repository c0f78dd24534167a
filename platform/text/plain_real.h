// Reading a number in the C notation, whatever the C library's locale.
#pragma once

#include <string_view>

namespace tarvo::text {

// `plain` is "[-]digits[.digits][e[-]digits]" with at least one digit before
// the exponent. Sets `value` to the nearest long double and returns true;
// false when the number lies beyond the range of long double (too large, or
// so small that it would lose precision) or `plain` is not of that form.
bool ParsePlainReal(std::string_view plain, long double& value);

}  // namespace tarvo::text
