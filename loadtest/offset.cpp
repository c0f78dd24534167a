/*
 * Turns counter readings exchanged between two CPUs into one offset with an uncertainty. A trip
 * first becomes a pair of bounds with its sign already set to to - from, so trips started from
 * either side can be mixed. One pass over the trips gathers what all the methods need, and the
 * chosen method then picks from it.
 */
#include "loadtest/offset.h"

#include <algorithm>
#include <limits>

#include "coreclock/statistics.h"

namespace tarvo::loadtest {

namespace {

// Converted before subtracting: a difference of the unsigned readings would wrap round where it
// should be negative.
double Ticks(std::uint64_t value) { return static_cast<double>(value); }

// The middle of a trip as an offset, and half its length.
OffsetBounds Middle(const RoundTrip& trip) {
  const OffsetBounds bounds = BoundsOf(trip);
  return {(bounds.low + bounds.high) / 2, (bounds.high - bounds.low) / 2};
}

}  // namespace

OffsetBounds BoundsOf(const RoundTrip& trip) {
  // In the started CPU's terms: other - starter lies in [echoed - received, echoed - sent].
  const double low = Ticks(trip.echoed) - Ticks(trip.received);
  const double high = Ticks(trip.echoed) - Ticks(trip.sent);
  if (!trip.reversed) return {low, high};
  // Negating also swaps the ends: sent 100, echoed 350, received 140 gives 210 to 250, and
  // reversed -250 to -210.
  return {-high, -low};
}

OffsetEstimate EstimateOffset(const std::vector<RoundTrip>& trips, OffsetMethod method) {
  OffsetEstimate estimate;
  estimate.trips = static_cast<int>(trips.size());
  if (trips.empty()) return estimate;
  estimate.valid = true;
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  const RoundTrip* fastest = nullptr;
  double fastest_ticks = std::numeric_limits<double>::infinity();
  std::vector<double> middles;
  std::vector<double> lengths;
  for (const RoundTrip& trip : trips) {
    if (trip.echoed < trip.sent || trip.received < trip.echoed) estimate.went_back = true;
    const OffsetBounds bounds = BoundsOf(trip);
    low = std::max(low, bounds.low);
    high = std::min(high, bounds.high);
    const double length = Ticks(trip.received) - Ticks(trip.sent);
    if (length < fastest_ticks) {
      fastest_ticks = length;
      fastest = &trip;
    }
    const OffsetBounds middle = Middle(trip);
    // In this pair low holds the midpoint and high the half length, not two bounds.
    middles.push_back(middle.low);
    lengths.push_back(length);
  }
  estimate.fastest_trip_ticks = fastest_ticks;
  // There is at least one trip here, and its finite length is below the starting infinity, so
  // fastest is set.
  const OffsetBounds fastest_middle = Middle(*fastest);
  switch (method) {
    case OffsetMethod::BoundsIntersection:
      // Bounds that just touch still count as overlapping, with uncertainty 0.
      if (low <= high) {
        estimate.offset_ticks = (low + high) / 2;
        estimate.uncertainty_ticks = (high - low) / 2;
        break;
      }
      estimate.bounds_disagree = true;
      [[fallthrough]];
    case OffsetMethod::FastestTrip:
      estimate.offset_ticks = fastest_middle.low;
      estimate.uncertainty_ticks = fastest_middle.high;
      break;
    case OffsetMethod::MedianMidpoint:
      estimate.offset_ticks = coreclock::Median(middles);
      estimate.uncertainty_ticks = coreclock::Median(lengths) / 2;
      break;
  }
  return estimate;
}

}  // namespace tarvo::loadtest
