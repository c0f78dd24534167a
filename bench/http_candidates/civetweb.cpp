// civetweb with the same limits where it has them: a cap of 512 connections
// is 512 worker threads (one per connection), a 10 s request timeout.
#include <civetweb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "body.h"

namespace {
// Answers /metrics with one fixed text and every other path with a 404, handling requests on
// civetweb's worker threads while main waits for a signal. The text is built before main runs and
// never changed, so the threads read it without a lock.
const std::string kBody = CandidateBody();

int OnRequest(mg_connection* connection, void*) {
  const mg_request_info* request = mg_get_request_info(connection);
  const bool metrics = std::strcmp(request->local_uri, "/metrics") == 0;
  // Either branch yields a temporary string, which this reference keeps alive until the function
  // returns, after the write.
  const std::string& text = metrics ? kBody : std::string("not found\n");
  // The exact length lets a client find the body's end on a connection kept open.
  mg_printf(connection,
            "HTTP/1.1 %d %s\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: %zu\r\n\r\n",
            metrics ? 200 : 404, metrics ? "OK" : "Not Found", text.size());
  mg_write(connection, text.data(), text.size());
  // A nonzero return tells civetweb that the request has been answered; 0 would let it go on to
  // its own handling.
  return metrics ? 200 : 404;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string port = std::string("127.0.0.1:") + argv[1];
  const char* options[] = {"listening_ports", port.c_str(), "num_threads", "512", "request_timeout_ms", "10000",
                           "enable_keep_alive", "yes", "keep_alive_timeout_ms", "10000", nullptr};
  mg_callbacks callbacks{};
  mg_init_library(0);
  mg_context* context = mg_start(&callbacks, nullptr, options);
  if (context == nullptr) return 1;
  mg_set_request_handler(context, "/", OnRequest, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  int signal = 0;
  sigwait(&stop, &signal);
  mg_stop(context);
  return 0;
}
