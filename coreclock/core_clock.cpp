/*
 * Derives what displays need from finished probe results, without keeping state between calls.
 * Enumeration values index constant tables of words; a CPU's status, figure and window counts
 * decide its outcome; and the figures of several CPUs condense into one summary.
 */
#include "coreclock/core_clock.h"

#include <algorithm>
#include <cstddef>

#include "coreclock/notation.h"

namespace tarvo::coreclock {

namespace {

// One row per value, in the enumeration's order.
constexpr Words kMethodWords[] = {
    {"addition_chain", "addition chain", "add. chain"},
    {"multiplication_chain", "multiplication chain", "mul. chain"},
    {"hardware_counter", "hardware counter", "cycle counter"},
};
constexpr Words kOutcomeWords[] = {
    {"figure", "measured", "measured"},
    {"disagreement", "chains disagree", "chains disagree"},
    {"not_allowed", "not allowed", "not allowed"},
    {"failed", "failed", "failed"},
};
constexpr Words kStatusWords[] = {
    {"measured", "probed", "probed"},
    {"not_allowed", "not allowed", "not allowed"},
    {"pin_failed", "could not be moved there", "not reached"},
};
constexpr Words kUnknown = {"unknown", "unknown", "unknown"};

template <typename Enum, std::size_t N>
const Words& Lookup(const Words (&table)[N], Enum value) {
  const auto index = static_cast<std::size_t>(value);
  // A value past the last row, such as 4 for the four outcomes, yields kUnknown instead of reading
  // beyond the table.
  return index < N ? table[index] : kUnknown;
}

}  // namespace

const Words& WordsOf(Method method) { return Lookup(kMethodWords, method); }
const Words& WordsOf(Outcome outcome) { return Lookup(kOutcomeWords, outcome); }
const Words& WordsOf(CpuStatus status) { return Lookup(kStatusWords, status); }

std::optional<double> WorkHz(const CoreClockResult& result) {
  if (!result.hz) return std::nullopt;
  // A figure of 3.0 GHz with a stall share of 0.25 gives 2.25 GHz.
  return *result.hz * (1.0 - result.stall_share);
}

Outcome OutcomeOf(const CoreClockResult& result) {
  switch (result.status) {
    case CpuStatus::NotAllowed:
      return Outcome::NotAllowed;
    case CpuStatus::PinFailed:
      return Outcome::Failed;
    case CpuStatus::Probed:
      break;
  }
  if (result.hz) return Outcome::Figure;
  // Without a figure, counted multiplication or hardware windows mean disagreement; addition
  // windows alone still leave the probe failed.
  const bool counted = result.multiplication.windows > 0 || (result.hardware && result.hardware->windows > 0);
  return counted ? Outcome::Disagreement : Outcome::Failed;
}

ClockSummary Summarise(const std::vector<CoreClockResult>& cpus) {
  std::vector<double> figures;
  for (const CoreClockResult& cpu : cpus) {
    if (cpu.hz) figures.push_back(*cpu.hz);
  }
  ClockSummary summary;
  // The summary stays all zero here; minmax_element on an empty range would return end iterators,
  // which must not be dereferenced.
  if (figures.empty()) return summary;
  const auto [lowest, highest] = std::minmax_element(figures.begin(), figures.end());
  summary.cpus_with_figure = static_cast<int>(figures.size());
  summary.lowest_hz = *lowest;
  summary.highest_hz = *highest;
  summary.median_hz = Median(figures);
  return summary;
}

}  // namespace tarvo::coreclock
