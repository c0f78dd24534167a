// Starting another program and waiting for it, with the command-line and
// error-number conventions of Windows.
//
// Nothing here goes through a shell: the program is started directly, so
// shell syntax in an argument (";", "$(...)", "|", quotes of the shell)
// arrives as plain text.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::os {

// The Windows error numbers that process start-up reports.
inline constexpr std::uint32_t kErrorFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kErrorPathNotFound = 3;          // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;      // ERROR_TOO_MANY_OPEN_FILES
inline constexpr std::uint32_t kErrorAccessDenied = 5;          // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
inline constexpr std::uint32_t kErrorGenFailure = 31;           // ERROR_GEN_FAILURE
inline constexpr std::uint32_t kErrorSharingViolation = 32;     // ERROR_SHARING_VIOLATION
inline constexpr std::uint32_t kErrorInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kErrorBadExeFormat = 193;        // ERROR_BAD_EXE_FORMAT
inline constexpr std::uint32_t kErrorFilenameExcedRange = 206;  // ERROR_FILENAME_EXCED_RANGE
inline constexpr std::uint32_t kErrorIoDevice = 1117;           // ERROR_IO_DEVICE

// Starts the program of a Windows command line (the program name first, then
// its arguments) and waits for it to end, without a time limit; its exit
// status is not examined. The program gets the command line's arguments, the
// caller's environment and current folder, a process group of its own, normal
// priority and no handles of the caller beyond the standard ones; `show_window`
// (a Windows SW_ value) is meant for its first window.
//
// Returns 0 when the program was started (and has ended), otherwise the Windows
// error number of the failure (kErrorFileNotFound when there is no such
// program, ...). Nothing is waited for and nothing is left open after a failure.
//
// On Windows this is CreateProcessA with the system's own search for the
// program and GetLastError; on Linux see process_linux.h.
std::uint32_t StartProgramAndWait(const std::string& command_line, std::uint16_t show_window);

}  // namespace tarvo::os
