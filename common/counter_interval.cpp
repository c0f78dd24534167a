/*
 * Brackets one stopwatch run with two counter readings; the caller carries the first from the
 * start call to the stop call.
 */
#include "common/counter_interval.h"

namespace tarvo {

void StartCounterInterval(os::HardwareSource& source, TStopWatch& watch, std::int64_t& start_cycles) {
  start_cycles = source.ReadCycles();
  watch.Start();
}

CounterSpan StopCounterInterval(os::HardwareSource& source, TStopWatch& watch, std::int64_t start_cycles,
                                std::int64_t& end_cycles) {
  CounterSpan span;
  span.seconds = watch.Stop();
  // Read even when Stop returned -1, so cycles are filled in without a valid time.
  end_cycles = source.ReadCycles();
  span.cycles = end_cycles - start_cycles;
  return span;
}

}  // namespace tarvo
