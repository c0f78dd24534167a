// The statistics the core clock and its writers share.
#include "coreclock/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvo::coreclock {
namespace {

// Four values sort to 1, 2, 3, 4, so the median is (2 + 3) / 2 = 2.5. An empty list gives NaN,
// which equals nothing, itself included, hence the isnan check.
TEST(MedianTest, TheMiddleValueOrTheMeanOfTheMiddleTwo) {
  EXPECT_EQ(Median({3, 1, 2}), 2);
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(Median({7}), 7);
  EXPECT_TRUE(std::isnan(Median({})));
}

struct QuantileCase {
  std::vector<double> values;
  double q;
  double expected;
};

class QuantileTest : public ::testing::TestWithParam<QuantileCase> {};

TEST_P(QuantileTest, InterpolatesBetweenTheNearestOrderStatistics) {
  EXPECT_DOUBLE_EQ(Quantile(GetParam().values, GetParam().q), GetParam().expected);
}

// The position among the sorted values is q * (n - 1), counted from zero. For q = 0.1 of five
// values it is 0.4, so 1 + 0.4 * (2 - 1) = 1.4; for q = 0.9 it is 3.6, giving 4.6.
INSTANTIATE_TEST_SUITE_P(Values, QuantileTest,
                         ::testing::Values(QuantileCase{{5, 1, 4, 2, 3}, 0.1, 1.4},
                                           QuantileCase{{5, 1, 4, 2, 3}, 0.5, 3.0},
                                           QuantileCase{{5, 1, 4, 2, 3}, 0.9, 4.6},
                                           QuantileCase{{5, 1, 4, 2, 3}, 0.0, 1.0},
                                           QuantileCase{{5, 1, 4, 2, 3}, 1.0, 5.0},
                                           QuantileCase{{10, 20}, 0.5, 15.0}, QuantileCase{{7}, 0.9, 7.0}));

// Kept apart from the table because an equality check against NaN can never pass.
TEST(QuantileTest, OfNothingIsNotANumber) { EXPECT_TRUE(std::isnan(Quantile({}, 0.5))); }

// --- Student's t -------------------------------------------------------------------

TEST(StudentTTest, KnownPointsAndTheNormalLimit) {
  EXPECT_NEAR(StudentT975(1), 12.706, 1e-3);
  EXPECT_NEAR(StudentT975(2), 4.303, 1e-3);
  EXPECT_NEAR(StudentT975(10), 2.228, 1e-3);
  EXPECT_NEAR(StudentT975(30), 2.042, 1e-3);
  EXPECT_NEAR(StudentT975(60), 2.000, 1e-3);
  EXPECT_NEAR(StudentT975(120), 1.980, 1e-3);
  EXPECT_NEAR(StudentT975(1e9), 1.960, 1e-3);
  // Between the table's points it falls steadily.
  EXPECT_GT(StudentT975(2.5), StudentT975(3));
  EXPECT_LT(StudentT975(2.5), StudentT975(2));
  // Degrees of freedom below one are taken as one.
  EXPECT_EQ(StudentT975(0.5), StudentT975(1));
}

TEST(NormalTest, TheNinetyFivePercentFactorIsTheLimitOfStudentsT) {
  EXPECT_NEAR(kNormal975, 1.959964, 1e-6);
  // At 1e12 degrees the gap to the normal factor is about 2.4e-12, well inside the tolerance; at
  // 1e9 it would be about 2.4e-9 and fail.
  EXPECT_NEAR(StudentT975(1e12), kNormal975, 1e-9);
}

}  // namespace
}  // namespace tarvo::coreclock
