// The dependent-instruction chains that the probe times.
//
// Each chain is a loop of blocks of kChainBlockLength instructions, every one of
// which needs the result of the one before: a block of additions takes
// kChainBlockLength cycles, a block of multiplications three times as many. The
// loop's own counter and branch run beside the chain; on a quiet core they cost
// it nothing, but when another hardware thread competes for the same core they
// can take the cycle that the next addition needed, so the blocks are long:
// measured on a shared host, blocks of 64 additions read 2.4 % below the
// multiplications and blocks of 256 1.9 % (1,024: 1.9 %, 4,096: 1.6 %).
// The instructions are written in assembly, so the compiler can neither fold
// nor drop them.
#pragma once

#include <cstdint>

namespace tarvo::coreclock {

inline constexpr std::uint64_t kChainBlockLength = 256;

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
