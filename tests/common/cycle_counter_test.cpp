#include "common/cycle_counter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/text/exception.h"
#include "tests/fakes/fake_source.h"

namespace tarvo {
namespace {

struct FibonacciCase {
  std::int32_t n;
  std::int32_t value;  // F(n) with F(1) = F(2) = 1; 1 for every n below 3
};

class FibonacciTest : public ::testing::TestWithParam<FibonacciCase> {};

TEST_P(FibonacciTest, YieldsTheNumberAfterTheFullRecursion) {
  const FibonacciCase c = GetParam();
  const std::uint64_t calls_before = FibonacciCallCount();
  EXPECT_EQ(Fibonacci(c.n), c.value);
  const std::uint64_t calls = FibonacciCallCount() - calls_before;
  // The plain double recursion makes 2*F(n) - 1 calls; a memoised, folded or
  // loop-converted routine makes far fewer.
  const std::uint64_t expected_calls = c.n < 3 ? 1 : 2 * static_cast<std::uint64_t>(c.value) - 1;
  EXPECT_EQ(calls, expected_calls) << "n = " << c.n;
}

INSTANTIATE_TEST_SUITE_P(Values, FibonacciTest,
                         ::testing::Values(FibonacciCase{1, 1}, FibonacciCase{2, 1}, FibonacciCase{0, 1},
                                           FibonacciCase{-5, 1}, FibonacciCase{3, 2}, FibonacciCase{10, 55},
                                           FibonacciCase{20, 6765}, FibonacciCase{25, 75025},
                                           FibonacciCase{33, 3524578}, FibonacciCase{35, 9227465},
                                           FibonacciCase{38, 39088169}));

TEST(FibonacciTest, RepeatedCallsEachDoTheWholeWork) {
  // A routine that remembered its result would make one call the second time.
  for (int round = 0; round < 3; ++round) {
    const std::uint64_t before = FibonacciCallCount();
    Fibonacci(25);
    EXPECT_EQ(FibonacciCallCount() - before, 2u * 75025u - 1u) << "round " << round;
  }
}

// Fibonacci(47) and above need billions of calls, so the sum that they would
// overflow is checked on its own: it wraps like 32-bit arithmetic instead of
// being undefined (the sanitizer build stops on a signed overflow).
TEST(FibonacciTest, TheSumOfTwoPartialResultsWrapsModulo2To32) {
  struct Case {
    std::int32_t first;
    std::int32_t second;
    std::int32_t sum;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::vector<Case> cases = {
      {1, 1, 2},
      {3524578, 5702887, 9227465},            // F(33) + F(34) = F(35)
      {1134903170, 1836311903, -1323752223},  // F(45) + F(46): F(47) = 2971215073 wraps
      {1836311903, -1323752223, 512559680},   // F(46) + wrapped F(47): F(48) mod 2^32
      {kMax, 1, kMin},
      {kMin, -1, kMax},
      {kMin, kMin, 0},
      {-7, 3, -4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FibonacciSum(c.first, c.second), c.sum) << c.first << " + " << c.second;
  }
}

TEST(DefaultBusyWorkTest, RunsTheRealRecursion) {
  const std::uint64_t before = FibonacciCallCount();
  DefaultBusyWork()(20);
  EXPECT_EQ(FibonacciCallCount() - before, 2u * 6765u - 1u);
}

struct PriorityCase {
  std::uint8_t level;
  os::PriorityClass before;
  os::PriorityClass after;
};

TEST(SetProgramPriorityTest, MapsEachLevelToItsClass) {
  const std::vector<PriorityCase> cases = {
      {0, os::PriorityClass::Realtime, os::PriorityClass::Normal},
      {1, os::PriorityClass::Normal, os::PriorityClass::High},
      {2, os::PriorityClass::Normal, os::PriorityClass::Realtime},
      {2, os::PriorityClass::High, os::PriorityClass::Realtime},
  };
  for (const PriorityCase& c : cases) {
    testing::FakeSource source;
    source.priority_class = c.before;
    SetProgramPriority(source, c.level);
    EXPECT_EQ(source.priority_class, c.after) << "level " << int{c.level};
    EXPECT_EQ(source.journal,
              std::vector<std::string>{"class " + std::to_string(static_cast<std::uint32_t>(c.after))});
  }
}

TEST(SetProgramPriorityTest, UnknownLevelRaisesAndChangesNothing) {
  for (const std::uint8_t level : {std::uint8_t{3}, std::uint8_t{4}, std::uint8_t{255}}) {
    testing::FakeSource source;
    source.priority_class = os::PriorityClass::High;
    try {
      SetProgramPriority(source, level);
      ADD_FAILURE() << "level " << int{level} << " raised nothing";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, "Unknown program priority.");
    }
    EXPECT_EQ(source.priority_class, os::PriorityClass::High);
    EXPECT_TRUE(source.journal.empty()) << "level " << int{level};
  }
}

}  // namespace
}  // namespace tarvo
