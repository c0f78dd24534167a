// The monitor's options: `--monitor [--period SECONDS] [--count N]
// [--format text|csv|json] [--metrics-file PATH] [--listen ADDRESS:PORT]`, and `--openmetrics-file
// PATH`, the earlier name of --metrics-file (the file is in the Prometheus text
// format, not OpenMetrics). The program's option dispatch takes the option words
// from the command line; this checks their values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvo::monitor {

enum class LineFormat { Text, Csv, Json };

// The address of --listen: "HOST:PORT" with a numeric IPv4 address,
// "[HOST]:PORT" with a numeric IPv6 one, or ":PORT" for every interface (IPv6
// and IPv4 alike). No names are looked up: the address is the user's choice
// and says so.
struct ListenAddress {
  std::string host;  // empty: every interface; an IPv6 address without its brackets
  std::uint16_t port = 0;
  bool ipv6 = false;
};

// The address as written, or nothing when it is not one of the three forms,
// the host not a numeric address or the port not a number from 1 to 65535.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

struct MonitorOptions {
  double period_seconds = 1.0;
  // How many samples to take; none: until SIGINT or SIGTERM.
  std::optional<std::uint64_t> count;
  LineFormat format = LineFormat::Text;
  // Where the metrics go after every sample; empty: nowhere.
  std::string metrics_file;
  // Where the HTTP endpoint listens; none: no endpoint.
  std::optional<ListenAddress> listen;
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
  std::optional<std::string> listen;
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
    "--monitor [--period SECONDS] [--count N] [--format text|csv|json] [--metrics-file PATH] [--listen ADDRESS:PORT]";
// The one-line summary of --monitor for --help, in this system's terms: how a
// run is stopped (SIGINT/SIGTERM, or Ctrl+C on Windows) and which exporter's
// textfile collector reads the file (help_text_linux.cpp, help_text_win32.cpp).
std::string MonitorSummary();
// The exporter the monitor's file is for, as the headless program's help names it.
std::string ExporterForHelp();

}  // namespace tarvo::monitor
