/*
 * Feeds fixed strings and numbers to the kernel text parsers, so the results do not depend on the
 * machine running the tests. CPU lists, log records and counter readings are covered in turn.
 * Input that yields nothing usable is expected to come back as an empty list or nullopt, not as a
 * zero figure.
 */
#include "coreclock/kernel_text.h"

#include <gtest/gtest.h>

namespace tarvo::coreclock {
namespace {

struct ListCase {
  const char* text;
  std::vector<int> cpus;
};

class CpuListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(CpuListTest, RangesAndSingleCpus) { EXPECT_EQ(ParseCpuList(GetParam().text), GetParam().cpus); }

// A bad item is dropped without losing its neighbours: "x,3" still gives 3. A range running past
// 65535 is cut there, so "65534-70000" gives two CPUs instead of 4,467.
INSTANTIATE_TEST_SUITE_P(Lists, CpuListTest,
                         ::testing::Values(ListCase{"0-3,8,10-11", {0, 1, 2, 3, 8, 10, 11}},
                                           ListCase{"0", {0}}, ListCase{"0-1\n", {0, 1}},
                                           ListCase{"5,2", {5, 2}},  // as written
                                           ListCase{"", {}}, ListCase{"x,3", {3}},
                                           ListCase{"4-", {}},   // a range without its end
                                           ListCase{"3-1", {}},  // backwards: nothing
                                           ListCase{"65534-70000", {65534, 65535}}));

TEST(KernelLogTest, TheRefinedCalibrationWinsOverTheDetectedOne) {
  // Records in the form of /dev/kmsg: priority, sequence number, microseconds and flags, then the
  // message after the semicolon.
  const std::vector<std::string> boot = {
      "6,1,0,-;Linux version 6.1.0",
      "6,15,0,-;tsc: Detected 2096.025 MHz processor",
      "6,40,1000,-;clocksource: Switched to clocksource tsc",
  };
  std::optional<KernelCounterFigure> figure = CounterFigureFromLog(boot);
  ASSERT_TRUE(figure.has_value());
  EXPECT_DOUBLE_EQ(figure->hz, 2096.025e6);
  EXPECT_EQ(figure->source, "kernel log: Detected processor");

  std::vector<std::string> refined = boot;
  // The Detected record stays in the list, so both figures are present and the parser has to
  // choose.
  refined.push_back("6,90,2000,-;tsc: Refined TSC clocksource calibration: 2095.998 MHz");
  figure = CounterFigureFromLog(refined);
  ASSERT_TRUE(figure.has_value());
  EXPECT_DOUBLE_EQ(figure->hz, 2095.998e6);
  EXPECT_EQ(figure->source, "kernel log: Refined TSC clocksource calibration");

  EXPECT_FALSE(CounterFigureFromLog({"6,1,0,-;nothing about the counter"}).has_value());
  EXPECT_FALSE(CounterFigureFromLog({}).has_value());
}

TEST(KernelLogTest, ANumberMustBeFollowedByMhz) {
  // Compared exactly, where EXPECT_DOUBLE_EQ above allows a few units in the last place; a change
  // in how MHz become Hz can fail here alone.
  EXPECT_EQ(MegahertzAfter("tsc: Detected 2096.025 MHz processor", "tsc: Detected "), 2096.025e6);
  EXPECT_FALSE(MegahertzAfter("tsc: Detected 2096.025 GHz processor", "tsc: Detected ").has_value());
  EXPECT_FALSE(MegahertzAfter("tsc: Detected fast processor", "tsc: Detected ").has_value());
  EXPECT_FALSE(MegahertzAfter("tsc: Detected 0 MHz processor", "tsc: Detected ").has_value());
  EXPECT_FALSE(MegahertzAfter("tsc: Detected 2096.025 MHz", "tsc: Refined ").has_value());
}

TEST(WholeCountTest, AMultiplexedCountIsRefused) {
  EXPECT_EQ(WholeCount(123456, 1000, 1000), 123456u);
  // The counter ran for 60 % of the time it was enabled: the kernel would scale it.
  EXPECT_FALSE(WholeCount(123456, 1000, 600).has_value());
  // A counter that got no running time has measured nothing, so its 0 must not pass for a count of
  // zero.
  EXPECT_FALSE(WholeCount(0, 1000, 0).has_value());
}

}  // namespace
}  // namespace tarvo::coreclock
