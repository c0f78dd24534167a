// The chains are what they claim: a call is single-stepped in a child process
// under ptrace (hence a Linux test), and every instruction it executes is
// counted by its bytes.
#include "coreclock/chains.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tarvo::coreclock {
namespace {

using ChainFunction = std::uint64_t (*)(std::uint64_t);
using Invoke = void (*)(std::uint64_t blocks);

struct StepCount {
  bool traced = false;
  std::uint64_t chain = 0;  // instructions that are the chain's own (by their bytes)
  std::uint64_t other = 0;  // every other instruction of the call (entry, loop counter, return)
  std::uint64_t result = 0;
};

bool MatchesAt(std::uint64_t word, const std::uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<std::uint8_t>(word >> (8 * i)) != bytes[i]) return false;
  }
  return true;
}

// Runs `invoke(blocks)` in a traced child and steps through it; from the
// first instruction of `function` to its return, every instruction is counted.
StepCount StepThrough(Invoke invoke, ChainFunction function, std::uint64_t blocks, const std::uint8_t* bytes,
                      std::size_t length) {
  StepCount count;
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    invoke(blocks);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return count;

  const auto entry = reinterpret_cast<std::uint64_t>(function);
  std::uint64_t return_address = 0;
  bool inside = false;
  for (;;) {
    if (ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr) != 0) break;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
    user_regs_struct regs{};
    ptrace(PTRACE_GETREGS, child, nullptr, &regs);
    if (!inside && regs.rip == entry) {
      inside = true;
      count.traced = true;
      errno = 0;
      return_address = static_cast<std::uint64_t>(ptrace(PTRACE_PEEKDATA, child, regs.rsp, nullptr));
    }
    if (!inside) continue;
    if (regs.rip == return_address) {
      count.result = regs.rax;
      break;
    }
    const auto word = static_cast<std::uint64_t>(ptrace(PTRACE_PEEKTEXT, child, regs.rip, nullptr));
    if (MatchesAt(word, bytes, length)) {
      ++count.chain;
    } else {
      ++count.other;
    }
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return count;
}

constexpr std::uint8_t kAdd[] = {0x48, 0x01, 0xD0};        // add %rdx, %rax
constexpr std::uint8_t kMul[] = {0x48, 0x0F, 0xAF, 0xC2};  // imul %rdx, %rax

struct ChainCase {
  const char* name;
  Invoke invoke;
  ChainFunction function;
  const std::uint8_t* bytes;
  std::size_t length;
  std::uint64_t blocks;
};

class ChainInstructionsTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainInstructionsTest, ACallExecutesExactlyItsChainAndLittleElse) {
  const ChainCase& c = GetParam();
  const StepCount count = StepThrough(c.invoke, c.function, c.blocks, c.bytes, c.length);
  ASSERT_TRUE(count.traced) << "the call could not be single-stepped";
  EXPECT_EQ(count.chain, c.blocks * kChainBlockLength);
  // Around the chain: the loop's decrement and branch per block, plus entry,
  // alignment padding and return, a few dozen at most in any build.
  EXPECT_LE(count.other, 2 * c.blocks + 48) << c.name;
  // The value went through the whole chain: 1 + additions, or 1 after multiplications by 1.
  if (c.function == &AdditionChain) {
    EXPECT_EQ(count.result, 1 + c.blocks * kChainBlockLength);
  } else {
    EXPECT_EQ(count.result, 1u);
  }
}

void CallAddition(std::uint64_t blocks) { AdditionChain(blocks); }
void CallMultiplication(std::uint64_t blocks) { MultiplicationChain(blocks); }
// The runner the probe uses must reach the chain it is asked for, with the blocks unchanged.
void RunAddition(std::uint64_t blocks) { RealChains().Run(Chain::Addition, blocks); }
void RunMultiplication(std::uint64_t blocks) { RealChains().Run(Chain::Multiplication, blocks); }

INSTANTIATE_TEST_SUITE_P(
    Chains, ChainInstructionsTest,
    ::testing::Values(
        ChainCase{"addition", CallAddition, &AdditionChain, kAdd, sizeof kAdd, 0},
        ChainCase{"addition", CallAddition, &AdditionChain, kAdd, sizeof kAdd, 1},
        ChainCase{"addition", CallAddition, &AdditionChain, kAdd, sizeof kAdd, 5},
        ChainCase{"multiplication", CallMultiplication, &MultiplicationChain, kMul, sizeof kMul, 0},
        ChainCase{"multiplication", CallMultiplication, &MultiplicationChain, kMul, sizeof kMul, 1},
        ChainCase{"multiplication", CallMultiplication, &MultiplicationChain, kMul, sizeof kMul, 5},
        ChainCase{"runner_addition", RunAddition, &AdditionChain, kAdd, sizeof kAdd, 3},
        ChainCase{"runner_multiplication", RunMultiplication, &MultiplicationChain, kMul, sizeof kMul, 3}),
    [](const ::testing::TestParamInfo<ChainCase>& param_info) {
      return std::string(param_info.param.name) + "_" + std::to_string(param_info.param.blocks) + "_blocks";
    });

}  // namespace
}  // namespace tarvo::coreclock
