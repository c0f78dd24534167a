/*
 * Turns a LoadTestResult into a text table, a JSON object, CSV rows and the points of a chart. The
 * three writers go through the steps in order and, within a step, through its CPUs. Text and JSON
 * also tell of steps that did not run, while the CSV and the points skip them. Where a CPU has no
 * hz, its uncertainty and stall share are not written as numbers. Nothing here changes the result
 * or keeps state between calls.
 */
#include "loadtest/load_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "coreclock/notation.h"

namespace tarvo::loadtest {

namespace {

using coreclock::JsonHz;
using coreclock::JsonNumber;
using coreclock::JsonString;

// A text longer than the width is kept whole, so it pushes the rest of its line to the right
// instead of being cut.
std::string Pad(std::string text, std::size_t width) {
  // Columns are counted in characters; the locale's separators are ASCII or
  // a few bytes of UTF-8, so count lead bytes only.
  std::size_t shown = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, which the mask turns into 0x80. A narrow
  // no-break space (E2 80 AF) thus counts as one character: E2 gives 0xC0, the other two give
  // 0x80.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) ++shown;
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

std::string JsonCpuList(const std::vector<int>& cpus) {
  std::string json = "[";
  for (std::size_t i = 0; i < cpus.size(); ++i) json += (i > 0 ? "," : "") + std::to_string(cpus[i]);
  return json + "]";
}

std::string NullOr(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

}  // namespace

std::string CpuListText(const std::vector<int>& cpus) {
  std::string text;
  // j moves to the last CPU of the consecutive run that starts at i. For 0 1 2 3 5 6 the first
  // pass stops at 3 and writes "0-3"; 5 6 is a run of two, so each is written by its own pass,
  // giving "0-3 5 6". The list must be ascending for runs to be found.
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!text.empty()) text += " ";
    if (j >= i + 2) {
      text += std::to_string(cpus[i]) + "-" + std::to_string(cpus[j]);
      i = j + 1;
    } else {
      text += std::to_string(cpus[i]);
      ++i;
    }
  }
  return text;
}

std::string FormatLoadTestText(const LoadTestResult& result, const text::FormatSettings& settings) {
  std::string text = "Load test: " + coreclock::MachineNumber(result.seconds) + " s a step; CPUs " +
                     CpuListText(result.online) + " online, " + CpuListText(result.allowed) +
                     " allowed to this process.\n";
  std::string counts;
  for (const int count : result.plan.busy_counts)
    counts += (counts.empty() ? "" : ", ") + std::to_string(count);
  text += "Each CPU busy alone, then " + (counts.empty() ? std::string("no more") : counts) +
          " busy at once (the lowest CPUs)" +
          (result.plan.counts_subset ? std::string(", a subset of the counts") : std::string()) + ".\n";
  for (const LoadKind kind : kLoadKinds) {
    const KindSupport& support = result.kinds.Of(kind);
    text += "  " + LoadKindName(kind) + ": " +
            (support.available ? "runs" : "not available: " + support.why_not) + "\n";
  }
  if (result.cancelled) text += "Cancelled: the steps after the last one shown did not run.\n";
  text += "\n";
  text += Pad("Load", 16) + Pad("Busy CPUs", 11) + Pad("CPU", 5) + Pad("State", 6) + Pad("Clock", 22) +
          Pad("Lowest", 11) + Pad("Median", 11) + Pad("Highest", 11) + "Stall\n";
  for (const StepResult& step : result.steps) {
    if (!step.ran) {
      // A kind that is missing is said once above.
      if (!result.kinds.Of(step.step.load).available) continue;
      // The kind could run but this step did not, for instance after a cancel: one line with the
      // reason replaces the CPU rows.
      text += Pad(LoadKindName(step.step.load), 16) + Pad(CpuListText(step.step.busy_cpus), 11) +
              "not run: " + step.why_not + "\n";
      continue;
    }
    // The load and the busy CPUs stand on the step's first row only; later rows get 27 spaces, the
    // width of those two columns (16 + 11).
    bool first = true;
    for (const CpuUnderLoad& cpu : step.cpus) {
      std::string line =
          first ? Pad(LoadKindName(step.step.load), 16) + Pad(CpuListText(step.step.busy_cpus), 11)
                : Pad("", 27);
      first = false;
      line += Pad(std::to_string(cpu.cpu), 5) + Pad(cpu.busy ? "busy" : "idle", 6);
      if (cpu.hz) {
        line += Pad(coreclock::ClockText(*cpu.hz, cpu.uncertainty, settings), 22);
        if (cpu.movement) {
          line += Pad(coreclock::Mhz(cpu.movement->lowest_hz, settings, 0), 11) +
                  Pad(coreclock::Mhz(cpu.movement->median_hz, settings, 0), 11) +
                  Pad(coreclock::Mhz(cpu.movement->highest_hz, settings, 0), 11);
        } else {
          // Fills the three columns of 11, so that the stall share stays under its heading.
          line += Pad("", 33);
        }
        line += coreclock::Percent(cpu.stall_share, settings, 1) + " %";
      } else {
        line += "no figure: " + cpu.why_no_figure;
      }
      text += line + "\n";
    }
  }
  return text;
}

std::string FormatLoadTestJson(const LoadTestResult& result, const std::string& program_version) {
  std::string json = "{\"program\":" + JsonString("TARVO CPU Speed");
  json += ",\"version\":" + JsonString(program_version);
  json += ",\"seconds\":" + JsonNumber(result.seconds);
  json += ",\"cancelled\":" + std::string(result.cancelled ? "true" : "false");
  json += ",\"busy_counts\":" + JsonCpuList(result.plan.busy_counts);
  json += ",\"counts_subset\":" + std::string(result.plan.counts_subset ? "true" : "false");
  json += ",\"loads\":[";
  for (std::size_t i = 0; i < kLoadKinds.size(); ++i) {
    const KindSupport& support = result.kinds.Of(kLoadKinds[i]);
    json += std::string(i > 0 ? "," : "") + "{\"load\":" + JsonString(LoadKindKey(kLoadKinds[i])) +
            ",\"available\":" + (support.available ? "true" : "false") +
            ",\"why_not\":" + NullOr(support.why_not) + "}";
  }
  json += "],\"steps\":[";
  // Unlike the text, this lists the steps of an unavailable kind too, with "ran" false and the
  // reason in "why_not".
  for (std::size_t s = 0; s < result.steps.size(); ++s) {
    const StepResult& step = result.steps[s];
    json += std::string(s > 0 ? "," : "") + "{\"busy_cpus\":" + JsonCpuList(step.step.busy_cpus);
    json += ",\"load\":" + JsonString(LoadKindKey(step.step.load));
    json +=
        ",\"seconds\":" + (step.ran ? JsonNumber(coreclock::Rounded(step.seconds, 3)) : std::string("null"));
    json += ",\"ran\":" + std::string(step.ran ? "true" : "false");
    json += ",\"why_not\":" + NullOr(step.why_not);
    json += ",\"cpus\":[";
    for (std::size_t c = 0; c < step.cpus.size(); ++c) {
      const CpuUnderLoad& cpu = step.cpus[c];
      json += std::string(c > 0 ? "," : "") + "{\"cpu\":" + std::to_string(cpu.cpu);
      json += ",\"busy\":" + std::string(cpu.busy ? "true" : "false");
      json += ",\"hz\":" + JsonHz(cpu.hz);
      // SummariseProbes sets the uncertainty and the stall share only together with hz. Without hz
      // they are written as null, so that a default is not taken for a measurement.
      json += ",\"uncertainty\":" + (cpu.hz ? JsonNumber(cpu.uncertainty) : std::string("null"));
      json += ",\"movement\":" + coreclock::JsonMovement(cpu.movement);
      json += ",\"stall_share\":" + (cpu.hz ? JsonNumber(cpu.stall_share) : std::string("null"));
      json += ",\"figures\":" + std::to_string(cpu.figures);
      json += ",\"why_no_figure\":" + NullOr(cpu.why_no_figure);
      json += "}";
    }
    json += "]}";
  }
  json += "]}\n";
  return json;
}

std::string FormatLoadTestCsv(const LoadTestResult& result) {
  std::string csv =
      "load,busy_count,busy_cpus,cpu,busy,hz,uncertainty,lowest_hz,median_hz,highest_hz,stall_share,"
      "figures\n";
  for (const StepResult& step : result.steps) {
    if (!step.ran) continue;
    for (const CpuUnderLoad& cpu : step.cpus) {
      csv += LoadKindKey(step.step.load) + "," + std::to_string(step.step.busy_cpus.size()) + "," +
             coreclock::CsvCell(CpuListText(step.step.busy_cpus)) + "," + std::to_string(cpu.cpu) + "," +
             (cpu.busy ? "1" : "0") + ",";
      // Both branches write the same number of commas, two here and three for the movement below,
      // so a row keeps its 12 fields whatever is missing.
      if (cpu.hz) {
        csv += JsonHz(cpu.hz) + "," + coreclock::MachineNumber(cpu.uncertainty) + ",";
      } else {
        csv += ",,";
      }
      if (cpu.movement) {
        csv += JsonHz(cpu.movement->lowest_hz) + "," + JsonHz(cpu.movement->median_hz) + "," +
               JsonHz(cpu.movement->highest_hz) + ",";
      } else {
        csv += ",,,";
      }
      csv += (cpu.hz ? coreclock::MachineNumber(cpu.stall_share) : std::string()) + "," +
             std::to_string(cpu.figures) + "\n";
    }
  }
  return csv;
}

std::vector<LoadPoint> LoadPoints(const LoadTestResult& result) {
  // The key is load kind, then count of busy CPUs, and the map's order makes the points come out
  // sorted that way. Steps with the same key share a group, such as those with one CPU busy alone.
  // The pointers refer into result, which stays unchanged during the call.
  std::map<std::pair<int, int>, std::vector<const CpuUnderLoad*>> groups;
  for (const StepResult& step : result.steps) {
    if (!step.ran) continue;
    const int count = static_cast<int>(step.step.busy_cpus.size());
    for (const CpuUnderLoad& cpu : step.cpus)
      if (cpu.busy && cpu.hz) groups[{static_cast<int>(step.step.load), count}].push_back(&cpu);
  }
  std::vector<LoadPoint> points;
  for (const auto& [key, cpus] : groups) {
    LoadPoint point;
    point.load = static_cast<LoadKind>(key.first);
    point.busy_count = key.second;
    for (const CpuUnderLoad* cpu : cpus) {
      point.hz += *cpu->hz;
      point.uncertainty = std::max(point.uncertainty, cpu->uncertainty);
    }
    // A group is created when its first CPU is added, so the size is at least 1. CPUs at 5.0 and
    // 4.8 GHz with uncertainties 0.001 and 0.003 give 4.9 GHz and 0.003.
    point.hz /= static_cast<double>(cpus.size());
    points.push_back(point);
  }
  return points;
}

}  // namespace tarvo::loadtest
