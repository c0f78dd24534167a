// libmicrohttpd, configured as the monitor's endpoint is (monitor/endpoint_linux.cpp).
#include <microhttpd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "body.h"

namespace {
// Serves the same fixed text at /metrics and a 404 elsewhere, from libmicrohttpd's own epoll
// thread, while main only starts the daemon, waits for a signal and stops it.
const std::string kBody = CandidateBody();

MHD_Result OnRequest(void*, MHD_Connection* connection, const char* url, const char*, const char*, const char*,
                     size_t*, void**) {
  const bool metrics = std::strcmp(url, "/metrics") == 0;
  const std::string& text = metrics ? kBody : std::string("not found\n");
  // The library may send the body after this function returns, when text is gone, so it must take
  // its own copy.
  MHD_Response* response =
      MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(response, "Content-Type", "text/plain; version=0.0.4; charset=utf-8");
  const MHD_Result queued = MHD_queue_response(connection, metrics ? 200 : 404, response);
  // Drops only this function's reference; a queued response holds its own until it is sent.
  MHD_destroy_response(response);
  return queued;
}
}  // namespace

int main(int argc, char** argv) {
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  // The options are variadic, so each value needs exactly the type the library reads, hence 512u
  // and size_t, and MHD_OPTION_END must close the list.
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD, port, nullptr, nullptr, &OnRequest, nullptr, MHD_OPTION_CONNECTION_LIMIT,
      512u, MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t{32 * 1024},
      MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
  if (daemon == nullptr) return 1;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  int signal = 0;
  sigwait(&stop, &signal);
  MHD_stop_daemon(daemon);
  return 0;
}
