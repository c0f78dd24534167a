// The core clock's figures written out: the one-off measurement as text for
// people and as one JSON object for programs, and the pieces that every writer
// of a CPU's figure shares (the monitor's lines, the window's table and CSV).
#pragma once

#include <optional>
#include <string>

#include "coreclock/core_clock.h"
#include "platform/text/format.h"

namespace tarvo::coreclock {

// The CPUs' summary as JSON members, without braces:
// "cpus_with_figure":N,"lowest_hz":…,"median_hz":…,"highest_hz":… (null
// frequencies when no CPU has a figure).
std::string JsonSummaryFields(const ClockSummary& summary);
// Why a result has no figure, for people ("" when it has one): "this process
// may not run on it", "the probe could not be moved there", "the chains
// disagree: addition faster than multiplication", "no window could be timed".
std::string WhyNoFigure(const CoreClockResult& result);

// The figure fields of a CPU's JSON object, each after a comma:
// ,"hz":…,"uncertainty":…,"stall_share":…,"work_hz":…,"method":…,
// "agreement":…,"contention":…,"outcome":…,"kernel_hz":…,"movement":{…},
// "wander_uncertainty":…,"check_sigmas":…
// Frequencies in whole Hz, shares as fractions, what is missing as null.
// `uncertainty` is the figure's own; `movement` is the clock's over the
// result's look-back; `wander_uncertainty` the deprecated forecast.
std::string JsonFigureFields(const CoreClockResult& result);
// The same fields, every one null (a CPU not probed yet).
std::string JsonFigureFieldsNull();

// One row per probe for a CSV file of the figures' history: the header
// "time,cpu,hz,uncertainty,method,state", then UTC times with milliseconds,
// whole Hz, the uncertainty as a fraction, the method's key and the
// outcome's key; what is missing is an empty cell.
std::string ProbeCsvHeader();
std::string ProbeCsvRow(const CoreClockResult& result);
// The same row from what a history keeps of a probe, without the line end.
struct ProbeCsvFields {
  double unix_time = 0;
  int cpu = -1;
  std::optional<double> hz;
  double uncertainty = 0;
  std::optional<Method> method;  // none for a CPU that was not measured
  Outcome outcome = Outcome::Figure;
};
std::string ProbeCsvCells(const ProbeCsvFields& fields);

// Several lines, each ending with "\n", numbers with the settings' separators.
std::string FormatMeasurementText(const MachineMeasurement& measurement,
                                  const text::FormatSettings& settings = text::FormatSettings::Default());

// One JSON object on one line, ending with "\n". README.md lists the fields.
std::string FormatMeasurementJson(const MachineMeasurement& measurement, const std::string& program_version);

}  // namespace tarvo::coreclock
