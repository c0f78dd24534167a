#include "monitor/endpoint.h"
#include "platform/text/exception.h"

namespace tarvo::monitor {

// libmicrohttpd has no MinGW-w64 build among the system's packages, so the
// Windows build has no endpoint yet: --listen says so and the run does not
// start.
struct MetricsEndpoint::State {};

std::string ListenAddressText(const ListenAddress& address) {
  const std::string host = address.ipv6 ? "[" + address.host + "]" : address.host;
  return host + ":" + std::to_string(address.port);
}

MetricsEndpoint::MetricsEndpoint(const ListenAddress& address, const std::string& /*version*/) {
  throw Exception("cannot listen at " + ListenAddressText(address) +
                  ": this Windows build has no HTTP endpoint; use --metrics-file for the Windows "
                  "exporter's textfile collector");
}

MetricsEndpoint::~MetricsEndpoint() = default;

void MetricsEndpoint::Publish(const std::string& /*figures*/) {}

}  // namespace tarvo::monitor
