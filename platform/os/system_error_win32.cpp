/*
 * Turns a Windows error number into the system's message without its trailing line break and
 * blanks, or into text such as "error 5" when the system gives none.
 */
#include "platform/os/system_error_win32.h"

#include <windows.h>

namespace tarvo::os {

std::string SystemErrorText(unsigned long error) {
  char buffer[512] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, buffer, static_cast<DWORD>(sizeof buffer), nullptr);
  std::string text(buffer, length);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace tarvo::os
