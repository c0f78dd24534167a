// The offset between two CPUs' time-stamp counters, from readings exchanged
// through one shared cache line.
//
// A round trip: CPU "from" reads its counter (sent) and writes to the line;
// CPU "to" sees the write, reads its own counter (echoed) and writes back;
// "from" sees that and reads its counter again (received). The echo happened
// between the other two readings, so with offset = to's counter - from's
// counter at the same moment:
//
//     echoed - received <= offset <= echoed - sent
//
// Every round trip bounds the offset; trips started by "to" bound it from the
// other side (the same with the roles swapped and the sign turned). The
// estimate is the middle of the narrowest interval that every trip allows
// (the greatest lower bound to the least upper bound), its uncertainty half
// that interval's width: a bound, not a statistical guess, that no
// assumption about the two directions' latencies enters. Should the bounds
// not overlap (the counters moved apart during the exchange), the middle of
// the fastest round trip is taken with half its length.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::loadtest {

struct RoundTrip {
  std::uint64_t sent = 0;      // on the CPU that started the trip
  std::uint64_t echoed = 0;    // on the other CPU
  std::uint64_t received = 0;  // on the CPU that started it
  bool reversed = false;       // started by "to" instead of "from"
};

enum class OffsetMethod : std::uint8_t {
  BoundsIntersection,  // the narrowest interval every trip allows (the default)
  FastestTrip,         // the middle of the fastest round trip
  MedianMidpoint,      // the median of every trip's middle, half the median trip as its uncertainty
};

struct OffsetEstimate {
  bool valid = false;       // at least one round trip
  double offset_ticks = 0;  // to - from
  double uncertainty_ticks = 0;
  // A reading taken after another on the other CPU was smaller than it.
  bool went_back = false;
  // The bounds did not overlap (BoundsIntersection fell back to FastestTrip).
  bool bounds_disagree = false;
  int trips = 0;
  double fastest_trip_ticks = 0;
};

// The bounds one trip gives on to - from: {low, high}.
struct OffsetBounds {
  double low = 0;
  double high = 0;
};
OffsetBounds BoundsOf(const RoundTrip& trip);

OffsetEstimate EstimateOffset(const std::vector<RoundTrip>& trips,
                              OffsetMethod method = OffsetMethod::BoundsIntersection);

}  // namespace tarvo::loadtest
