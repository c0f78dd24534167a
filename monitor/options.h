// The monitor's command line: `--monitor [--period SECONDS] [--count N]
// [--format text|csv|json] [--openmetrics-file PATH]`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::monitor {

enum class LineFormat { Text, Csv, Json };

struct MonitorOptions {
  double period_seconds = 1.0;
  // How many samples to take; none: until SIGINT or SIGTERM.
  std::optional<std::uint64_t> count;
  LineFormat format = LineFormat::Text;
  // Where the metrics go after every sample; empty: nowhere.
  std::string openmetrics_file;
};

// The accepted range of --period, in seconds.
inline constexpr double kMinPeriodSeconds = 0.1;
inline constexpr double kMaxPeriodSeconds = 86'400.0;

// Either the options or a message that says what is wrong with the arguments.
struct ParsedOptions {
  std::optional<MonitorOptions> options;
  std::string error;
};

// True when the arguments (without the program name) ask for the monitor.
bool WantsMonitor(const std::vector<std::string>& arguments);

// Parses the arguments (without the program name). `--monitor` must be among
// them; each option takes its value as the next argument or after "=", at most
// once. Any other argument is an error.
ParsedOptions ParseMonitorOptions(const std::vector<std::string>& arguments);

// The usage lines of the monitor's options, for --help texts and error messages.
std::string_view MonitorUsage();

}  // namespace tarvo::monitor
