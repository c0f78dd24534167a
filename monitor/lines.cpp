/*
 * Renders one sample as a single line of text, CSV or JSON. Each writer first sums up the latest
 * results over the CPUs, then adds the details CPU by CPU. For CSV, FigureOf reduces a record to
 * optional values and the cell helpers turn a missing one into an empty cell; JSON writes null
 * instead. CsvHeader and CsvLine must be given the same CPU list and make the same three passes
 * over it, or names and values no longer line up.
 */
#include "monitor/lines.h"

#include <cmath>
#include <map>

#include "coreclock/notation.h"
#include "coreclock/report.h"

namespace tarvo::monitor {

namespace {

using coreclock::CoreClockResult;
using coreclock::CpuRecord;

// Whole hertz in the C notation, or "" for no value.
std::string HzCell(const std::optional<double>& hz) {
  return hz ? coreclock::MachineNumber(std::round(*hz)) : std::string();
}

// Kept to the millisecond, or empty when there is no time.
std::string TimeCell(const std::optional<double>& unix_time) {
  return unix_time ? coreclock::MachineNumber(coreclock::Rounded(*unix_time, 3)) : std::string();
}

// A fraction to a millionth in the C notation, or "" for no value.
std::string FractionCell(const std::optional<double>& value) {
  return value ? coreclock::MachineNumber(coreclock::Rounded(*value, 6)) : std::string();
}

// Unknown gives an empty cell, so that it cannot be mistaken for false.
std::string BoolCell(const std::optional<bool>& value) {
  if (!value) return {};
  return *value ? "true" : "false";
}

// A JSON value from a cell: null for an empty one.
std::string OrNull(const std::string& cell) { return cell.empty() ? "null" : cell; }

// What each writer reads of one CPU's latest figure.
struct Figure {
  // A default Figure is all empty, which is also what a CPU without a record gets in the CSV.
  std::optional<double> hz;
  std::optional<double> spread;
  std::optional<double> uncertainty;
  std::optional<double> stall_share;
  // Not optional like the others: the empty string stands for no figure.
  std::string method;
  std::optional<bool> agreement;
  std::optional<double> kernel_hz;
  std::optional<double> probed_unix_time;
  std::optional<coreclock::Movement> movement;
  std::optional<double> wander_uncertainty;
};

// Fills in two steps. The kernel's frequency, the probe time and the agreement belong to the probe
// and are kept even when it gave no figure; everything after the test of hz describes a figure and
// stays empty without one.
Figure FigureOf(const CpuRecord& record) {
  Figure figure;
  if (!record.latest) return figure;
  const CoreClockResult& latest = *record.latest;
  figure.kernel_hz = latest.kernel_hz;
  figure.probed_unix_time = latest.probed_unix_time;
  // A CPU that was not probed has no cross-check to report, so its cell is empty rather than
  // false.
  if (latest.status == coreclock::CpuStatus::Probed) figure.agreement = latest.agreement;
  if (!latest.hz) return figure;
  figure.hz = latest.hz;
  figure.spread = latest.spread;
  figure.uncertainty = latest.uncertainty;
  figure.stall_share = latest.stall_share;
  figure.method = coreclock::MethodKey(latest.method);
  figure.movement = latest.movement;
  figure.wander_uncertainty = latest.wander_uncertainty;
  return figure;
}

// CsvLine appends its cells by hand in the order of these names, so a change here needs the same
// change there.
constexpr const char* kCsvCpuColumns[] = {"hz",        "spread",    "method",
                                          "agreement", "kernel_hz", "probed_unix_time"};
// A block of its own after the first block of all CPUs: with CPUs 0 and 1, cpu0_uncertainty comes
// after cpu1_probed_unix_time.
constexpr const char* kCsvLaterCpuColumns[] = {"uncertainty", "stall_share"};
// Added after those, so that every earlier column keeps its place.
constexpr const char* kCsvMovementCpuColumns[] = {
    "movement_lookback_seconds", "movement_figures", "movement_lowest_hz",  "movement_p10_hz",
    "movement_median_hz",        "movement_p90_hz",  "movement_highest_hz", "wander_uncertainty"};

}  // namespace

std::string TextLine(const MonitorSample& sample, const text::FormatSettings& settings) {
  std::string line = coreclock::LocalTimestamp(sample.unix_time);
  line += "  counter " +
          (sample.counter_rate_hz ? coreclock::Mhz(*sample.counter_rate_hz, settings, 1) : "?") + " MHz";
  if (sample.counter_invariant) line += *sample.counter_invariant ? " (invariant)" : " (not invariant)";

  const coreclock::ClockSummary span = coreclock::Summarise(LatestResults(sample));
  // Without a figure there is no lowest, median or highest to show, so the count is tested first.
  if (span.cpus_with_figure == 0) {
    line += "  core clock: no figure";
  } else {
    line += "  core clock lowest " + coreclock::Mhz(span.lowest_hz, settings, 1) + " median " +
            coreclock::Mhz(span.median_hz, settings, 1) + " highest " +
            coreclock::Mhz(span.highest_hz, settings, 1) + " MHz";
  }
  for (const CpuRecord& record : sample.cpus) {
    line += "  cpu" + std::to_string(record.cpu) + " ";
    if (!record.latest) {
      line += "none";
      continue;
    }
    const CoreClockResult& latest = *record.latest;
    // Gathered apart from the line, so that the brackets appear only when there is something to
    // put in them.
    std::string details;
    if (latest.hz) {
      line += coreclock::Mhz(*latest.hz, settings, 1);
      details = coreclock::PlusMinus(latest.uncertainty, settings);
      // The uncertainty text can be empty, and then the method comes first without a comma.
      details += (details.empty() ? "" : ", ") + coreclock::MethodName(latest.method);
      details += ", away " + coreclock::Percent(latest.stall_share, settings, 1) + " %";
      // One figure alone shows no movement, so the range is given from two figures on.
      if (latest.movement && latest.movement->figures > 1) {
        details += ", moved " + coreclock::Mhz(latest.movement->p10_hz, settings, 1) + " to " +
                   coreclock::Mhz(latest.movement->p90_hz, settings, 1) + " (10-90 % of " +
                   std::to_string(latest.movement->figures) + " in " +
                   coreclock::Decimal(latest.movement->lookback_seconds, settings, 1) + " s)";
      }
    } else {
      line += "none";
      details = coreclock::WhyNoFigure(latest);
    }
    if (latest.kernel_hz) {
      // Added with or without a figure; the semicolon sets the kernel's value apart from what the
      // probe itself found.
      details += (details.empty() ? "kernel " : "; kernel ") + coreclock::Mhz(*latest.kernel_hz, settings, 1);
    }
    if (!details.empty()) line += " (" + details + ")";
  }
  return line + "\n";
}

// Nine shared columns, then 6, 2 and 8 for each CPU in three passes: two CPUs give 9 + 12 + 4 + 16
// = 41 columns.
std::string CsvHeader(const std::vector<int>& cpus) {
  std::string line =
      "time,unix_time,interval_seconds,counter_hz,counter_invariant,core_clock_cpus_with_figure,"
      "core_clock_lowest_hz,core_clock_median_hz,core_clock_highest_hz";
  for (const int cpu : cpus) {
    for (const char* column : kCsvCpuColumns) line += ",cpu" + std::to_string(cpu) + "_" + column;
  }
  for (const int cpu : cpus) {
    for (const char* column : kCsvLaterCpuColumns) line += ",cpu" + std::to_string(cpu) + "_" + column;
  }
  for (const int cpu : cpus) {
    for (const char* column : kCsvMovementCpuColumns) line += ",cpu" + std::to_string(cpu) + "_" + column;
  }
  return line + "\n";
}

std::string CsvLine(const MonitorSample& sample, const std::vector<int>& cpus) {
  const coreclock::ClockSummary span = coreclock::Summarise(LatestResults(sample));
  // With no figure on any CPU the three clock cells stay empty instead of showing a number.
  const auto summary = [&](double hz) { return span.cpus_with_figure > 0 ? HzCell(hz) : std::string(); };
  std::string line = coreclock::UtcTimestamp(sample.unix_time);
  line += "," + TimeCell(sample.unix_time);
  line += "," + coreclock::MachineNumber(coreclock::Rounded(sample.interval_seconds, 6));
  line += "," + HzCell(sample.counter_rate_hz);
  line += "," + BoolCell(sample.counter_invariant);
  line += "," + std::to_string(span.cpus_with_figure);
  line += "," + summary(span.lowest_hz) + "," + summary(span.median_hz) + "," + summary(span.highest_hz);

  // The cells follow the caller's CPU list, not the order of the sample, so records are looked up
  // by number. A listed CPU that the sample lacks gets empty cells, which keeps every row as wide
  // as the header; a CPU that is not listed is left out.
  std::map<int, Figure> by_number;
  for (const CpuRecord& record : sample.cpus) by_number[record.cpu] = FigureOf(record);
  const auto figure_of = [&](int number) {
    const auto found = by_number.find(number);
    return found == by_number.end() ? Figure{} : found->second;
  };
  for (const int number : cpus) {
    const Figure cpu = figure_of(number);
    line += "," + HzCell(cpu.hz) + "," + FractionCell(cpu.spread) + "," + coreclock::CsvCell(cpu.method) +
            "," + BoolCell(cpu.agreement) + "," + HzCell(cpu.kernel_hz) + "," +
            TimeCell(cpu.probed_unix_time);
  }
  for (const int number : cpus) {
    const Figure cpu = figure_of(number);
    line += "," + FractionCell(cpu.uncertainty) + "," + FractionCell(cpu.stall_share);
  }
  for (const int number : cpus) {
    const Figure cpu = figure_of(number);
    const std::optional<coreclock::Movement>& m = cpu.movement;
    line += "," + (m ? coreclock::MachineNumber(coreclock::Rounded(m->lookback_seconds, 3)) : "");
    line += "," + (m ? std::to_string(m->figures) : "");
    // The zeros only fill the list when there is no movement; the test inside the loop then writes
    // empty cells, so they never reach the output.
    for (const double hz : {m ? m->lowest_hz : 0, m ? m->p10_hz : 0, m ? m->median_hz : 0, m ? m->p90_hz : 0,
                            m ? m->highest_hz : 0}) {
      line += "," + (m ? HzCell(hz) : "");
    }
    line += "," + FractionCell(cpu.wander_uncertainty);
  }
  return line + "\n";
}

// The same values as the other forms, but the CPUs are those of the sample, in its order, with no
// list from the caller.
std::string JsonLine(const MonitorSample& sample) {
  const coreclock::ClockSummary span = coreclock::Summarise(LatestResults(sample));
  std::string line = "{\"time\":" + coreclock::JsonString(coreclock::UtcTimestamp(sample.unix_time));
  line += ",\"unix_time\":" + OrNull(TimeCell(sample.unix_time));
  line += ",\"interval_seconds\":" + coreclock::MachineNumber(coreclock::Rounded(sample.interval_seconds, 6));
  line += ",\"counter\":{\"hz\":" + coreclock::JsonHz(sample.counter_rate_hz);
  line += ",\"invariant\":" + coreclock::JsonBool(sample.counter_invariant) + "}";
  line += ",\"core_clock\":{" + coreclock::JsonSummaryFields(span) + "}";
  line += ",\"cpus\":[";
  bool first = true;
  for (const CpuRecord& record : sample.cpus) {
    if (!first) line += ",";
    first = false;
    line += "{\"cpu\":" + std::to_string(record.cpu);
    if (record.latest) {
      const CoreClockResult& latest = *record.latest;
      line += coreclock::JsonFigureFields(latest);
      line +=
          ",\"spread\":" + (latest.hz ? coreclock::JsonNumber(coreclock::Rounded(latest.spread, 6)) : "null");
      line += ",\"probed_unix_time\":" + OrNull(TimeCell(latest.probed_unix_time));
      const std::string why = coreclock::WhyNoFigure(latest);
      // The note is null when there is no reason to give.
      line += ",\"note\":" + (why.empty() ? "null" : coreclock::JsonString(why));
    } else {
      // A CPU not probed yet still gets the keys spread, probed_unix_time and note, so a reader
      // finds them in every entry.
      line += coreclock::JsonFigureFieldsNull() + ",\"spread\":null,\"probed_unix_time\":null,\"note\":null";
    }
    line += "}";
  }
  return line + "]}\n";
}

}  // namespace tarvo::monitor
