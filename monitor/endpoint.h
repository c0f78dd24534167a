// The monitor's HTTP endpoint (--listen): the latest figures at /metrics in the
// Prometheus text format, a short page at / that points there, and 404 for
// every other path; GET and HEAD only (405 otherwise).
//
// A scrape is answered from memory (the text the monitor last published),
// never by waiting for a probe; before the first sample /metrics answers 503.
// The server is libmicrohttpd's, on a thread of its own with epoll, under these
// limits, so that abuse costs bounded memory and never stops the sampling:
//   kMaxConnections      connections at once; more are accepted and closed
//   kIdleTimeoutSeconds  a client silent this long is dropped (slow senders)
//   kRequestMemoryBytes  the most a connection may hold of its request (the
//                        request line and headers): a longer one gets 431/414
// Malformed requests get libmicrohttpd's 400.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "monitor/options.h"

namespace tarvo::monitor {

inline constexpr unsigned kMaxConnections = 512;
inline constexpr unsigned kIdleTimeoutSeconds = 10;
inline constexpr std::size_t kRequestMemoryBytes = 32 * 1024;

// The media type of /metrics: the Prometheus text format, version 0.0.4.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

class MetricsEndpoint {
 public:
  // Listens at `address` at once; raises Exception, naming the address and
  // the reason, when it cannot (the port taken, an address not of this
  // machine, or a build without the endpoint).
  MetricsEndpoint(const ListenAddress& address, const std::string& version);
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // The figures the next scrapes get; callable from any thread.
  void Publish(const std::string& figures);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// "127.0.0.1:9101", "[::1]:9101", ":9101": the address as a user writes it.
std::string ListenAddressText(const ListenAddress& address);

}  // namespace tarvo::monitor
