#include "loadtest/offset.h"

#include <gtest/gtest.h>

namespace tarvo::loadtest {
namespace {

// A trip on counters where "to" = "from" + offset: sent at `start` (from's
// counter), echoed `out` ticks later, received `back` ticks after the echo.
RoundTrip Trip(std::int64_t offset, std::uint64_t start, std::uint64_t out, std::uint64_t back,
               bool reversed = false) {
  RoundTrip trip;
  trip.reversed = reversed;
  if (!reversed) {
    trip.sent = start;
    trip.echoed = static_cast<std::uint64_t>(static_cast<std::int64_t>(start + out) + offset);
    trip.received = start + out + back;
  } else {
    // Started by "to": its counter is from's + offset.
    trip.sent = static_cast<std::uint64_t>(static_cast<std::int64_t>(start) + offset);
    trip.echoed = start + out;
    trip.received = static_cast<std::uint64_t>(static_cast<std::int64_t>(start + out + back) + offset);
  }
  return trip;
}

struct OffsetCase {
  std::string name;
  std::vector<RoundTrip> trips;
  OffsetMethod method;
  double offset;
  double uncertainty;
  bool went_back;
  bool disagree;
};

class EstimateOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(EstimateOffsetTest, OffsetAndItsBound) {
  const OffsetCase& c = GetParam();
  const OffsetEstimate estimate = EstimateOffset(c.trips, c.method);
  ASSERT_TRUE(estimate.valid);
  EXPECT_DOUBLE_EQ(estimate.offset_ticks, c.offset);
  EXPECT_DOUBLE_EQ(estimate.uncertainty_ticks, c.uncertainty);
  EXPECT_EQ(estimate.went_back, c.went_back);
  EXPECT_EQ(estimate.bounds_disagree, c.disagree);
  EXPECT_EQ(estimate.trips, static_cast<int>(c.trips.size()));
}

const std::uint64_t kStart = 1'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Trips, EstimateOffsetTest,
    ::testing::Values(
        // Symmetric trips of 200 ticks: the offset exactly, bounded by half a trip;
        // an offset within the way's 100 ticks never shows a reading going back.
        OffsetCase{"symmetric",
                   {Trip(50, kStart, 100, 100)},
                   OffsetMethod::BoundsIntersection,
                   50,
                   100,
                   false,
                   false},
        // One beyond it does: the echo reads more than the reading taken after it.
        OffsetCase{"symmetric_far",
                   {Trip(500, kStart, 100, 100)},
                   OffsetMethod::BoundsIntersection,
                   500,
                   100,
                   true,
                   false},
        // A slow way out (150) and a fast way back (50): the middle of one trip
        // is off by 50, within its bound.
        OffsetCase{"asymmetric_one_way",
                   {Trip(0, kStart, 150, 50)},
                   OffsetMethod::FastestTrip,
                   50,
                   100,
                   false,
                   false},
        // Trips started from the other side see the same slow way (now their way
        // back) and give the same bound: no exchange can tell a slow way from an
        // offset, but the bound still holds the true offset (0).
        OffsetCase{"asymmetric_both_ways",
                   {Trip(0, kStart, 150, 50), Trip(0, kStart + 1000, 50, 150, true)},
                   OffsetMethod::BoundsIntersection,
                   50,
                   100,
                   false,
                   false},
        // A reversed trip alone bounds the offset from its own side.
        OffsetCase{"reversed_symmetric",
                   {Trip(700, kStart, 100, 100, true)},
                   OffsetMethod::BoundsIntersection,
                   700,
                   100,
                   true,
                   false},
        // The narrowest interval combines the best lower and upper bounds of different trips.
        OffsetCase{"intersection_of_two",
                   {Trip(-300, kStart, 40, 400), Trip(-300, kStart + 5000, 400, 60)},
                   OffsetMethod::BoundsIntersection,
                   -310,
                   50,
                   true,
                   false},
        OffsetCase{"fastest_of_two",
                   {Trip(-300, kStart, 40, 400), Trip(-300, kStart + 5000, 400, 60)},
                   OffsetMethod::FastestTrip,
                   -480,
                   220,
                   true,
                   false},
        OffsetCase{
            "median_of_three",
            {Trip(0, kStart, 100, 100), Trip(0, kStart + 1000, 300, 100), Trip(0, kStart + 2000, 100, 500)},
            OffsetMethod::MedianMidpoint,
            0,
            200,
            false,
            false},
        // "to" runs 1000 ticks behind: its echo reads less than the reading sent before it.
        OffsetCase{"went_back",
                   {Trip(-1000, kStart, 100, 100)},
                   OffsetMethod::BoundsIntersection,
                   -1000,
                   100,
                   true,
                   false},
        // Bounds that do not overlap (the offset moved between the trips): the fastest trip.
        OffsetCase{"disagreeing_bounds",
                   {Trip(0, kStart, 10, 10), Trip(1000, kStart + 5000, 20, 20)},
                   OffsetMethod::BoundsIntersection,
                   0,
                   10,
                   true,
                   true}),
    [](const ::testing::TestParamInfo<OffsetCase>& param_info) { return param_info.param.name; });

TEST(EstimateOffsetTest, NoTripNoEstimate) { EXPECT_FALSE(EstimateOffset({}).valid); }

}  // namespace
}  // namespace tarvo::loadtest
