// The exchange of counter readings between two CPUs through one shared cache
// line (offset.h), on real threads: shared by every system's CounterSystem.
#pragma once

#include <atomic>
#include <vector>

#include "loadtest/offset.h"

namespace tarvo::loadtest {

// Up to `trips` round trips started by `from`, then as many started by `to`,
// each side pinned to its CPU by the core clock's machine. A side that waits
// more than 50 ms for the other (a virtual CPU the host does not run) ends
// that direction with the trips so far; none when a thread cannot be pinned.
std::vector<RoundTrip> ExchangeReadings(int from, int to, int trips, const std::atomic<bool>& stop);

}  // namespace tarvo::loadtest
