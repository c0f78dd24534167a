#include "monitor/options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace tarvo::monitor {

namespace {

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

}  // namespace

ParsedOptions ParseMonitorOptions(const MonitorArguments& arguments) {
  MonitorOptions options;
  const auto failure = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };

  if (arguments.period) {
    const std::optional<double> seconds = ParseSeconds(*arguments.period);
    if (!seconds || *seconds < kMinPeriodSeconds || *seconds > kMaxPeriodSeconds) {
      return failure("--period takes a number of seconds from 0.1 to 86400, not " +
                     Quoted(*arguments.period));
    }
    options.period_seconds = *seconds;
  }
  if (arguments.count) {
    const std::optional<std::uint64_t> count = ParseCount(*arguments.count);
    if (!count || *count == 0) {
      return failure("--count takes a whole number of samples from 1 up, not " + Quoted(*arguments.count));
    }
    options.count = count;
  }
  if (arguments.format) {
    const std::string& format = *arguments.format;
    if (format == "text") {
      options.format = LineFormat::Text;
    } else if (format == "csv") {
      options.format = LineFormat::Csv;
    } else if (format == "json") {
      options.format = LineFormat::Json;
    } else {
      return failure("--format takes text, csv or json, not " + Quoted(format));
    }
  }
  if (arguments.metrics_file && arguments.openmetrics_file) {
    return failure(
        "--metrics-file and --openmetrics-file are one option (the second is its earlier name): "
        "give it once");
  }
  const bool old_name = arguments.openmetrics_file.has_value();
  if (const std::optional<std::string>& path =
          old_name ? arguments.openmetrics_file : arguments.metrics_file) {
    if (path->empty()) {
      return failure(std::string(old_name ? "--openmetrics-file" : "--metrics-file") +
                     " takes the path of a file, not an empty text");
    }
    options.metrics_file = *path;
  }
  return ParsedOptions{options, {}};
}

}  // namespace tarvo::monitor
