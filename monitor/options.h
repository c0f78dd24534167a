// The monitor's options: `--monitor [--period SECONDS] [--count N]
// [--format text|csv|json] [--metrics-file PATH]`, and `--openmetrics-file
// PATH`, the earlier name of --metrics-file (the file is in the Prometheus text
// format, not OpenMetrics). The program's option dispatch takes the option words
// from the command line; this checks their values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvo::monitor {

enum class LineFormat { Text, Csv, Json };

struct MonitorOptions {
  double period_seconds = 1.0;
  // How many samples to take; none: until SIGINT or SIGTERM.
  std::optional<std::uint64_t> count;
  LineFormat format = LineFormat::Text;
  // Where the metrics go after every sample; empty: nowhere.
  std::string metrics_file;
};

// The accepted range of --period, in seconds.
inline constexpr double kMinPeriodSeconds = 0.1;
inline constexpr double kMaxPeriodSeconds = 86'400.0;

// The values as given on the command line; none for an option that was not given.
struct MonitorArguments {
  std::optional<std::string> period;
  std::optional<std::string> count;
  std::optional<std::string> format;
  std::optional<std::string> metrics_file;
  std::optional<std::string> openmetrics_file;  // the earlier name of --metrics-file
};

// Either the options or a message that says what is wrong with a value.
struct ParsedOptions {
  std::optional<MonitorOptions> options;
  std::string error;
};

// Numbers in the C notation whatever the locale; the period from 0.1 to 86400
// seconds, the count a whole number from 1; the format text, csv or json; the
// path any text but the empty one, under one of its two names. The first wrong
// value gives the error.
ParsedOptions ParseMonitorOptions(const MonitorArguments& arguments);

// The usage line and the one-line summary, for --help.
inline constexpr const char* kMonitorUsage =
    "--monitor [--period SECONDS] [--count N] [--format text|csv|json] [--metrics-file PATH]";
inline constexpr const char* kMonitorSummary =
    "run without a window: every period (default 1 s, 0.1 to 86400) write one line with the counter rate and "
    "every CPU's core clock (text, csv or json), until N samples or SIGINT/SIGTERM; --metrics-file "
    "(formerly --openmetrics-file) replaces PATH after every sample with the figures in the Prometheus "
    "text format, for the node exporter's textfile collector";

}  // namespace tarvo::monitor
