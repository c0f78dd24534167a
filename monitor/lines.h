// The lines the monitor writes to standard output, one per sample.
//
//   text   for people: local time, the counter rate and the core clock in MHz
//          with the locale's separators, then every CPU's latest figure:
//          2024-05-01 14:03:07.512+02:00  counter 2,095.9 MHz (invariant)  core clock
//          lowest 3,500.1 median 3,645.1 highest 3,790.0 MHz  cpu0 3,500.1 (± 0.1 %,
//          hardware counter, away 4.1 %, moved 3,410.2 to 3,590.0 (10-90 % of 60 in 60.0 s);
//          kernel 3,600.0)  cpu1 ...  cpu2 none (the chains disagree: ...)
//          "±" is the figure's own uncertainty; "moved" the 10th to 90th
//          percentile of the CPU's figures over the look-back.
//   csv    a header line, then one row per sample: UTC time, then figures in
//          the C notation and base units (Hz, seconds), six columns per CPU in
//          the order of the header, then two more per CPU (uncertainty, stall
//          share) after all of those, then eight more per CPU (the movement's
//          look-back, figures, lowest, 10th percentile, median, 90th
//          percentile and highest, and the deprecated wander uncertainty), so
//          the earlier columns keep their places.
//   json   one object per line, the same figures grouped like the one-off
//          measurement's JSON: {"time", "unix_time", "interval_seconds",
//          "counter": {"hz", "invariant"}, "core_clock": {"cpus_with_figure",
//          "lowest_hz", "median_hz", "highest_hz"}, "cpus": [{"cpu", "hz",
//          "uncertainty", "stall_share", "work_hz", "method", "agreement",
//          "contention", "outcome", "kernel_hz", "movement", "wander_uncertainty",
//          "check_sigmas", "spread", "probed_unix_time", "note"}]}; a figure that
//          does not exist is null.
//
// A CPU's figure is that of its latest probe: none when that probe gave none.
// Each function returns the line with its final "\n".
#pragma once

#include <string>
#include <vector>

#include "monitor/sample.h"
#include "platform/text/format.h"

namespace tarvo::monitor {

std::string TextLine(const MonitorSample& sample, const text::FormatSettings& settings);

// The CSV columns for the given CPUs; every row of the run follows them.
std::string CsvHeader(const std::vector<int>& cpus);
// A CPU of the header that the sample does not hold, or that has not been
// probed yet, gets empty cells; a CPU of the sample that the header does not
// name is left out.
std::string CsvLine(const MonitorSample& sample, const std::vector<int>& cpus);

std::string JsonLine(const MonitorSample& sample);

}  // namespace tarvo::monitor
