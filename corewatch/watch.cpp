/*
 * Turns probe results into one trail per CPU, with the counter rate in a trail of its own, and
 * renders them as table rows and CSV text. Add and AddCounterRate share latest_unix_time_, so
 * times never run backwards across all lines together. The first result of a new CPU shrinks the
 * existing trails before its own is made, which keeps them within one budget. Rows works from the
 * last results held per CPU, Csv from the thinned trails.
 */
#include "corewatch/watch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "coreclock/notation.h"
#include "coreclock/report.h"

namespace tarvo::corewatch {

namespace {

// NaN is unequal to itself, which is what TrailPoint::HasFigure tests.
constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::string StateName(const std::optional<coreclock::Outcome>& outcome) {
  return outcome ? coreclock::OutcomeName(*outcome) : "no figure yet";
}

std::vector<std::string> TableColumns() {
  return {"CPU",           "Core clock",          "Uncertainty", "Method",
          "State",         "Work per second",     "Away",        "Kernel's figure",
          "10-90 %, 60 s", "Lowest-highest, 60 s"};
}

std::vector<std::string> TableCells(const CpuRow& row) {
  // The order must match TableColumns title by title: `away` is seventh in both. `reason` has no
  // column and is left out.
  return {row.name, row.clock, row.uncertainty, row.method, row.state_text,
          row.work, row.away,  row.kernel,      row.moved,  row.range};
}

TrailPoint PointOf(const coreclock::CoreClockResult& result, double unix_time) {
  TrailPoint point;
  point.unix_time = unix_time;
  point.hz = result.hz ? *result.hz : kNoFigure;
  point.uncertainty = result.hz ? static_cast<float>(result.uncertainty) : 0.0F;
  if (result.kernel_hz && *result.kernel_hz > 0) {
    // The limit comes before the cast because converting a double too large for the integer type
    // is undefined. 3,400,000,000 Hz is kept as 3,400,000 kHz.
    point.kernel_khz = static_cast<std::uint32_t>(
        std::min(std::round(*result.kernel_hz / 1000.0), double{std::numeric_limits<std::uint32_t>::max()}));
  }
  point.outcome = coreclock::OutcomeOf(result);
  point.method = result.method;
  if (result.hz && result.movement) {
    // Clamped at both ends, since unlike the kernel's figure these are not checked for being
    // positive first, and casting a negative double to an unsigned type is undefined.
    const auto khz = [](double hz) {
      return static_cast<std::uint32_t>(
          std::clamp(std::round(hz / 1000.0), 0.0, double{std::numeric_limits<std::uint32_t>::max()}));
    };
    point.p10_khz = khz(result.movement->p10_hz);
    point.p90_khz = khz(result.movement->p90_hz);
  }
  return point;
}

// The latest time begins at the start time, so no point can lie before the chart's zero. counter_
// takes the whole budget until a CPU appears; its initializer reads point_budget_, which must
// therefore stay declared ahead of it.
CoreClockWatch::CoreClockWatch(double start_unix_time, std::size_t point_budget)
    : start_unix_time_(start_unix_time),
      point_budget_(point_budget),
      latest_unix_time_(start_unix_time),
      counter_(ShareOfBudget(0)) {}

// The extra one is the counter rate's line: 100,000 points and 64 CPUs give 100,000 / 65 = 1538
// each.
std::size_t CoreClockWatch::ShareOfBudget(std::size_t cpus) const { return point_budget_ / (cpus + 1); }

void CoreClockWatch::Add(const coreclock::CoreClockResult& result) {
  // A result without a time, or with one earlier than the latest seen on any line, takes that
  // latest time.
  const double unix_time = std::max(result.probed_unix_time.value_or(latest_unix_time_), latest_unix_time_);
  latest_unix_time_ = unix_time;
  auto found = cpus_.find(result.cpu);
  if (found == cpus_.end()) {
    // A new line: every line's share shrinks.
    const std::size_t share = ShareOfBudget(cpus_.size() + 1);
    for (auto& [cpu, entry] : cpus_) entry->trail.SetCapacity(share);
    counter_.SetCapacity(share);
    // The golden ratio's fractions spread the trails' first thinnings evenly.
    const double phase = std::fmod(static_cast<double>(cpus_.size() + 1) * 0.6180339887, 1.0);
    // The first three CPUs get phases of about 0.618, 0.236 and 0.854. The number depends on the
    // order in which CPUs are first seen, not on the CPU's own number.
    found = cpus_.emplace(result.cpu, std::make_unique<Cpu>(share, phase)).first;
  }
  Cpu& cpu = *found->second;
  cpu.trail.Add(PointOf(result, unix_time));
  cpu.latest = result;
  cpu.latest->probed_unix_time = unix_time;
  // Copied from cpu.latest rather than from `result`, so it carries the adjusted time. A probe
  // without a figure leaves the previous one in place.
  if (result.hz) cpu.last_figure = cpu.latest;
}

void CoreClockWatch::AddCounterRate(double unix_time, double hz) {
  unix_time = std::max(unix_time, latest_unix_time_);
  latest_unix_time_ = unix_time;
  TrailPoint point;
  point.unix_time = unix_time;
  // Zero, negative, NaN and infinite rates become a point without a figure, so the sample still
  // has its place in time.
  point.hz = hz > 0 && std::isfinite(hz) ? hz : kNoFigure;
  point.outcome = hz > 0 ? coreclock::Outcome::Figure : coreclock::Outcome::Failed;
  counter_.Add(point);
}

std::vector<int> CoreClockWatch::Cpus() const {
  std::vector<int> cpus;
  cpus.reserve(cpus_.size());
  for (const auto& [cpu, entry] : cpus_) cpus.push_back(cpu);
  return cpus;
}

// Entries are never removed and each sits in its own heap block, so the pointer outlasts later
// Adds, while the trail behind it goes on changing.
const ClockTrail* CoreClockWatch::TrailOf(int cpu) const {
  const auto found = cpus_.find(cpu);
  return found == cpus_.end() ? nullptr : &found->second->trail;
}

const coreclock::CoreClockResult* CoreClockWatch::Latest(int cpu) const {
  const auto found = cpus_.find(cpu);
  return found == cpus_.end() || !found->second->latest ? nullptr : &*found->second->latest;
}

const coreclock::CoreClockResult* CoreClockWatch::LastFigure(int cpu) const {
  const auto found = cpus_.find(cpu);
  return found == cpus_.end() || !found->second->last_figure ? nullptr : &*found->second->last_figure;
}

// Each row mixes two results: state, reason and the kernel's figure come from the latest probe,
// the rest from the last one that gave a figure. After a probe with 3421 MHz and then one without
// a figure, the row still shows 3,421 MHz beside the second probe's state.
std::vector<CpuRow> CoreClockWatch::Rows(const text::FormatSettings& settings) const {
  std::vector<CpuRow> rows;
  rows.reserve(cpus_.size());
  for (const auto& [number, entry] : cpus_) {
    CpuRow row;
    row.cpu = number;
    row.name = "CPU " + std::to_string(number);
    const std::optional<coreclock::CoreClockResult>& latest = entry->latest;
    const std::optional<coreclock::CoreClockResult>& figure = entry->last_figure;
    if (latest) row.outcome = coreclock::OutcomeOf(*latest);
    row.state_text = StateName(row.outcome);
    if (latest) row.reason = coreclock::WhyNoFigure(*latest);
    if (figure) {
      // Reading hz without a check is valid because Add sets last_figure only from a result that
      // has one.
      row.clock = coreclock::Mhz(*figure->hz, settings, 0) + " MHz";
      row.uncertainty = coreclock::PlusMinus(figure->uncertainty, settings);
      row.method = coreclock::MethodName(figure->method);
      // The cycle counter's figure stands without the chains, but not unchallenged.
      if (figure->method == coreclock::Method::HardwareCounter && !figure->agreement) {
        row.method += ", not confirmed by the chains";
      }
      if (const std::optional<double> work = coreclock::WorkHz(*figure)) {
        row.work = coreclock::Mhz(*work, settings, 0) + " MHz";
      }
      row.away = coreclock::Percent(figure->stall_share, settings, 1) + " %";
      if (figure->movement) {
        const coreclock::Movement& m = *figure->movement;
        row.moved =
            coreclock::Mhz(m.p10_hz, settings, 0) + "-" + coreclock::Mhz(m.p90_hz, settings, 0) + " MHz";
        row.range = coreclock::Mhz(m.lowest_hz, settings, 0) + "-" +
                    coreclock::Mhz(m.highest_hz, settings, 0) + " MHz";
      }
    }
    const coreclock::CoreClockResult* kernel_source = latest ? &*latest : nullptr;
    if (kernel_source != nullptr && kernel_source->kernel_hz) {
      row.kernel = coreclock::Mhz(*kernel_source->kernel_hz, settings, 0) + " MHz";
    }
    rows.push_back(row);
  }
  return rows;
}

std::string CoreClockWatch::Csv() const {
  struct Row {
    double unix_time;
    int cpu;
    TrailPoint point;
  };
  std::vector<Row> rows;
  rows.reserve(ProbesKept());
  for (const auto& [cpu, entry] : cpus_) {
    for (const TrailPoint& point : entry->trail.Points()) rows.push_back({point.unix_time, cpu, point});
  }
  // Oldest first; a CPU's rows keep their order, CPUs in order at equal times.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.unix_time != b.unix_time ? a.unix_time < b.unix_time : a.cpu < b.cpu;
  });

  std::string csv = coreclock::ProbeCsvHeader();
  // A line feed at the end of the header is taken off first, so this row ends in CR LF like the
  // others.
  if (!csv.empty() && csv.back() == '\n') csv.pop_back();
  csv += "\r\n";
  csv.reserve(csv.size() + rows.size() * 64);
  for (const Row& row : rows) {
    coreclock::ProbeCsvFields fields;
    fields.unix_time = row.unix_time;
    fields.cpu = row.cpu;
    if (row.point.HasFigure()) {
      fields.hz = row.point.hz;
      fields.uncertainty = row.point.uncertainty;
    }
    const bool measured = row.point.outcome == coreclock::Outcome::Figure ||
                          row.point.outcome == coreclock::Outcome::Disagreement;
    // A point holds some method whatever its outcome, MultiplicationChain by default, so it is
    // passed on only for the two outcomes that count as measured.
    if (measured) fields.method = row.point.method;
    fields.outcome = row.point.outcome;
    csv += coreclock::ProbeCsvCells(fields);
    csv += "\r\n";
  }
  return csv;
}

// Counts the CPUs' trails without the counter rate's, which matches the rows Csv writes.
std::size_t CoreClockWatch::ProbesKept() const {
  std::size_t kept = 0;
  for (const auto& [cpu, entry] : cpus_) kept += entry->trail.Size();
  return kept;
}

std::size_t CoreClockWatch::BytesHeld() const {
  std::size_t bytes = sizeof(*this) + counter_.BytesHeld();
  for (const auto& [cpu, entry] : cpus_) {
    bytes += sizeof(Cpu) + entry->trail.BytesHeld();
  }
  return bytes;
}

}  // namespace tarvo::corewatch
