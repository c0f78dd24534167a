// How the launcher starts a program on Linux: the Windows command line split
// into arguments, the program found as Windows would find a bare name, errno
// values turned into Windows error numbers, and the show-window value handed
// on in the environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/process.h"

namespace tarvo::os {

// Splits a command line into its arguments the way a Windows program's own
// command line is split (CommandLineToArgvW):
//   - The first argument, the program name, ends at the first blank or tab;
//     if it starts with a double quote it runs to the next double quote
//     instead (quotes removed, blanks kept). Backslashes in it are plain
//     characters. Text glued to its closing quote starts the next argument.
//   - Later arguments are separated by runs of blanks and tabs. Double quotes
//     switch quoting on and off and are removed; inside quotes blanks and tabs
//     belong to the argument. "" inside quotes gives one literal quote and
//     ends the quoting. A quoted empty text ("") is an empty argument.
//   - 2n backslashes before a double quote give n backslashes, and the quote
//     acts as above; 2n+1 backslashes before a double quote give n
//     backslashes and a literal quote. Backslashes before anything else are
//     plain characters.
// Blanks and tabs before the program name are skipped. An empty or blank
// command line gives no arguments at all.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// Where a program name points. A name holding a "/" is returned as it is
// (relative to the current folder unless it starts with "/"), whether or not
// anything is there: starting it reports what is wrong. A bare name is
// looked for, with exactly the name given (no extension is added), in the
// folder of the running program, then in the current folder, then in each
// folder of PATH; the first place where something of that name exists (and is
// not a folder) wins, whether or not it may be run. Empty when nothing is found.
std::string FindProgram(const std::string& name);

// The Windows error number for an errno value of process start-up:
//   ENOENT -> 2, ENOTDIR -> 3, EMFILE/ENFILE -> 4, EACCES/EPERM/EISDIR -> 5,
//   ENOMEM/EAGAIN -> 8, ETXTBSY -> 32, ENOEXEC/ELIBBAD/ELIBEXEC -> 193,
//   E2BIG/ENAMETOOLONG -> 206, ELOOP -> 3, EIO -> 1117; anything else -> 31.
std::uint32_t WindowsErrorFromErrno(int error_number);

// StartProgramAndWait (process.h) on Linux splits the command line, finds the
// program (FindProgram) and starts it directly (fork and execv, no shell) with
// the split arguments, the caller's environment and current folder, in a new
// process group of its own, with the signal mask cleared and no open descriptors inherited beyond standard
// input, output and error. Then waits for it to end, without a time limit;
// its exit status is not examined.
//
// The program runs at normal priority (the ordinary policy and the nice value
// this program started with), not at the calling thread's. Standard input is
// /dev/null when ours is a terminal, and SIGTTOU is ignored, so that the
// terminal does not stop it; a program that stops all the same is continued.
//
// `show_window` (a Windows SW_ value, which has no counterpart here) is passed
// to the program in the environment variable TARVO_SHOW_WINDOW as a decimal
// number, so that a tool written for this program can honour it; it has no
// other effect.
//
// Returns 0 when the program was started (and has ended), otherwise the Windows
// error number of the failure: 87 for a command line without a program name,
// 2 when the program is not found, and WindowsErrorFromErrno of the reason the
// start failed (e.g. 5 for a file that may not be run, 193 for a file that is
// not a program). Nothing is waited for and no descriptor is left open after a
// failure.

// The name of the environment variable that carries the show-window value.
inline constexpr const char* kShowWindowVariable = "TARVO_SHOW_WINDOW";

}  // namespace tarvo::os
