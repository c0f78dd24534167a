#include "common/cycle_counter.h"

#include "platform/text/exception.h"

namespace tarvo {

namespace {
thread_local std::uint64_t fibonacci_calls = 0;
}  // namespace

// Clang has no `noipa`; the asm statements below already keep it from proving
// anything about the results, and `noinline` keeps the calls real.
#if defined(__clang__)
#define TARVO_NO_IPA __attribute__((noinline))
#else
#define TARVO_NO_IPA __attribute__((noinline, noipa))
#endif

// The busy-work must cost the full recursion on every call. `noipa` keeps the
// optimiser from cloning, inlining or propagating constants into it (so
// Fibonacci(35) cannot become a constant), and the empty asm statements make
// both partial results opaque after both calls have returned: neither call is in
// tail position, so the recursion cannot be turned into a loop with an
// accumulator, and nothing can be proved about the values to memoise them.
TARVO_NO_IPA std::int32_t Fibonacci(std::int32_t n) {
  ++fibonacci_calls;
  if (n < 3) return 1;
  std::int32_t first = Fibonacci(n - 1);
  asm volatile("" : "+r"(first)::"memory");
  std::int32_t second = Fibonacci(n - 2);
  asm volatile("" : "+r"(first), "+r"(second)::"memory");
  return FibonacciSum(first, second);
}

std::int32_t FibonacciSum(std::int32_t first, std::int32_t second) {
  // Unsigned addition wraps by definition; the conversion back is modular in C++20.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(second));
}

std::uint64_t FibonacciCallCount() { return fibonacci_calls; }

BusyWork DefaultBusyWork() {
  return [](std::int32_t n) { Fibonacci(n); };
}

void SetProgramPriority(os::HardwareSource& source, std::uint8_t level) {
  switch (level) {
    case 0:
      source.SetPriorityClass(os::PriorityClass::Normal);
      return;
    case 1:
      source.SetPriorityClass(os::PriorityClass::High);
      return;
    case 2:
      source.SetPriorityClass(os::PriorityClass::Realtime);
      return;
    default:
      throw Exception("Unknown program priority.");
  }
}

}  // namespace tarvo
