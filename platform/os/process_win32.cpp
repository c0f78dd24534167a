// Process start-up on Windows: CreateProcessA, WaitForSingleObject.
//
// The start-up information carries only its size, STARTF_USESHOWWINDOW and the
// show-window value: no desktop, title, position, size, fill attribute or
// standard handles. The system finds the program from the first token of the
// command line by its own search order and splits the arguments in the
// program's start-up code, so the command line goes through unchanged.
#include "platform/os/process.h"

#include <windows.h>

#include <vector>

namespace tarvo::os {

std::uint32_t StartProgramAndWait(const std::string& command_line, std::uint16_t show_window) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show_window;
  PROCESS_INFORMATION process{};

  // CreateProcessA may write into the command line: it gets a copy.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  constexpr DWORD kFlags = CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS;
  if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, kFlags, nullptr, nullptr, &startup,
                       &process) == FALSE) {
    return static_cast<std::uint32_t>(::GetLastError());
  }
  // The thread handle is not needed: released at once.
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hProcess);
  return 0;
}

}  // namespace tarvo::os
