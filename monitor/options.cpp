#include "monitor/options.h"

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

namespace tarvo::monitor {

namespace {

constexpr std::string_view kMonitor = "--monitor";
constexpr std::string_view kPeriod = "--period";
constexpr std::string_view kCount = "--count";
constexpr std::string_view kFormat = "--format";
constexpr std::string_view kOpenMetricsFile = "--openmetrics-file";

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The whole text as a number, in the C notation whatever the locale.
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Applies one option's value; an empty result means it was accepted.
std::string Apply(std::string_view name, std::string_view value, MonitorOptions& options) {
  if (name == kPeriod) {
    const std::optional<double> seconds = ParseSeconds(value);
    if (!seconds || *seconds < kMinPeriodSeconds || *seconds > kMaxPeriodSeconds) {
      return "--period takes a number of seconds from 0.1 to 86400, not " + Quoted(value);
    }
    options.period_seconds = *seconds;
  } else if (name == kCount) {
    const std::optional<std::uint64_t> count = ParseCount(value);
    if (!count || *count == 0)
      return "--count takes a whole number of samples from 1 up, not " + Quoted(value);
    options.count = count;
  } else if (name == kFormat) {
    if (value == "text") {
      options.format = LineFormat::Text;
    } else if (value == "csv") {
      options.format = LineFormat::Csv;
    } else if (value == "json") {
      options.format = LineFormat::Json;
    } else {
      return "--format takes text, csv or json, not " + Quoted(value);
    }
  } else {
    if (value.empty()) return "--openmetrics-file takes the path of a file, not an empty text";
    options.openmetrics_file = std::string(value);
  }
  return {};
}

bool TakesValue(std::string_view name) {
  return name == kPeriod || name == kCount || name == kFormat || name == kOpenMetricsFile;
}

}  // namespace

bool WantsMonitor(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == kMonitor) return true;
  }
  return false;
}

ParsedOptions ParseMonitorOptions(const std::vector<std::string>& arguments) {
  MonitorOptions options;
  std::set<std::string, std::less<>> seen;
  const auto failure = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }

    if (name == kMonitor && !value) {
      if (!seen.insert(std::string(name)).second) return failure("--monitor is given twice");
      continue;
    }
    if (!TakesValue(name)) {
      return failure("unknown argument " + Quoted(argument) + " for --monitor");
    }
    if (!seen.insert(std::string(name)).second) return failure(std::string(name) + " is given twice");
    if (!value) {
      if (i + 1 >= arguments.size()) return failure(std::string(name) + " needs a value");
      value = arguments[++i];
    }
    if (std::string message = Apply(name, *value, options); !message.empty())
      return failure(std::move(message));
  }

  if (!seen.contains(kMonitor))
    return failure("--period, --count, --format and --openmetrics-file need --monitor");
  return ParsedOptions{options, {}};
}

std::string_view MonitorUsage() {
  return "  --monitor                  take a sample every period and write one line per sample to\n"
         "                             standard output, until the count is reached or SIGINT/SIGTERM\n"
         "  --period SECONDS           the time between samples, 0.1 to 86400 (default 1)\n"
         "  --count N                  stop after N samples (default: run until stopped)\n"
         "  --format text|csv|json     the lines: for people, CSV with a header line, or one JSON\n"
         "                             object per line (default text)\n"
         "  --openmetrics-file PATH    after every sample, replace PATH atomically with the figures\n"
         "                             in the Prometheus text format (for the node exporter)\n";
}

}  // namespace tarvo::monitor
