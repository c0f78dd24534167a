// The chains in x86-64 assembly. The registers are fixed (the value in RAX,
// the operand in RDX, the block counter in RCX), so every addition is the same
// three bytes (48 01 D0) and every multiplication the same four (48 0F AF C2):
// a test single-steps a call and counts them.
#include "coreclock/chains.h"

namespace tarvo::coreclock {

// Out of line, so that a call is one whole chain and nothing else.
__attribute__((noinline)) std::uint64_t AdditionChain(std::uint64_t blocks) {
  std::uint64_t value = 1;
  const std::uint64_t operand = 1;
  if (blocks == 0) return value;
  asm volatile(
      ".p2align 6\n"
      "1:\n\t"
      ".rept 256\n\t"
      "addq %%rdx, %%rax\n\t"
      ".endr\n\t"
      "decq %%rcx\n\t"
      "jnz 1b\n"
      : "+a"(value), "+c"(blocks)
      : "d"(operand)
      : "cc");
  return value;
}

__attribute__((noinline)) std::uint64_t MultiplicationChain(std::uint64_t blocks) {
  std::uint64_t value = 1;
  const std::uint64_t operand = 1;  // value stays 1; the multiplier's latency does not depend on it
  if (blocks == 0) return value;
  asm volatile(
      ".p2align 6\n"
      "1:\n\t"
      ".rept 256\n\t"
      "imulq %%rdx, %%rax\n\t"
      ".endr\n\t"
      "decq %%rcx\n\t"
      "jnz 1b\n"
      : "+a"(value), "+c"(blocks)
      : "d"(operand)
      : "cc");
  return value;
}

static_assert(kChainBlockLength == 256, "the .rept count above is the block length");

namespace {

class RealChainRunner final : public ChainRunner {
 public:
  void Run(Chain chain, std::uint64_t blocks) override {
    sink_ = chain == Chain::Addition ? AdditionChain(blocks) : MultiplicationChain(blocks);
  }

 private:
  volatile std::uint64_t sink_ = 0;
};

}  // namespace

ChainRunner& RealChains() {
  thread_local RealChainRunner runner;
  return runner;
}

}  // namespace tarvo::coreclock
