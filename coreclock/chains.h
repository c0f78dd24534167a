// The dependent-instruction chains that the probe times.
//
// Each chain is a loop of blocks of kChainBlockLength instructions, every one of
// which needs the result of the one before: a block of additions takes
// kChainBlockLength cycles, a block of multiplications three times as many. The
// loop's own counter and branch run beside the chain and cost no cycles of it.
// The instructions are written in assembly, so the compiler can neither fold
// nor drop them.
#pragma once

#include <cstdint>

namespace tarvo::coreclock {

inline constexpr std::uint64_t kChainBlockLength = 64;

enum class Chain : std::uint8_t { Addition, Multiplication };

// Runs `blocks` blocks of the chain on the calling thread (none when 0).
// The result is the chain's final value; it only exists so that nothing
// looks unused.
std::uint64_t AdditionChain(std::uint64_t blocks);
std::uint64_t MultiplicationChain(std::uint64_t blocks);

// The chains as the probe runs them; tests replace them with a recorder.
class ChainRunner {
 public:
  virtual ~ChainRunner() = default;
  virtual void Run(Chain chain, std::uint64_t blocks) = 0;
};

// Runs the real chains above.
ChainRunner& RealChains();

}  // namespace tarvo::coreclock
