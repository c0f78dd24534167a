// Where the program's own text goes (the "--" options' output, and the
// messages of a run that has no display).
#pragma once

#include <string>

namespace tarvo::app {

// On Windows the program is a window program: started from the desktop it has
// no console and no standard output. Started from a command prompt, its text
// goes to that prompt's console, unless it was redirected. Elsewhere the
// program always has its standard streams, and this does nothing.
void UseCallersConsole();

// The system's own way of asking a console program for help: "/?" on
// Windows, none elsewhere.
bool IsSystemHelpRequest(const std::string& argument);

// The "--" options' text as this system's consoles and redirections read it.
// On Windows the program's narrow text is in the ANSI code page, which neither
// the console (its OEM code page) nor a UTF-8 reader of redirected output reads
// right for "±": the sign is written as "+/-" there, which every code page
// reads alike. Elsewhere the text is UTF-8 and stays as it is.
void UseConsoleText();

}  // namespace tarvo::app
