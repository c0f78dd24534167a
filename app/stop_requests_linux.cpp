// The executable's pre-initialisation step (glibc calls the functions of
// .preinit_array with the program's arguments before the initialisers of every
// library and of the program itself), so that SIGINT and SIGTERM are held for
// the monitor from the program's first instruction on. What remains open is the
// dynamic loader's work before that instruction.
#include "app/stop_requests.h"

namespace {

__attribute__((no_sanitize("address", "undefined"))) void HoldEarly(int argc, char** argv, char**) {
  tarvo::app::HoldStopRequestsForTheMonitor(argc, argv);
}

__attribute__((section(".preinit_array"), used)) void (*const hold_early)(int, char**, char**) = HoldEarly;

}  // namespace
