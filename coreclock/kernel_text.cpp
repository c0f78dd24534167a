/*
 * Turns kernel text and counter readings into plain values, without system calls or shared state.
 * CounterFigureFromLog runs MegahertzAfter over each record. Input that cannot be used gives an
 * empty optional or a shorter list, not an error.
 */
#include "coreclock/kernel_text.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tarvo::coreclock {

std::vector<int> ParseCpuList(const std::string& text) {
  std::vector<int> cpus;
  std::stringstream stream(text);
  std::string range;
  while (std::getline(stream, range, ',')) {
    char* end = nullptr;
    const long first = std::strtol(range.c_str(), &end, 10);
    if (end == range.c_str() || first < 0) continue;
    // A lone number is a range of one: "6" gives 6 to 6. A reversed range such as "9-8" adds
    // nothing.
    long last = first;
    if (*end == '-') {
      char* after = nullptr;
      last = std::strtol(end + 1, &after, 10);
      if (after == end + 1) continue;
    }
    for (long cpu = first; cpu <= last && cpu < 65536; ++cpu) cpus.push_back(static_cast<int>(cpu));
  }
  return cpus;
}

std::optional<double> MegahertzAfter(const std::string& line, const std::string& prefix) {
  const std::size_t at = line.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const char* start = line.c_str() + at + prefix.size();
  char* end = nullptr;
  const double mhz = std::strtod(start, &end);
  // The comparison includes the space before the unit, and !(mhz > 0) turns away NaN as well as
  // zero and negatives.
  if (end == start || !(mhz > 0) || std::strncmp(end, " MHz", 4) != 0) return std::nullopt;
  return mhz * 1e6;
}

std::optional<KernelCounterFigure> CounterFigureFromLog(const std::vector<std::string>& records) {
  std::optional<double> refined;
  std::optional<double> detected;
  for (const std::string& line : records) {
    // The first match of each kind is kept, and the scan goes on past a detected figure because a
    // refined one may follow it.
    if (!refined) refined = MegahertzAfter(line, "tsc: Refined TSC clocksource calibration: ");
    if (!detected) detected = MegahertzAfter(line, "tsc: Detected ");
  }
  if (refined) return KernelCounterFigure{*refined, "kernel log: Refined TSC clocksource calibration"};
  if (detected) return KernelCounterFigure{*detected, "kernel log: Detected processor"};
  return std::nullopt;
}

std::optional<std::uint64_t> WholeCount(std::uint64_t value, std::uint64_t enabled, std::uint64_t running) {
  if (running != enabled) return std::nullopt;
  return value;
}

}  // namespace tarvo::coreclock
