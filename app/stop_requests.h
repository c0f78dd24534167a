// A stop request (SIGINT, SIGTERM; on Windows Ctrl+C and the console's other
// stop events) ends the monitor cleanly with status 0 whenever it arrives: from
// the program's first instruction on, not only once the monitor's clock exists.
#pragma once

namespace tarvo::app {

// True when the command line runs the monitor: the first argument is one of
// the program's own "--" options and "--monitor" is among them.
bool RunsTheMonitor(int argc, const char* const* argv);

// Holds stop requests back for the monitor's clock when the command line runs
// the monitor; does nothing otherwise. On Linux the program does this before
// any of its code runs (before the C++ library starts, through the
// executable's pre-initialisation step); calling it again in main does no harm,
// and on Windows main is where it happens.
void HoldStopRequestsForTheMonitor(int argc, const char* const* argv);

}  // namespace tarvo::app
