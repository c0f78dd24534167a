// Where the program's own text goes (the "--" options' output, and the
// messages of a run that has no display).
#pragma once

namespace tarvo::app {

// On Windows the program is a window program: started from the desktop it has
// no console and no standard output. Started from a command prompt, its text
// goes to that prompt's console, unless it was redirected. Elsewhere the
// program always has its standard streams, and this does nothing.
void UseCallersConsole();

}  // namespace tarvo::app
