#include "monitor/sample.h"

#include <algorithm>
#include <cmath>

namespace tarvo::monitor {

ClockSpan Summarize(const std::vector<CpuClock>& cpus) {
  std::vector<double> figures;
  figures.reserve(cpus.size());
  for (const CpuClock& cpu : cpus) {
    if (std::isfinite(cpu.hz)) figures.push_back(cpu.hz);
  }
  ClockSpan span;
  span.count = figures.size();
  if (figures.empty()) return span;
  std::sort(figures.begin(), figures.end());
  const std::size_t middle = figures.size() / 2;
  span.lowest_hz = figures.front();
  span.highest_hz = figures.back();
  span.median_hz = figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2.0;
  return span;
}

}  // namespace tarvo::monitor
