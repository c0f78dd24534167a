// The counter's cycles over an interval that a stopwatch times: how the
// sampler, the logger, the one-shot measurement and the monitor work out the
// counter rate. The counter is read just before the watch starts and just
// after it stops, so that its cycles span the watch's interval; each caller
// keeps its own start and end readings and its own arithmetic of the rate.
#pragma once

#include <cstdint>

#include "common/stopwatch.h"
#include "platform/os/hardware_source.h"

namespace tarvo {

struct CounterSpan {
  std::int64_t cycles = 0;     // the end reading less the start reading
  long double seconds = -1.0;  // what the watch's Stop returned (-1: no run)
};

// Reads the counter into `start_cycles`, then starts `watch`.
void StartCounterInterval(os::HardwareSource& source, TStopWatch& watch, std::int64_t& start_cycles);

// Stops `watch`, then reads the counter into `end_cycles`: the span from
// `start_cycles` to it.
CounterSpan StopCounterInterval(os::HardwareSource& source, TStopWatch& watch, std::int64_t start_cycles,
                                std::int64_t& end_cycles);

}  // namespace tarvo
