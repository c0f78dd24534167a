// The loads themselves: loops that keep one core's execution units busy, each
// written in assembly so that the compiler neither drops nor widens them, and
// so that the rest of the program stays baseline x86-64 (only these loops use
// the wide registers, and only where load_kinds.h says they may).
#pragma once

#include <cstdint>

#include "loadtest/load_kinds.h"

namespace tarvo::loadtest {

// Runs `turns` turns of the kind's loop on the calling thread; a turn is a
// few dozen nanoseconds: eight independent multiply-adds, 64-bit integers for
// the scalar kind, 4 or 8 doubles a register for the vector kinds. The result
// only exists so that nothing looks unused.
std::uint64_t RunLoad(LoadKind kind, std::uint64_t turns);

}  // namespace tarvo::loadtest
