// The cycle counter, the busy-work routine and the process-priority routine.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os/counter.h"
#include "platform/os/hardware_source.h"

namespace tarvo {

// One RDTSC, nothing else: no serialising instruction, no test for support.
inline std::int64_t ReadTSC() { return static_cast<std::int64_t>(os::ReadCounter()); }

// Busy-work: the plain double recursion, run in full on every call (the
// compiler may neither fold, memoise nor loop-convert it). Fibonacci(n) makes
// 2*F(n) - 1 calls; n <= 2 gives 1. Defined for every n: from n = 47 on, where
// F(n) no longer fits, the result wraps modulo 2^32 (see FibonacciSum).
std::int32_t Fibonacci(std::int32_t n);

// How Fibonacci adds its two partial results: modulo 2^32, as the two's
// complement sum of 32-bit integers, so the sum is defined for any pair
// (F(45) + F(46) gives -1323752223, the 32-bit pattern of F(47)).
std::int32_t FibonacciSum(std::int32_t first, std::int32_t second);

// How many calls of Fibonacci have run in this thread since it started
// (counted by the routine itself, so a test can see the full recursion).
std::uint64_t FibonacciCallCount();

// What the timing code runs as busy-work. Production passes `Fibonacci`;
// tests pass a recorder so that they need not burn real processor time.
using BusyWork = std::function<void(std::int32_t n)>;
BusyWork DefaultBusyWork();

// Priority levels 0, 1, 2 -> normal, high, real-time class of the process.
// Any other level raises Exception("Unknown program priority.") and changes nothing.
void SetProgramPriority(os::HardwareSource& source, std::uint8_t level);

}  // namespace tarvo
