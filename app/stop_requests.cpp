#include "app/stop_requests.h"

#include "monitor/clock.h"

namespace tarvo::app {

namespace {

// No library call: this may run before the C and C++ libraries have started
// (and before a sanitizer has).
__attribute__((no_sanitize("address", "undefined"))) bool Equal(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

__attribute__((no_sanitize("address", "undefined"))) bool RunsTheMonitor(int argc, const char* const* argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr || argv[1][0] != '-' || argv[1][1] != '-')
    return false;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (Equal(argv[i], "--monitor")) return true;
  }
  return false;
}

__attribute__((no_sanitize("address", "undefined"))) void HoldStopRequestsForTheMonitor(
    int argc, const char* const* argv) {
  if (RunsTheMonitor(argc, argv)) monitor::HoldStopRequests();
}

}  // namespace tarvo::app
