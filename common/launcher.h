// Starting an external program and waiting for it to end.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// Starts the program named by the first part of `command_line` with the rest
// as its arguments (split and looked up as os::StartProgramAndWait does; no
// shell is involved) and returns when it has ended. Its exit code is not
// examined. `show_window` is a Windows SW_ value (2 = minimised); the program
// finds it in the environment variable TARVO_SHOW_WINDOW.
//
// Raises tarvo::Exception("Error starting program " + command_line +
// ".Error Code " + the Windows error number in decimal) when the program cannot
// be started, e.g. "Error starting program ZedUvari.exe 5.5.Error Code 2".
void ExecuteAndWait(const std::string& command_line, std::uint16_t show_window);

}  // namespace tarvo
