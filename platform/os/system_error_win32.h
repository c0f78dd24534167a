// The system's own text for a Windows error number.
#pragma once

#include <string>

namespace tarvo::os {

// What FormatMessage says for `error`, without the line break it ends with,
// e.g. "Access is denied."; "error N" when the system has no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace tarvo::os
