#include "coreclock/report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tarvo::coreclock {

namespace {

std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

std::string Mhz(double hz) { return Fixed(hz / 1e6, 1) + " MHz"; }
std::string Percent(double fraction) { return Fixed(fraction * 100.0, 2) + " %"; }

std::string OptionalHz(const std::optional<double>& hz) { return hz ? JsonHz(*hz) : std::string("null"); }

// The text of one CPU's line after its number.
std::string CpuLine(const CoreClockResult& cpu) {
  std::string line;
  switch (cpu.status) {
    case CpuStatus::NotAllowed:
      line = "not measured: this process may not run on it";
      break;
    case CpuStatus::PinFailed:
      line = "not measured: the probe could not be moved there";
      break;
    case CpuStatus::Measured:
      if (cpu.hz) {
        line = Mhz(*cpu.hz) + "  spread " + Percent(cpu.spread) + "  " + MethodName(cpu.method);
        if (cpu.method == Method::HardwareCounter) {
          line += cpu.agreement ? ", the chains agree" : ", the chains do not agree";
        } else {
          line += ", multiplication/addition " + Fixed(cpu.chain_ratio, 4);
        }
      } else {
        line = "no figure: the chains disagree (addition " + Mhz(cpu.addition.hz) + ", multiplication " +
               Mhz(cpu.multiplication.hz) + ")";
      }
      break;
  }
  if (cpu.kernel_hz) line += "  [kernel's figure " + Mhz(*cpu.kernel_hz) + "]";
  return line;
}

}  // namespace

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Whole numbers as whole numbers (3500000000, not 3.5e+09), as far as a
  // double holds them exactly.
  const bool whole = std::fabs(value) < 9007199254740992.0 && std::trunc(value) == value;
  const auto result = whole
                          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0)
                          : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string JsonHz(double hz) { return JsonNumber(std::round(hz)); }

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string FormatMeasurementText(const MachineMeasurement& m) {
  std::string text;
  text += "Counter rate:       " + Mhz(m.counter_hz) + " (time-stamp counter, calibrated over " +
          std::to_string(m.counter_calibration_ms) + " ms)\n";
  if (m.kernel_counter) {
    text += "Kernel's figure:    " + Mhz(m.kernel_counter->hz) + " (" + m.kernel_counter->source + ")\n";
  } else {
    text += "Kernel's figure:    none found\n";
  }
  if (!m.invariance.known) {
    text += "Invariant counter:  unknown (the processor has no CPUID leaf 0x80000007)\n";
  } else if (m.invariance.invariant) {
    text +=
        "Invariant counter:  yes: it ticks at one fixed rate whatever the cores do, so the counter rate is "
        "not the core clock\n";
  } else {
    text +=
        "Invariant counter:  no: the counter may follow the core clock, so the counter rate can be the "
        "core clock\n";
  }
  text += "Hardware counter:   " +
          (m.hardware_counter_available ? std::string("yes, the primary figure; the chains cross-check it")
                                        : "no: " + m.hardware_counter_note + "; the chains give the figure") +
          "\n";
  text += "Core clock of each CPU:\n";
  for (const CoreClockResult& cpu : m.cpus) {
    text += "  CPU " + std::to_string(cpu.cpu) + ": " + CpuLine(cpu) + "\n";
  }
  if (m.summary.cpus_with_figure > 0) {
    text += "Core clock:         lowest " + Mhz(m.summary.lowest_hz) + ", median " +
            Mhz(m.summary.median_hz) + ", highest " + Mhz(m.summary.highest_hz) + " (" +
            std::to_string(m.summary.cpus_with_figure) + " CPUs)\n";
    text += "Core clock / counter rate: " + Fixed(m.core_to_counter_ratio, 4) + "\n";
  } else {
    text += "Core clock:         no CPU gave a figure\n";
  }
  return text;
}

std::string FormatMeasurementJson(const MachineMeasurement& m, const std::string& program_version) {
  std::string json = "{";
  json += "\"program\":" + JsonString("TARVO CPU Speed");
  json += ",\"version\":" + JsonString(program_version);
  json += ",\"counter\":{\"hz\":" + JsonHz(m.counter_hz);
  json += ",\"calibration_ms\":" + std::to_string(m.counter_calibration_ms);
  json += ",\"kernel_hz\":" + (m.kernel_counter ? JsonHz(m.kernel_counter->hz) : std::string("null"));
  json +=
      ",\"kernel_source\":" + (m.kernel_counter ? JsonString(m.kernel_counter->source) : std::string("null"));
  json += ",\"invariant\":" + std::string(!m.invariance.known      ? "null"
                                          : m.invariance.invariant ? "true"
                                                                   : "false");
  json += "}";
  json +=
      ",\"hardware_counter\":{\"available\":" + std::string(m.hardware_counter_available ? "true" : "false");
  json += ",\"note\":" +
          (m.hardware_counter_available ? std::string("null") : JsonString(m.hardware_counter_note));
  json += "}";
  json += ",\"core_clock\":{\"cpus_with_figure\":" + std::to_string(m.summary.cpus_with_figure);
  const bool any = m.summary.cpus_with_figure > 0;
  json += ",\"lowest_hz\":" + (any ? JsonHz(m.summary.lowest_hz) : std::string("null"));
  json += ",\"median_hz\":" + (any ? JsonHz(m.summary.median_hz) : std::string("null"));
  json += ",\"highest_hz\":" + (any ? JsonHz(m.summary.highest_hz) : std::string("null"));
  json += ",\"core_to_counter_ratio\":" + (any ? JsonNumber(m.core_to_counter_ratio) : std::string("null"));
  json += "}";
  json += ",\"cpus\":[";
  for (std::size_t i = 0; i < m.cpus.size(); ++i) {
    const CoreClockResult& cpu = m.cpus[i];
    const bool measured = cpu.status == CpuStatus::Measured;
    if (i > 0) json += ",";
    json += "{\"cpu\":" + std::to_string(cpu.cpu);
    json += ",\"status\":" + JsonString(StatusKey(cpu.status));
    json += ",\"hz\":" + OptionalHz(cpu.hz);
    json += ",\"spread\":" + (measured ? JsonNumber(cpu.spread) : std::string("null"));
    json += ",\"method\":" + (measured ? JsonString(MethodKey(cpu.method)) : std::string("null"));
    json += ",\"agreement\":" + std::string(!measured ? "null" : cpu.agreement ? "true" : "false");
    json += ",\"chain_ratio\":" + (measured && cpu.chain_ratio > 0 ? JsonNumber(cpu.chain_ratio) : "null");
    auto figure = [&](const char* name, const std::optional<ChainFigure>& f) {
      const bool present = measured && f && f->windows > 0;
      json += std::string(",\"") + name + "\":";
      if (!present) {
        json += "null";
        return;
      }
      json += "{\"hz\":" + JsonHz(f->hz) + ",\"spread\":" + JsonNumber(f->spread) +
              ",\"windows\":" + std::to_string(f->windows) + "}";
    };
    figure("addition", cpu.addition);
    figure("multiplication", cpu.multiplication);
    figure("hardware", cpu.hardware);
    json += ",\"kernel_hz\":" + OptionalHz(cpu.kernel_hz);
    json += ",\"probe_seconds\":" + JsonNumber(cpu.probe_seconds);
    json += "}";
  }
  json += "]}\n";
  return json;
}

}  // namespace tarvo::coreclock
