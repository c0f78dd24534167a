#include "monitor/options.h"

namespace tarvo::monitor {

// The Windows exporter's textfile collector reads its folder under the
// program's own ("textfile_inputs") unless told otherwise.
std::string MonitorSummary() {
  return "run without a window: every period (default 1 s, 0.1 to 86400) write one line with the counter rate "
         "and every CPU's core clock (text, csv or json), until N samples or Ctrl+C; --metrics-file "
         "(formerly --openmetrics-file) replaces PATH after every sample with the figures in the Prometheus "
         "text format, for the Windows exporter's textfile collector (by default it reads "
         "C:\\Program Files\\windows_exporter\\textfile_inputs; the name must end in .prom); --listen "
         "is not available in this build";
}

std::string ExporterForHelp() { return "the Prometheus Windows exporter"; }

}  // namespace tarvo::monitor
