// A library that a test preloads (LD_PRELOAD) into a program: its initialiser
// sends the process the signal that TARVO_RAISE_ON_LOAD names (TERM or INT)
// before any initialiser of the C++ library or of the program runs, the
// earliest moment that any code but the program's pre-initialisation step can
// reach.
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void RaiseOnLoad() {
  const char* name = std::getenv("TARVO_RAISE_ON_LOAD");
  if (name == nullptr) return;
  if (std::strcmp(name, "TERM") == 0) std::raise(SIGTERM);
  if (std::strcmp(name, "INT") == 0) std::raise(SIGINT);
}

}  // namespace
