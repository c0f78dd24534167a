#include "coreclock/core_clock.h"

#include <algorithm>

#include "coreclock/notation.h"

namespace tarvo::coreclock {

std::string MethodName(Method method) {
  switch (method) {
    case Method::AdditionChain:
      return "addition chain";
    case Method::MultiplicationChain:
      return "multiplication chain";
    case Method::HardwareCounter:
      return "hardware counter";
  }
  return "unknown";
}

std::string MethodKey(Method method) {
  switch (method) {
    case Method::AdditionChain:
      return "addition_chain";
    case Method::MultiplicationChain:
      return "multiplication_chain";
    case Method::HardwareCounter:
      return "hardware_counter";
  }
  return "unknown";
}

std::optional<double> WorkHz(const CoreClockResult& result) {
  if (!result.hz) return std::nullopt;
  return *result.hz * (1.0 - result.stall_share);
}

Outcome OutcomeOf(const CoreClockResult& result) {
  switch (result.status) {
    case CpuStatus::NotAllowed:
      return Outcome::NotAllowed;
    case CpuStatus::PinFailed:
      return Outcome::Failed;
    case CpuStatus::Measured:
      break;
  }
  if (result.hz) return Outcome::Figure;
  const bool counted = result.multiplication.windows > 0 || (result.hardware && result.hardware->windows > 0);
  return counted ? Outcome::Disagreement : Outcome::Failed;
}

std::string OutcomeKey(Outcome outcome) {
  switch (outcome) {
    case Outcome::Figure:
      return "figure";
    case Outcome::Disagreement:
      return "disagreement";
    case Outcome::NotAllowed:
      return "not_allowed";
    case Outcome::Failed:
      return "failed";
  }
  return "unknown";
}

std::string StatusKey(CpuStatus status) {
  switch (status) {
    case CpuStatus::Measured:
      return "measured";
    case CpuStatus::NotAllowed:
      return "not_allowed";
    case CpuStatus::PinFailed:
      return "pin_failed";
  }
  return "unknown";
}

ClockSummary Summarise(const std::vector<CoreClockResult>& cpus) {
  std::vector<double> figures;
  for (const CoreClockResult& cpu : cpus) {
    if (cpu.hz) figures.push_back(*cpu.hz);
  }
  ClockSummary summary;
  if (figures.empty()) return summary;
  const auto [lowest, highest] = std::minmax_element(figures.begin(), figures.end());
  summary.cpus_with_figure = static_cast<int>(figures.size());
  summary.lowest_hz = *lowest;
  summary.highest_hz = *highest;
  summary.median_hz = Median(figures);
  return summary;
}

}  // namespace tarvo::coreclock
