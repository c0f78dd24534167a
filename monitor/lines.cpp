#include "monitor/lines.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "monitor/notation.h"

namespace tarvo::monitor {

namespace {

// MHz with one decimal, the locale's thousands and decimal separators: "3,650.2".
std::string Mhz(double hz, const text::FormatSettings& settings) {
  const std::int64_t tenths = text::RoundHalfEven(static_cast<long double>(hz) / 100'000.0L);
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  std::string result = tenths < 0 ? "-" : "";
  result += text::FormatNumber(static_cast<long double>(magnitude / 10), settings);
  result += settings.DecimalSeparator;
  result += static_cast<char>('0' + magnitude % 10);
  return result;
}

// Whole hertz in the C notation, or "" for no value.
std::string HzCell(double hz) { return std::isfinite(hz) ? MachineNumber(std::round(hz)) : std::string(); }

std::string TimeCell(double unix_time) {
  return std::isfinite(unix_time) ? MachineNumber(Rounded(unix_time, 3)) : "";
}

// "true", "false", or "" for no value.
std::string BoolCell(const std::optional<bool>& value) {
  if (!value) return {};
  return *value ? "true" : "false";
}

// A JSON string literal.
std::string JsonString(const std::string& value) {
  std::string result = "\"";
  for (const char c : value) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\t') {
      result += "\\t";
    } else if (code < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      result += "\\u00";
      result += kHex[code >> 4];
      result += kHex[code & 0xF];
    } else {
      result += c;
    }
  }
  return result + "\"";
}

// A JSON number, or null for no value.
std::string JsonNumber(const std::string& cell) { return cell.empty() ? "null" : cell; }

// A CSV cell: quoted when it holds a comma, a quote or a line break.
std::string CsvCell(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string result = "\"";
  for (const char c : value) {
    if (c == '"') result += '"';
    result += c;
  }
  return result + "\"";
}

// A fraction in the C notation to a millionth, or "" for no value.
std::string FractionCell(double value) {
  return std::isfinite(value) ? MachineNumber(Rounded(value, 6)) : "";
}

// A fraction as a percentage with two decimals and the locale's decimal separator: "0.12".
std::string Percent(double fraction, const text::FormatSettings& settings) {
  const std::int64_t hundredths = text::RoundHalfEven(static_cast<long double>(fraction) * 10'000.0L);
  const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  std::string result = hundredths < 0 ? "-" : "";
  result += std::to_string(magnitude / 100);
  result += settings.DecimalSeparator;
  result += static_cast<char>('0' + magnitude % 100 / 10);
  result += static_cast<char>('0' + magnitude % 10);
  return result;
}

constexpr const char* kCsvCpuColumns[] = {"hz",        "spread",    "method",
                                          "agreement", "kernel_hz", "probed_unix_time"};

}  // namespace

std::string TextLine(const MonitorSample& sample, const text::FormatSettings& settings) {
  std::string line = LocalTimestamp(sample.unix_time);
  line += "  counter " + Mhz(sample.counter_rate_hz, settings) + " MHz";
  if (sample.counter_invariant) line += *sample.counter_invariant ? " (invariant)" : " (not invariant)";

  const ClockSpan span = Summarize(sample.cpus);
  if (span.count == 0) {
    line += "  core clock: no figure";
  } else {
    line += "  core clock lowest " + Mhz(span.lowest_hz, settings) + " median " +
            Mhz(span.median_hz, settings) + " highest " + Mhz(span.highest_hz, settings) + " MHz";
  }
  for (const CpuClock& cpu : sample.cpus) {
    line += "  cpu" + std::to_string(cpu.cpu) + " ";
    std::string details;
    if (std::isfinite(cpu.hz)) {
      line += Mhz(cpu.hz, settings);
      if (std::isfinite(cpu.spread)) details = "spread " + Percent(cpu.spread, settings) + " %";
      if (!cpu.method_name.empty()) details += (details.empty() ? "" : ", ") + cpu.method_name;
    } else {
      line += "none";
      details = cpu.note;
    }
    if (std::isfinite(cpu.kernel_hz)) {
      details += (details.empty() ? "kernel " : "; kernel ") + Mhz(cpu.kernel_hz, settings);
    }
    if (!details.empty()) line += " (" + details + ")";
  }
  return line + "\n";
}

std::string CsvHeader(const std::vector<int>& cpus) {
  std::string line =
      "time,unix_time,interval_seconds,counter_hz,counter_invariant,core_clock_cpus_with_figure,"
      "core_clock_lowest_hz,core_clock_median_hz,core_clock_highest_hz";
  for (const int cpu : cpus) {
    for (const char* column : kCsvCpuColumns) line += ",cpu" + std::to_string(cpu) + "_" + column;
  }
  return line + "\n";
}

std::string CsvLine(const MonitorSample& sample, const std::vector<int>& cpus) {
  const ClockSpan span = Summarize(sample.cpus);
  std::string line = UtcTimestamp(sample.unix_time);
  line += "," + TimeCell(sample.unix_time);
  line += "," + MachineNumber(Rounded(sample.interval_seconds, 6));
  line += "," + HzCell(sample.counter_rate_hz);
  line += "," + BoolCell(sample.counter_invariant);
  line += "," + std::to_string(span.count);
  line += "," + HzCell(span.lowest_hz) + "," + HzCell(span.median_hz) + "," + HzCell(span.highest_hz);

  std::map<int, const CpuClock*> by_number;
  for (const CpuClock& cpu : sample.cpus) by_number[cpu.cpu] = &cpu;
  for (const int number : cpus) {
    const auto found = by_number.find(number);
    if (found == by_number.end()) {
      line += ",,,,,,";
      continue;
    }
    const CpuClock& cpu = *found->second;
    line += "," + HzCell(cpu.hz) + "," + FractionCell(cpu.spread) + "," + CsvCell(cpu.method) + "," +
            BoolCell(cpu.agreement) + "," + HzCell(cpu.kernel_hz) + "," + TimeCell(cpu.probed_unix_time);
  }
  return line + "\n";
}

std::string JsonLine(const MonitorSample& sample) {
  const ClockSpan span = Summarize(sample.cpus);
  const auto text_or_null = [](const std::string& text) { return text.empty() ? "null" : JsonString(text); };
  std::string line = "{\"time\":" + JsonString(UtcTimestamp(sample.unix_time));
  line += ",\"unix_time\":" + JsonNumber(TimeCell(sample.unix_time));
  line += ",\"interval_seconds\":" + MachineNumber(Rounded(sample.interval_seconds, 6));
  line += ",\"counter\":{\"hz\":" + JsonNumber(HzCell(sample.counter_rate_hz));
  line += ",\"invariant\":" + JsonNumber(BoolCell(sample.counter_invariant)) + "}";
  line += ",\"core_clock\":{\"cpus_with_figure\":" + std::to_string(span.count);
  line += ",\"lowest_hz\":" + JsonNumber(HzCell(span.lowest_hz));
  line += ",\"median_hz\":" + JsonNumber(HzCell(span.median_hz));
  line += ",\"highest_hz\":" + JsonNumber(HzCell(span.highest_hz)) + "}";
  line += ",\"cpus\":[";
  bool first = true;
  for (const CpuClock& cpu : sample.cpus) {
    if (!first) line += ",";
    first = false;
    line += "{\"cpu\":" + std::to_string(cpu.cpu);
    line += ",\"hz\":" + JsonNumber(HzCell(cpu.hz));
    line += ",\"spread\":" + JsonNumber(FractionCell(cpu.spread));
    line += ",\"method\":" + text_or_null(cpu.method);
    line += ",\"agreement\":" + JsonNumber(BoolCell(cpu.agreement));
    line += ",\"kernel_hz\":" + JsonNumber(HzCell(cpu.kernel_hz));
    line += ",\"probed_unix_time\":" + JsonNumber(TimeCell(cpu.probed_unix_time));
    line += ",\"note\":" + text_or_null(cpu.note) + "}";
  }
  return line + "]}\n";
}

}  // namespace tarvo::monitor
