/*
 * Gathers the newest core-clock result of each CPU record, leaving out CPUs that have none yet.
 */
#include "monitor/sample.h"

namespace tarvo::monitor {

std::vector<coreclock::CoreClockResult> LatestResults(const MonitorSample& sample) {
  std::vector<coreclock::CoreClockResult> latest;
  for (const coreclock::CpuRecord& record : sample.cpus) {
    if (record.latest) latest.push_back(*record.latest);
  }
  return latest;
}

}  // namespace tarvo::monitor
