/*
 * Answers HTTP requests from text held in memory: libmicrohttpd runs the request handler on its
 * own thread, while the sampling side hands in new text through Publish. The two share the State
 * block, whose mutex guards the pointer to the current figures; the landing page is written before
 * the daemon starts and only read afterwards, so it needs no lock. The constructor fills State,
 * then starts the daemon with a pointer to it, and throws when the start fails. The destructor
 * stops the daemon while State still exists.
 */
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include "monitor/endpoint.h"
#include "platform/text/exception.h"

namespace tarvo::monitor {

struct MetricsEndpoint::State {
  std::mutex mutex;
  // The string behind the pointer is never changed, so a reader holds the mutex only to copy the
  // pointer, and text being answered outlives a later Publish.
  std::shared_ptr<const std::string> figures;  // null until the first sample
  std::string landing_page;
  MHD_Daemon* daemon = nullptr;
};

namespace {

// The body is copied into the response, so a caller may pass text that ends with its own scope.
// Returning MHD_NO makes libmicrohttpd close the connection.
MHD_Result Answer(MHD_Connection* connection, unsigned status, std::string_view body,
                  const char* content_type, const char* allow = nullptr) {
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, content_type);
  if (allow != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Queueing takes a reference of its own; this drops ours, whether or not the queueing worked.
  MHD_destroy_response(response);
  return queued;
}

MHD_Result OnRequest(void* context, MHD_Connection* connection, const char* url, const char* method,
                     const char* /*version*/, const char* /*upload_data*/, std::size_t* /*upload_size*/,
                     void** /*connection_state*/) {
  auto& state = *static_cast<MetricsEndpoint::State*>(context);
  constexpr const char* kText = "text/plain; charset=utf-8";
  const std::string_view verb(method);
  // HEAD takes the same path as GET: libmicrohttpd sends the headers and leaves out the body.
  if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
    return Answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n", kText, "GET, HEAD");
  }
  const std::string_view path(url);
  if (path == "/metrics") {
    std::shared_ptr<const std::string> figures;
    {
      const std::lock_guard lock(state.mutex);
      figures = state.figures;
    }
    if (!figures) return Answer(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "no sample yet\n", kText);
    return Answer(connection, MHD_HTTP_OK, *figures, kMetricsContentType);
  }
  if (path == "/") return Answer(connection, MHD_HTTP_OK, state.landing_page, "text/html; charset=utf-8");
  return Answer(connection, MHD_HTTP_NOT_FOUND, "not found: the figures are at /metrics\n", kText);
}

}  // namespace

std::string ListenAddressText(const ListenAddress& address) {
  const std::string host = address.ipv6 ? "[" + address.host + "]" : address.host;
  return host + ":" + std::to_string(address.port);
}

MetricsEndpoint::MetricsEndpoint(const ListenAddress& address, const std::string& version)
    : state_(std::make_unique<State>()) {
  state_->landing_page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>TARVO CPU Speed monitor</title></head>\n"
      "<body><h1>TARVO CPU Speed monitor</h1>\n<p>Version " +
      version +
      ". The counter rate and every CPU's core clock, in the Prometheus text format: "
      "<a href=\"/metrics\">/metrics</a>.</p></body></html>\n";

  // Every interface is the IPv6 wildcard with IPv4 beside it (dual stack).
  sockaddr_storage storage{};
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD;
  // An empty host comes here even when ipv6 is false: ":9101" keeps the wildcard address and gets
  // the dual-stack flag, "[::1]:9101" gets its own address and the IPv6 flag.
  if (address.ipv6 || address.host.empty()) {
    auto& six = reinterpret_cast<sockaddr_in6&>(storage);
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(address.port);
    six.sin6_addr = in6addr_any;
    if (!address.host.empty()) inet_pton(AF_INET6, address.host.c_str(), &six.sin6_addr);
    flags |= address.host.empty() ? MHD_USE_DUAL_STACK : MHD_USE_IPv6;
  } else {
    auto& four = reinterpret_cast<sockaddr_in&>(storage);
    four.sin_family = AF_INET;
    four.sin_port = htons(address.port);
    inet_pton(AF_INET, address.host.c_str(), &four.sin_addr);
  }
  // Cleared so that a value found after a failed start does not come from some earlier call.
  errno = 0;
  state_->daemon = MHD_start_daemon(
      flags, address.port, nullptr, nullptr, &OnRequest, state_.get(), MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&storage), MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kRequestMemoryBytes, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
  if (state_->daemon == nullptr) {
    // Saved before the message is built, since building strings may change errno.
    const int reason = errno;
    throw Exception("cannot listen at " + ListenAddressText(address) +
                    (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()));
  }
}

MetricsEndpoint::~MetricsEndpoint() {
  // Stopping waits for the daemon's thread, so no handler can still be using State when it is
  // freed.
  if (state_ && state_->daemon != nullptr) MHD_stop_daemon(state_->daemon);
}

void MetricsEndpoint::Publish(const std::string& figures) {
  // Copied before the lock is taken, so a request never waits for the copying.
  auto copy = std::make_shared<const std::string>(figures);
  const std::lock_guard lock(state_->mutex);
  state_->figures = std::move(copy);
}

}  // namespace tarvo::monitor
