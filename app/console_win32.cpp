#include "app/console.h"

#include <windows.h>

#include <cstdio>

#include "platform/text/format.h"

namespace tarvo::app {

namespace {

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseCallersConsole() {
  const bool has_output = Usable(::GetStdHandle(STD_OUTPUT_HANDLE));
  const bool has_error = Usable(::GetStdHandle(STD_ERROR_HANDLE));
  if (has_output && has_error) return;                  // redirected, or a console of its own
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from the desktop
  // The C streams, and with them the C++ ones (synchronised with them).
  if (!has_output) std::freopen("CONOUT$", "w", stdout);
  if (!has_error) std::freopen("CONOUT$", "w", stderr);
}

bool IsSystemHelpRequest(const std::string& argument) { return argument == "/?"; }

void UseConsoleText() { text::UseAsciiPlusMinus(); }

}  // namespace tarvo::app
