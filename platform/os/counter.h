// The time-stamp counter, read in one place: plainly (one instruction, for
// the stopwatch and the samplers, whose intervals are far longer than the
// instructions around the reading), or in order (fenced, for the core clock's
// short windows, where the instructions before and after must not move across
// the reading).
#pragma once

#include <x86intrin.h>

#include <cstdint>

namespace tarvo::os {

// One RDTSC, nothing else: no serialising instruction, no test for support.
inline std::uint64_t ReadCounter() { return __rdtsc(); }

// lfence; rdtsc; lfence.
inline std::uint64_t ReadCounterInOrder() {
  _mm_lfence();
  const std::uint64_t ticks = __rdtsc();
  _mm_lfence();
  return ticks;
}

}  // namespace tarvo::os
