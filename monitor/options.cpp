/*
 * Checks the monitor's option values and turns them into MonitorOptions. ParseMonitorOptions goes
 * through the options in a fixed order and returns at the first wrong value with a message that
 * quotes or names it; an option that was not given keeps its default. The small parsers report
 * failure as an empty optional and leave the wording to it.
 */
#include "monitor/options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace tarvo::monitor {

namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The whole text as a number, in the C notation whatever the locale.
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // The stop test refuses trailing text such as "1s"; the finite test is needed because from_chars
  // also reads "inf" and "nan".
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  // A minus sign, an empty text or a value beyond 64 bits is an error from from_chars, and "5x"
  // stops before the end.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
  // The last colon is the one before the port, as an IPv6 address has colons of its own:
  // "[::1]:9100" splits into "[::1]" and "9100".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  ListenAddress address;
  std::string host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr bytes{};
    if (inet_pton(AF_INET6, host.c_str(), &bytes) != 1) return std::nullopt;
    address.ipv6 = true;
  } else if (!host.empty()) {
    in_addr bytes{};
    if (inet_pton(AF_INET, host.c_str(), &bytes) != 1) return std::nullopt;
  }
  const std::optional<std::uint64_t> number = ParseCount(port);
  // The range is checked before the cast to 16 bits, which would turn 65536 into 0.
  if (!number || *number == 0 || *number > 65535) return std::nullopt;
  address.host = host;
  address.port = static_cast<std::uint16_t>(*number);
  return address;
}

ParsedOptions ParseMonitorOptions(const MonitorArguments& arguments) {
  MonitorOptions options;
  const auto failure = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };

  if (arguments.period) {
    const std::optional<double> seconds = ParseSeconds(*arguments.period);
    // Both ends of the range are accepted.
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
  // Refused even when both give the same path.
  if (arguments.metrics_file && arguments.openmetrics_file) {
    return failure(
        "--metrics-file and --openmetrics-file are one option (the second is its earlier name): "
        "give it once");
  }
  // Remembers which name was used, so that the message names the option the user typed.
  const bool old_name = arguments.openmetrics_file.has_value();
  // When neither option was given, this refers to the empty metrics_file and the block is skipped.
  if (const std::optional<std::string>& path =
          old_name ? arguments.openmetrics_file : arguments.metrics_file) {
    if (path->empty()) {
      return failure(std::string(old_name ? "--openmetrics-file" : "--metrics-file") +
                     " takes the path of a file, not an empty text");
    }
    options.metrics_file = *path;
  }
  if (arguments.listen) {
    // An address that does not parse leaves listen empty, which would mean "no endpoint"; the test
    // below makes it an error instead.
    options.listen = ParseListenAddress(*arguments.listen);
    if (!options.listen) {
      return failure("--listen takes ADDRESS:PORT (a numeric address, [IPv6]:PORT, or :PORT for every "
                     "interface; the port from 1 to 65535), not " +
                     Quoted(*arguments.listen));
    }
  }
  return ParsedOptions{options, {}};
}

}  // namespace tarvo::monitor
