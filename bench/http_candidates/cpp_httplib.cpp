// cpp-httplib with the same limits where it has them: its thread pool (one
// thread per connection it serves, more connections wait in its queue; 512
// threads), 10 s read and keep-alive timeouts.
#include <httplib.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "body.h"

int main(int argc, char** argv) {
  const std::string body = CandidateBody();
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(512); };
  server.set_read_timeout(10, 0);
  server.set_keep_alive_timeout(10);
  server.Get("/metrics", [&body](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "text/plain; version=0.0.4; charset=utf-8");
  });
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  std::thread listener([&server, argv] { server.listen("127.0.0.1", std::atoi(argv[1])); });
  int signal = 0;
  sigwait(&stop, &signal);
  server.stop();
  listener.join();
  return 0;
}
