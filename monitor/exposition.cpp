#include "monitor/exposition.h"

#include <cmath>
#include <functional>

#include "monitor/notation.h"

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

std::string CpuLabels(const CpuClock& cpu, bool with_method) {
  std::string labels = "{cpu=\"" + std::to_string(cpu.cpu) + "\"";
  if (with_method && !cpu.method.empty()) labels += ",method=\"" + LabelValue(cpu.method) + "\"";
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
    text_ += MachineNumber(value);
    text_ += '\n';
  }

  // One family with a line for every CPU whose `pick` gives a finite value;
  // a family with no such CPU is left out entirely.
  void PerCpu(const char* name, const char* help, const MonitorSample& sample, bool with_method,
              const std::function<double(const CpuClock&)>& pick) {
    bool any = false;
    for (const CpuClock& cpu : sample.cpus) {
      const double value = pick(cpu);
      if (!std::isfinite(value)) continue;
      if (!any) Family(name, help);
      any = true;
      Value(name, CpuLabels(cpu, with_method), value);
    }
  }

  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

double WholeHz(double hz) { return std::isfinite(hz) ? std::round(hz) : hz; }

}  // namespace

std::string ExpositionText(const MonitorSample& sample) {
  Writer out;
  out.Family("tarvo_cpu_tsc_hertz",
             "Time-stamp counter (TSC) cycles per second over the interval of the last sample.");
  out.Value("tarvo_cpu_tsc_hertz", "", WholeHz(sample.counter_rate_hz));

  if (sample.counter_invariant) {
    out.Family(
        "tarvo_cpu_tsc_invariant",
        "1 when the processor says its time-stamp counter ticks at one fixed rate (so the counter rate "
        "is not the core clock), 0 when not.");
    out.Value("tarvo_cpu_tsc_invariant", "", *sample.counter_invariant ? 1.0 : 0.0);
  }

  // A CPU whose figure has no finite spread gets no spread line, and so on.
  const auto figure = [](const CpuClock& cpu) { return WholeHz(cpu.hz); };
  const auto spread = [](const CpuClock& cpu) {
    return std::isfinite(cpu.hz) ? Rounded(cpu.spread, 6) : kNoValue;
  };
  const auto probed = [](const CpuClock& cpu) { return Rounded(cpu.probed_unix_time, 3); };
  const auto kernel = [](const CpuClock& cpu) { return WholeHz(cpu.kernel_hz); };
  const auto agreement = [](const CpuClock& cpu) {
    if (!cpu.agreement) return kNoValue;
    return *cpu.agreement ? 1.0 : 0.0;
  };
  out.PerCpu("tarvo_cpu_core_clock_hertz",
             "Effective core clock of each logical CPU, measured by this program; the method label says how.",
             sample, true, figure);
  out.PerCpu(
      "tarvo_cpu_core_clock_spread_ratio",
      "Spread of the measuring windows behind each CPU's core clock figure, relative to it (0.004 is 0.4 %).",
      sample, true, spread);
  out.PerCpu(
      "tarvo_cpu_core_clock_agreement",
      "1 when the cross-check of each CPU's last probe agreed within 2 % (the multiplication chain with "
      "the addition chain, or the chains with the hardware counter), 0 when not; the chains alone give "
      "no figure without agreement.",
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
