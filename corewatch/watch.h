// What the core-clock window shows, without the window: every CPU's core clock
// over time (one trail each), the counter rate beside them, the latest state
// of each CPU for the table, and the history as a CSV file.
//
// Memory stays bounded whatever the period and however long the program runs:
// the trails share a budget of points (kDefaultPointBudget, all lines
// together), each trail thinning its older probes (trail.h). A point of the
// budget costs 40 to 60 bytes here (a stretch keeps two points in 80 bytes,
// the newest part keeps room for twice its share) and about 35 more in the
// copies a chart keeps (bench/bench_corewatch: 9 MB in all at 64 CPUs), so the
// window's history stays well under 16 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/core_clock.h"
#include "corewatch/trail.h"
#include "platform/text/format.h"

namespace tarvo::corewatch {

inline constexpr std::size_t kDefaultPointBudget = 100'000;

// The state of a CPU in the table: its latest probe's outcome (the words are
// coreclock's, WordsOf), or "no figure yet" before its first probe ended.
std::string StateName(const std::optional<coreclock::Outcome>& outcome);

// One row of the window's table: the texts of its cells.
struct CpuRow {
  int cpu = -1;
  std::optional<coreclock::Outcome> outcome;  // the latest probe's; none before the first
  std::string name;                           // "CPU 0"
  std::string clock;                          // "3,421 MHz", the latest figure; "" before the first
  std::string uncertainty;                    // "± 0.1 %", the figure's own
  std::string moved;       // "2,950-3,210 MHz": the 10th to 90th percentile over the last 60 s
  std::string range;       // "2,610-3,240 MHz": the lowest to the highest figure over the last 60 s
  std::string method;      // "multiplication chain"
  std::string state_text;  // StateName
  std::string reason;      // why the latest probe gave no figure ("" when it gave one)
  std::string work;        // "3,300 MHz": the work per second, the figure less the time away
  std::string away;        // "3.5 %": the share of time the CPU was away
  std::string kernel;      // "3,400 MHz", the kernel's figure, "" where it has none
};

// The column titles of the table, in the order of CpuRow's texts.
std::vector<std::string> TableColumns();
// A row's cells in that order.
std::vector<std::string> TableCells(const CpuRow& row);

class CoreClockWatch {
 public:
  // `start_unix_time` is the program's start: the chart's time 0.
  explicit CoreClockWatch(double start_unix_time, std::size_t point_budget = kDefaultPointBudget);

  // A probe's result (it must carry probed_unix_time; one without is taken as
  // made at the latest time so far). CPUs appear as they are first seen.
  void Add(const coreclock::CoreClockResult& result);
  // The counter rate over a sample that ended at `unix_time`.
  void AddCounterRate(double unix_time, double hz);

  double StartUnixTime() const { return start_unix_time_; }
  // Seconds since the start (the chart's X) for a time.
  double SecondsOf(double unix_time) const { return unix_time - start_unix_time_; }

  // The CPUs seen so far, ascending.
  std::vector<int> Cpus() const;
  // A CPU's trail (null for a CPU not seen), and the counter rate's.
  const ClockTrail* TrailOf(int cpu) const;
  const ClockTrail& CounterTrail() const { return counter_; }
  // The newest result of each CPU, and the newest that gave a figure.
  const coreclock::CoreClockResult* Latest(int cpu) const;
  const coreclock::CoreClockResult* LastFigure(int cpu) const;

  // The table: one row per CPU seen, ascending, texts in the user's format.
  std::vector<CpuRow> Rows(const text::FormatSettings& settings) const;

  // The whole history as CSV: the header row "time,cpu,hz,uncertainty,method,
  // state", then one row per probe kept, oldest first (the CPUs' rows merged
  // by time), every line ending with CR LF.
  std::string Csv() const;
  std::size_t ProbesKept() const;

  // Bytes held by the trails (for the budget and its benchmark).
  std::size_t BytesHeld() const;

 private:
  struct Cpu {
    Cpu(std::size_t capacity, double phase) : trail(capacity, phase) {}
    ClockTrail trail;
    std::optional<coreclock::CoreClockResult> latest;
    std::optional<coreclock::CoreClockResult> last_figure;
  };
  // Each line's share of the budget: the counter rate's line and one per CPU.
  std::size_t ShareOfBudget(std::size_t cpus) const;

  double start_unix_time_;
  std::size_t point_budget_;
  double latest_unix_time_ = 0;
  std::map<int, std::unique_ptr<Cpu>> cpus_;
  ClockTrail counter_;
};

// The point of a result as a trail keeps it.
TrailPoint PointOf(const coreclock::CoreClockResult& result, double unix_time);

}  // namespace tarvo::corewatch
