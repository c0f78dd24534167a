// `CPUSpeed --monitor ...` on the running machine.
#pragma once

#include <ostream>
#include <string>

#include "coreclock/probe.h"
#include "monitor/options.h"

namespace tarvo::monitor {

// Turns SIGINT and SIGTERM into stop requests (before anything else, so that
// every thread started later has them blocked too), checks that the metrics
// file's folder takes a file, starts the HTTP endpoint when one is asked for,
// reads the locale for the text lines, and runs the monitor with the
// core-clock probe until the count or a stop. Returns the
// exit status: 0 at the count or on a stop, 1 when the metrics file's folder
// takes no file at the start, the endpoint cannot listen, or a line cannot be
// written (the message, after "<program_name>: ", goes to `err`).
// `version` goes into the metrics file's build information.
int RunMonitorCommand(const MonitorOptions& options, const coreclock::CoreClockServices& services,
                      std::ostream& out, std::ostream& err, const std::string& program_name,
                      const std::string& version);

}  // namespace tarvo::monitor
