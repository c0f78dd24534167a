/*
 * Holds the Linux wording for the monitor's help: what a run writes and serves, and which exporter
 * reads its file.
 */
#include "monitor/options.h"

namespace tarvo::monitor {

// The pieces join into one string without line feeds, so each needs its blank at the end.
std::string MonitorSummary() {
  return "run without a window: every period (default 1 s, 0.1 to 86400) write one line with the counter rate "
         "and every CPU's core clock (text, csv or json), until N samples or SIGINT/SIGTERM; --metrics-file "
         "(formerly --openmetrics-file) replaces PATH after every sample with the figures in the Prometheus "
         "text format, for the node exporter's textfile collector; --listen serves the latest figures over "
         "HTTP at /metrics (ADDRESS:PORT, [IPv6]:PORT, or :PORT for every interface)";
}

std::string ExporterForHelp() { return "a Prometheus node exporter"; }

}  // namespace tarvo::monitor
