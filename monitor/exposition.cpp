#include "monitor/exposition.h"

#include <cmath>
#include <functional>
#include <optional>

#include "coreclock/notation.h"

namespace tarvo::monitor {

namespace {

// A label value with the format's escapes: backslash, double quote, line feed.
std::string LabelValue(const std::string& value) {
  std::string result;
  for (const char c : value) {
    if (c == '\\') {
      result += "\\\\";
    } else if (c == '"') {
      result += "\\\"";
    } else if (c == '\n') {
      result += "\\n";
    } else {
      result += c;
    }
  }
  return result;
}

std::string CpuLabels(const coreclock::CpuRecord& cpu, bool with_method) {
  std::string labels = "{cpu=\"" + std::to_string(cpu.cpu) + "\"";
  if (with_method && cpu.latest && cpu.latest->hz) {
    labels += ",method=\"" + LabelValue(coreclock::MethodKey(cpu.latest->method)) + "\"";
  }
  return labels + "}";
}

class Writer {
 public:
  void Family(const char* name, const char* help) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    text_ += help;
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += " gauge\n";
  }

  void Value(const char* name, const std::string& labels, double value) {
    text_ += name;
    text_ += labels;
    text_ += ' ';
    text_ += coreclock::MachineNumber(value);
    text_ += '\n';
  }

  // One family with a line for every CPU whose `pick` gives a value; a
  // family with no such CPU is left out entirely.
  void PerCpu(const char* name, const char* help, const MonitorSample& sample, bool with_method,
              const std::function<std::optional<double>(const coreclock::CpuRecord&)>& pick) {
    bool any = false;
    for (const coreclock::CpuRecord& cpu : sample.cpus) {
      const std::optional<double> picked = pick(cpu);
      if (!picked || !std::isfinite(*picked)) continue;
      const double value = *picked;
      if (!any) Family(name, help);
      any = true;
      Value(name, CpuLabels(cpu, with_method), value);
    }
  }

  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// What a CPU's latest probe says, when it gave a figure.
const coreclock::CoreClockResult* WithFigure(const coreclock::CpuRecord& cpu) {
  return cpu.latest && cpu.latest->hz ? &*cpu.latest : nullptr;
}

}  // namespace

std::string ExpositionText(const MonitorSample& sample) {
  using coreclock::CpuRecord;
  using coreclock::Rounded;
  Writer out;
  if (sample.counter_rate_hz && std::isfinite(*sample.counter_rate_hz)) {
    out.Family("tarvo_cpu_tsc_hertz",
               "Time-stamp counter (TSC) cycles per second over the interval of the last sample.");
    out.Value("tarvo_cpu_tsc_hertz", "", std::round(*sample.counter_rate_hz));
  }

  if (sample.counter_invariant) {
    out.Family(
        "tarvo_cpu_tsc_invariant",
        "1 when the processor says its time-stamp counter ticks at one fixed rate (so the counter rate "
        "is not the core clock), 0 when not.");
    out.Value("tarvo_cpu_tsc_invariant", "", *sample.counter_invariant ? 1.0 : 0.0);
  }

  const auto figure = [](const CpuRecord& cpu) -> std::optional<double> {
    const auto* latest = WithFigure(cpu);
    return latest ? std::optional<double>(std::round(*latest->hz)) : std::nullopt;
  };
  const auto uncertainty = [](const CpuRecord& cpu) -> std::optional<double> {
    const auto* latest = WithFigure(cpu);
    return latest ? std::optional<double>(Rounded(latest->uncertainty, 6)) : std::nullopt;
  };
  const auto stall = [](const CpuRecord& cpu) -> std::optional<double> {
    const auto* latest = WithFigure(cpu);
    return latest ? std::optional<double>(Rounded(latest->stall_share, 6)) : std::nullopt;
  };
  const auto spread = [](const CpuRecord& cpu) -> std::optional<double> {
    const auto* latest = WithFigure(cpu);
    return latest ? std::optional<double>(Rounded(latest->spread, 6)) : std::nullopt;
  };
  const auto probed = [](const CpuRecord& cpu) -> std::optional<double> {
    if (!cpu.latest || !cpu.latest->probed_unix_time) return std::nullopt;
    return Rounded(*cpu.latest->probed_unix_time, 3);
  };
  const auto kernel = [](const CpuRecord& cpu) -> std::optional<double> {
    if (!cpu.latest || !cpu.latest->kernel_hz) return std::nullopt;
    return std::round(*cpu.latest->kernel_hz);
  };
  const auto agreement = [](const CpuRecord& cpu) -> std::optional<double> {
    if (!cpu.latest || cpu.latest->status != coreclock::CpuStatus::Measured) return std::nullopt;
    return cpu.latest->agreement ? 1.0 : 0.0;
  };
  out.PerCpu("tarvo_cpu_core_clock_hertz",
             "Effective core clock of each logical CPU, measured by this program; the method label says how.",
             sample, true, figure);
  out.PerCpu(
      "tarvo_cpu_core_clock_uncertainty_ratio",
      "Half-width of a 95 % interval for each CPU's core clock, relative to it (0.004 is +/- 0.4 %): the "
      "figure's own error and how much the clock has been wandering lately.",
      sample, false, uncertainty);
  out.PerCpu(
      "tarvo_cpu_core_clock_stall_ratio",
      "Share of each CPU's recent probing time that the CPU was away (a host preempting a virtual CPU, "
      "interrupts); the work-per-second clock is the core clock times one minus this.",
      sample, false, stall);
  out.PerCpu(
      "tarvo_cpu_core_clock_spread_ratio",
      "Deprecated: spread of the measuring windows behind each CPU's core clock figure, relative to it; see "
      "tarvo_cpu_core_clock_uncertainty_ratio.",
      sample, true, spread);
  out.PerCpu("tarvo_cpu_core_clock_agreement",
             "1 when the cross-check of each CPU's last probe agreed within 2 % (the addition chain with the "
             "multiplication chain, or the chains with the hardware counter), 0 when not.",
             sample, false, agreement);
  out.PerCpu("tarvo_cpu_core_clock_probe_timestamp_seconds",
             "When each CPU's core clock was last probed, in seconds since 1970.", sample, false, probed);
  out.PerCpu("tarvo_cpu_kernel_frequency_hertz",
             "The kernel's own current frequency figure of each CPU (cpufreq), where it has one.", sample,
             false, kernel);

  out.Family("tarvo_cpu_sample_interval_seconds",
             "Length of the interval the counter rate was measured over.");
  out.Value("tarvo_cpu_sample_interval_seconds", "", Rounded(sample.interval_seconds, 6));
  out.Family("tarvo_cpu_last_sample_timestamp_seconds",
             "When the last sample was taken, in seconds since 1970.");
  out.Value("tarvo_cpu_last_sample_timestamp_seconds", "", Rounded(sample.unix_time, 3));
  return out.Take();
}

}  // namespace tarvo::monitor
