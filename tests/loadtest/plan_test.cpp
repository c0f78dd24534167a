/*
 * Checks which steps a load-test plan holds and in what order, using made-up lists of online and
 * allowed CPUs, so no load runs here. Describe() turns the steps of one load kind into short
 * strings, and the tests compare the whole list with the expected one, order included.
 * BusyCounts() is checked by itself first; the steps with several CPUs expected from PlanSteps()
 * follow the same counts.
 */
#include "loadtest/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::loadtest {
namespace {

// With every kind available, only the CPU lists can make a step unrunnable.
LoadKindSupport AllKinds() {
  LoadKindSupport kinds;
  for (KindSupport& kind : kinds.kinds) kind.available = true;
  return kinds;
}

// A step as "load:cpus" ("scalar:0,1"), with "!" before it when it cannot run.
std::vector<std::string> Describe(const Plan& plan, LoadKind only) {
  std::vector<std::string> steps;
  for (const Step& step : plan.steps) {
    // Other kinds are skipped, so these lists say nothing about the order between kinds.
    if (step.load != only) continue;
    std::string text = (step.runnable ? "" : "!") + LoadKindKey(step.load) + ":";
    for (std::size_t i = 0; i < step.busy_cpus.size(); ++i)
      text += (i > 0 ? "," : "") + std::to_string(step.busy_cpus[i]);
    steps.push_back(text);
  }
  return steps;
}

struct CountsCase {
  int allowed;
  std::vector<int> counts;
};

class BusyCountsTest : public ::testing::TestWithParam<CountsCase> {};

TEST_P(BusyCountsTest, EveryCountUpToEightThenPowersOfTwoAndAll) {
  EXPECT_EQ(BusyCounts(GetParam().allowed), GetParam().counts);
}

// Nine CPUs give the powers 2, 4 and 8, then 9 itself; with 16 the last power is also the total
// and appears once. Zero or one CPU gives no count, as the counts start at two.
INSTANTIATE_TEST_SUITE_P(Counts, BusyCountsTest,
                         ::testing::Values(CountsCase{0, {}}, CountsCase{1, {}}, CountsCase{2, {2}},
                                           CountsCase{8, {2, 3, 4, 5, 6, 7, 8}}, CountsCase{9, {2, 4, 8, 9}},
                                           CountsCase{16, {2, 4, 8, 16}}, CountsCase{24, {2, 4, 8, 16, 24}}));

struct PlanCase {
  std::string name;
  std::vector<int> online;
  std::vector<int> allowed;
  std::vector<std::string> scalar_steps;
  // True when some counts are left out, as with ten CPUs (2, 4, 8, 10). A CPU that is online but
  // not allowed does not set it.
  bool subset;
};

class PlanStepsTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanStepsTest, SinglesOfEveryCpuThenTheLowestAllowed) {
  const PlanCase& c = GetParam();
  const Plan plan = PlanSteps(c.online, c.allowed, AllKinds());
  EXPECT_EQ(Describe(plan, LoadKind::Scalar), c.scalar_steps);
  EXPECT_EQ(plan.counts_subset, c.subset);
  // Every kind has the same steps.
  EXPECT_EQ(Describe(plan, LoadKind::Avx512).size(), c.scalar_steps.size());
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PlanStepsTest,
    ::testing::Values(
        PlanCase{"two", {0, 1}, {0, 1}, {"scalar:0", "scalar:1", "scalar:0,1"}, false},
        PlanCase{"one", {0}, {0}, {"scalar:0"}, false},
        // CPU 1 is online but not ours: its single step says why, the counts skip it.
        PlanCase{"restricted", {0, 1, 2}, {0, 2}, {"scalar:0", "!scalar:1", "scalar:2", "scalar:0,2"}, false},
        PlanCase{"ten",
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                 {"scalar:0", "scalar:1", "scalar:2", "scalar:3", "scalar:4", "scalar:5", "scalar:6",
                  "scalar:7", "scalar:8", "scalar:9", "scalar:0,1", "scalar:0,1,2,3",
                  "scalar:0,1,2,3,4,5,6,7", "scalar:0,1,2,3,4,5,6,7,8,9"},
                 true}),
    [](const ::testing::TestParamInfo<PlanCase>& param_info) { return param_info.param.name; });

TEST(PlanStepsTest, AMissingKindGivesItsStepsWithItsReason) {
  LoadKindSupport kinds = AllKinds();
  // The array is indexed by the enum's value, so its order must match LoadKind.
  kinds.kinds[static_cast<std::size_t>(LoadKind::Avx512)] = {false, "the processor has no AVX-512 (CPUID)"};
  const Plan plan = PlanSteps({0, 1}, {0, 1}, kinds);
  EXPECT_EQ(Describe(plan, LoadKind::Avx512),
            (std::vector<std::string>{"!avx512:0", "!avx512:1", "!avx512:0,1"}));
  EXPECT_EQ(Describe(plan, LoadKind::Avx2), (std::vector<std::string>{"avx2:0", "avx2:1", "avx2:0,1"}));
  for (const Step& step : plan.steps) {
    if (step.load == LoadKind::Avx512) {
      // The reason given above is kept word for word after the kind's own prefix.
      EXPECT_EQ(step.why_not, "AVX-512 is not available: the processor has no AVX-512 (CPUID)");
    }
  }
}

}  // namespace
}  // namespace tarvo::loadtest
