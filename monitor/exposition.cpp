/*
 * Turns one sample into Prometheus text by appending to a single string, family by family. Writer
 * supplies the header and value lines; families with one line per CPU go through PerCpu, which
 * takes one function for the labels and one that picks the value, while the movement summary and
 * the probe counter, with several lines per CPU, loop by hand. Figures that must not vanish after
 * a failed probe are read from a CPU's last figure, the others from its latest probe. The lines of
 * a family have to follow its header in one run, so the order of the calls is part of the format.
 */
#include "monitor/exposition.h"

#include <cmath>
#include <functional>
#include <optional>

#include "coreclock/notation.h"

namespace tarvo::monitor {

namespace {

// A label value with the format's escapes: backslash, double quote, line feed.
std::string LabelValue(const std::string& value) {
  // The input is walked once and the output is never read again, so an added backslash is not
  // escaped a second time: the three characters a"b become the four characters a\"b.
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

// The compiler that built this program, for the build information.
std::string Compiler() {
#if defined(__clang__)
  // Clang is tested first because it defines __GNUC__ as well. The version macros are string
  // literals and join at compile time; blanks at the end are cut below so that they do not end up
  // inside the label.
  std::string name = "clang " __clang_version__;
#elif defined(__GNUC__)
  std::string name = "gcc " __VERSION__;
#else
  std::string name = "unknown";
#endif
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The metric types that Family can name in a TYPE line; gauge is the default because it suits
// nearly all the families here.
enum class Kind { Gauge, Counter, Summary };

// Collects the text. It checks nothing about order or content: the caller writes a family's header
// before its values, and passes labels that are already escaped.
class Writer {
 public:
  // The help goes out as it stands, so it must hold no line feed and no backslash, which the
  // format would want escaped.
  void Family(const char* name, const char* help, Kind kind = Kind::Gauge) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    text_ += help;
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += kind == Kind::Counter ? " counter\n" : kind == Kind::Summary ? " summary\n" : " gauge\n";
  }

  // The labels are the whole block with its braces, or an empty string for a metric without
  // labels.
  void Value(const char* name, const std::string& labels, double value) {
    text_ += name;
    text_ += labels;
    text_ += ' ';
    text_ += coreclock::MachineNumber(value);
    text_ += '\n';
  }

  // One family with a line for every CPU whose `pick` gives a value, labelled
  // by `labels`; a family with no such CPU is left out entirely.
  void PerCpu(const char* name, const char* help, const MonitorSample& sample,
              const std::function<std::string(const coreclock::CpuRecord&)>& labels,
              const std::function<std::optional<double>(const coreclock::CpuRecord&)>& pick) {
    // The header waits for the first usable value, which is how a family without one leaves no
    // trace.
    bool any = false;
    for (const coreclock::CpuRecord& cpu : sample.cpus) {
      const std::optional<double> picked = pick(cpu);
      // An infinity or NaN counts as missing, the same as no value. The labels are built only
      // after this test, so a label function may rely on what its pick has checked.
      if (!picked || !std::isfinite(*picked)) continue;
      if (!any) Family(name, help);
      any = true;
      Value(name, labels(cpu), *picked);
    }
  }

  // Moves the text out, so this is the last call on a Writer.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// Without braces, so that callers can add further labels before closing the block.
std::string CpuLabel(const coreclock::CpuRecord& cpu) { return "cpu=\"" + std::to_string(cpu.cpu) + "\""; }

std::string Cpu(const coreclock::CpuRecord& cpu) { return "{" + CpuLabel(cpu) + "}"; }

// The CPU and the method of its latest figure (the deprecated families' labels).
std::string CpuAndLatestMethod(const coreclock::CpuRecord& cpu) {
  std::string labels = "{" + CpuLabel(cpu);
  // The same condition as in LatestWithFigure, so every line written for the picks built on that
  // function carries a method.
  if (cpu.latest && cpu.latest->hz) {
    labels += ",method=\"" + LabelValue(coreclock::MethodKey(cpu.latest->method)) + "\"";
  }
  return labels + "}";
}

// The empty method is only there to avoid reading a missing figure. The family that uses these
// labels picks a value only when LastFigure finds one, so that case does not reach the output.
std::string CpuAndFigureMethod(const coreclock::CpuRecord& cpu) {
  return "{" + CpuLabel(cpu) + ",method=\"" +
         (cpu.last_figure ? LabelValue(coreclock::MethodKey(cpu.last_figure->method)) : std::string()) +
         "\"}";
}

// What a CPU's latest probe says, when it gave a figure.
const coreclock::CoreClockResult* LatestWithFigure(const coreclock::CpuRecord& cpu) {
  // The pointer leads into the record and is valid only as long as the sample is. Because hz is
  // checked here, the field functions below may read it without a test of their own.
  return cpu.latest && cpu.latest->hz ? &*cpu.latest : nullptr;
}

// The newest result of a CPU that gave a figure, however old.
const coreclock::CoreClockResult* LastFigure(const coreclock::CpuRecord& cpu) {
  return cpu.last_figure && cpu.last_figure->hz ? &*cpu.last_figure : nullptr;
}

// The outcomes that get a line in the probe counter, in this order; one that is not listed here
// would be counted in the record but not written.
constexpr coreclock::Outcome kOutcomes[] = {coreclock::Outcome::Figure, coreclock::Outcome::Disagreement,
                                            coreclock::Outcome::NotAllowed, coreclock::Outcome::Failed};

}  // namespace

// Writes the current families first and the deprecated ones last. A value that is missing drops
// its line, or its whole family when nothing else is left in it, rather than putting a zero in its
// place that a reader would take for a measurement.
std::string ExpositionText(const MonitorSample& sample, const std::string& version) {
  using coreclock::CpuRecord;
  using coreclock::Rounded;
  using Pick = std::function<std::optional<double>(const CpuRecord&)>;
  Writer out;
  out.Family(
      "tarvo_cpu_speed_build_info",
      "Always 1: the version of TARVO CPU Speed that wrote these figures and the compiler that built it.");
  // The value is constant; the information is in the labels, which a query can join to other
  // series.
  out.Value("tarvo_cpu_speed_build_info",
            "{version=\"" + LabelValue(version) + "\",compiler=\"" + LabelValue(Compiler()) + "\"}", 1.0);

  // Tested before the header is written, so that no family is left with a header and no line. The
  // rate is rounded to whole hertz: 2999999999.6 becomes 3000000000.
  if (sample.counter_rate_hz && std::isfinite(*sample.counter_rate_hz)) {
    out.Family("tarvo_cpu_tsc_hertz",
               "Time-stamp counter (TSC) cycles per second over the interval of the last sample.");
    out.Value("tarvo_cpu_tsc_hertz", "", std::round(*sample.counter_rate_hz));
  }
  out.Family(
      "tarvo_cpu_tsc_info",
      "Always 1: invariant is true when the processor says its time-stamp counter ticks at one fixed rate "
      "(so the counter rate is not the core clock), false when it says not, unknown when it does not "
      "say.");
  // Unlike a missing rate, an unknown answer still gets a line, with a label value of its own. The
  // first piece is made a std::string so that the plus signs join text.
  out.Value("tarvo_cpu_tsc_info",
            std::string("{invariant=\"") +
                (sample.counter_invariant ? (*sample.counter_invariant ? "true" : "false") : "unknown") +
                "\"}",
            1.0);

  // Makes a pick from a function that reads one field of a result. The lambdas passed in capture
  // nothing, which is what lets them convert to a function pointer; that pointer is captured by
  // value, so the pick stays valid after this call returns.
  const auto of_figure = [](double (*field)(const coreclock::CoreClockResult&)) -> Pick {
    return [field](const CpuRecord& cpu) -> std::optional<double> {
      const auto* figure = LastFigure(cpu);
      return figure ? std::optional<double>(field(*figure)) : std::nullopt;
    };
  };
  out.PerCpu(
      "tarvo_cpu_core_clock_figure_hertz",
      "Effective core clock of each logical CPU, measured by this program: the latest figure, kept while "
      "later probes give none (its time: tarvo_cpu_core_clock_figure_timestamp_seconds; its method: "
      "tarvo_cpu_core_clock_info).",
      sample, Cpu, of_figure([](const coreclock::CoreClockResult& r) { return std::round(*r.hz); }));
  out.PerCpu("tarvo_cpu_core_clock_figure_timestamp_seconds",
             "When the probe that gave each CPU's tarvo_cpu_core_clock_figure_hertz ended, in seconds since "
             "1970.",
             sample, Cpu, [](const CpuRecord& cpu) -> std::optional<double> {
               // Read from the same result as the figure itself, so the two belong together even
               // when later probes gave nothing. A result without a time gets no line.
               const auto* figure = LastFigure(cpu);
               if (figure == nullptr || !figure->probed_unix_time) return std::nullopt;
               // Three decimals keep milliseconds: 1700000000.12345 becomes 1700000000.123.
               return Rounded(*figure->probed_unix_time, 3);
             });
  out.PerCpu("tarvo_cpu_core_clock_uncertainty_ratio",
             "Half-width of a 95 % interval for each CPU's core clock figure, relative to it (0.001 is +/- "
             "0.1 %): how precisely its probe measured the clock over its own windows, from the probe's own "
             "data; how much the clock moves is tarvo_cpu_core_clock_movement_hertz.",
             sample, Cpu,
             of_figure([](const coreclock::CoreClockResult& r) { return Rounded(r.uncertainty, 6); }));
  // The movement: a summary, whose quantiles are taken over the look-back
  // and whose sum and count are of every figure since the start (so that
  // rate(_sum) / rate(_count) is the mean clock over any range).
  bool any_movement = false;
  // PerCpu writes one line per CPU, but here each CPU has five quantiles, a sum and a count, so
  // the loop repeats its rule by hand: the header goes out once, just before the first CPU that
  // has a movement.
  for (const CpuRecord& cpu : sample.cpus) {
    const auto* figure = LastFigure(cpu);
    if (figure == nullptr || !figure->movement) continue;
    if (!any_movement) {
      out.Family("tarvo_cpu_core_clock_movement_hertz",
                 "How much each CPU's core clock moved: the quantiles of its figures over the look-back of "
                 "tarvo_cpu_core_clock_movement_lookback_seconds (the monitor's period, or the last 60 s "
                 "when that holds more figures) up to its latest figure (0 the lowest, 0.1 the 10th "
                 "percentile, 0.5 the median, 0.9 the 90th percentile, 1 the highest); sum and count over "
                 "every figure since the monitor started.",
                 Kind::Summary);
      any_movement = true;
    }
    const coreclock::Movement& movement = *figure->movement;
    // The quantiles are kept as text so that they come out exactly as written here. A changed
    // label would start a new series for readers.
    const std::pair<const char*, double> quantiles[] = {{"0", movement.lowest_hz},
                                                        {"0.1", movement.p10_hz},
                                                        {"0.5", movement.median_hz},
                                                        {"0.9", movement.p90_hz},
                                                        {"1", movement.highest_hz}};
    for (const auto& [quantile, hz] : quantiles) {
      out.Value("tarvo_cpu_core_clock_movement_hertz",
                "{" + CpuLabel(cpu) + ",quantile=\"" + quantile + "\"}", std::round(hz));
    }
    // The sum and count stand under the summary's own header, with the suffixes the format lays
    // down. Figures of 3.0 and 3.2 GHz give a sum of 6200000000 and a count of 2, so a mean of 3.1
    // GHz; both must cover the same figures for that to hold.
    out.Value("tarvo_cpu_core_clock_movement_hertz_sum", Cpu(cpu), std::round(cpu.figures_hz_sum));
    out.Value("tarvo_cpu_core_clock_movement_hertz_count", Cpu(cpu),
              static_cast<double>(cpu.probes.Of(coreclock::Outcome::Figure)));
  }
  // Like of_figure, but one step deeper: the CPU also needs a movement, the same condition as for
  // the summary above.
  const auto of_movement = [](double (*field)(const coreclock::Movement&)) -> Pick {
    return [field](const CpuRecord& cpu) -> std::optional<double> {
      const auto* figure = LastFigure(cpu);
      if (figure == nullptr || !figure->movement) return std::nullopt;
      return field(*figure->movement);
    };
  };
  out.PerCpu("tarvo_cpu_core_clock_movement_figures",
             "How many figures of each CPU tarvo_cpu_core_clock_movement_hertz is taken over.", sample, Cpu,
             of_movement([](const coreclock::Movement& m) { return static_cast<double>(m.figures); }));
  out.PerCpu("tarvo_cpu_core_clock_movement_lookback_seconds",
             "The look-back of each CPU's tarvo_cpu_core_clock_movement_hertz: the monitor's period, or 60 s "
             "when that holds more figures.",
             sample, Cpu,
             of_movement([](const coreclock::Movement& m) { return Rounded(m.lookback_seconds, 3); }));
  out.PerCpu(
      "tarvo_cpu_core_clock_stall_ratio",
      "Share of each CPU's recent probing time, up to its core clock figure, that the CPU was away (a host "
      "preempting a virtual CPU, interrupts); the work-per-second clock is the core clock times one minus "
      "this.",
      sample, Cpu, of_figure([](const coreclock::CoreClockResult& r) { return Rounded(r.stall_share, 6); }));
  out.PerCpu("tarvo_cpu_core_clock_info",
             "Always 1: method says how each CPU's core clock figure was obtained (hardware_counter: the "
             "kernel's cycle counter; multiplication_chain: dependent multiplications timed by the clock).",
             sample, CpuAndFigureMethod, [](const CpuRecord& cpu) {
               // The pick only decides whether there is a line; the method is in the label.
               return LastFigure(cpu) ? std::optional<double>(1.0) : std::nullopt;
             });

  bool any_cpu = false;
  // Written for every CPU in the sample, figure or not. Each CPU gets a line for each listed
  // outcome, even one that has not happened yet, so that a rate can be taken from the first
  // occurrence on.
  for (const CpuRecord& cpu : sample.cpus) {
    if (!any_cpu) {
      out.Family("tarvo_cpu_core_clock_probes_total",
                 "Core-clock probes of each CPU since the monitor started, by outcome: figure (it gave one), "
                 "disagreement (its cross-check failed: no figure), not_allowed (the CPU is outside the "
                 "monitor's CPUs), failed (it could not run there).",
                 Kind::Counter);
      any_cpu = true;
    }
    for (const coreclock::Outcome outcome : kOutcomes) {
      out.Value("tarvo_cpu_core_clock_probes_total",
                "{" + CpuLabel(cpu) + ",outcome=\"" + LabelValue(coreclock::OutcomeKey(outcome)) + "\"}",
                static_cast<double>(cpu.probes.Of(outcome)));
    }
  }

  out.PerCpu("tarvo_cpu_core_clock_agreement",
             "1 when the cross-check of each CPU's last probe agreed with its figure (the addition chain "
             "not faster than the multiplication chain beyond the probe's own errors, nor slower than a "
             "neighbour on the core explains; or the chains with the hardware counter within those errors), "
             "0 when not.",
             sample, Cpu, [](const CpuRecord& cpu) -> std::optional<double> {
               // Reads the latest probe, not the last figure: a disagreement gives no figure and
               // still has to show as 0. A CPU that was not probed gets no line, since a 0 would
               // say that its cross-check failed.
               if (!cpu.latest || cpu.latest->status != coreclock::CpuStatus::Probed) return std::nullopt;
               return cpu.latest->agreement ? 1.0 : 0.0;
             });
  out.PerCpu("tarvo_cpu_core_clock_probe_timestamp_seconds",
             "When each CPU's core clock was last probed, whatever the probe came to, in seconds since 1970.",
             sample, Cpu, [](const CpuRecord& cpu) -> std::optional<double> {
               // Advances with every probe that has a time, while the figure's timestamp stands
               // still when probes give nothing; the gap between the two tells how old a figure
               // is.
               if (!cpu.latest || !cpu.latest->probed_unix_time) return std::nullopt;
               return Rounded(*cpu.latest->probed_unix_time, 3);
             });

  out.Family("tarvo_cpu_sample_interval_seconds",
             "Length of the interval the counter rate was measured over: the monitor's period, as it ran.");
  // Six decimals keep microseconds of the interval, and the three of the sample time below keep
  // milliseconds.
  out.Value("tarvo_cpu_sample_interval_seconds", "", Rounded(sample.interval_seconds, 6));
  out.Family("tarvo_cpu_last_sample_timestamp_seconds",
             "When the monitor took the sample in this file, in seconds since 1970.");
  out.Value("tarvo_cpu_last_sample_timestamp_seconds", "", Rounded(sample.unix_time, 3));

  // Deprecated: written as before for one more release.
  if (sample.counter_invariant) {
    // This family has only 1 and 0 to say, so it is left out when the answer is unknown.
    out.Family(
        "tarvo_cpu_tsc_invariant",
        "Deprecated, see tarvo_cpu_tsc_info: 1 when the processor says its time-stamp counter ticks at "
        "one fixed rate, 0 when not.");
    out.Value("tarvo_cpu_tsc_invariant", "", *sample.counter_invariant ? 1.0 : 0.0);
  }
  // The counterpart of of_figure for the latest probe: a CPU's line disappears as soon as one
  // probe gives no figure. Use it with CpuAndLatestMethod, whose label comes from the same result.
  const auto of_latest = [](double (*field)(const coreclock::CoreClockResult&)) -> Pick {
    return [field](const CpuRecord& cpu) -> std::optional<double> {
      const auto* latest = LatestWithFigure(cpu);
      return latest ? std::optional<double>(field(*latest)) : std::nullopt;
    };
  };
  // Deprecated, but read from the last figure like the current families, so its lines do not come
  // and go.
  out.PerCpu(
      "tarvo_cpu_core_clock_wander_uncertainty_ratio",
      "Deprecated, see tarvo_cpu_core_clock_uncertainty_ratio and tarvo_cpu_core_clock_movement_hertz: "
      "the former forecast, half-width of a 95 % interval that joins each CPU's figure's own error "
      "with how much its clock had been wandering between probes.",
      sample, Cpu,
      of_figure([](const coreclock::CoreClockResult& r) { return Rounded(r.wander_uncertainty, 6); }));
  out.PerCpu(
      "tarvo_cpu_core_clock_hertz",
      "Deprecated, see tarvo_cpu_core_clock_figure_hertz: each CPU's core clock from its latest probe, "
      "no line when that probe gave no figure; the method label says how it was obtained.",
      sample, CpuAndLatestMethod,
      of_latest([](const coreclock::CoreClockResult& r) { return std::round(*r.hz); }));
  out.PerCpu("tarvo_cpu_core_clock_spread_ratio",
             "Deprecated, see tarvo_cpu_core_clock_uncertainty_ratio: spread of the measuring windows behind "
             "each CPU's latest core clock figure, relative to it.",
             sample, CpuAndLatestMethod,
             of_latest([](const coreclock::CoreClockResult& r) { return Rounded(r.spread, 6); }));
  out.PerCpu(
      "tarvo_cpu_kernel_frequency_hertz",
      "Deprecated, the node exporter's node_cpu_scaling_frequency_hertz is the same figure: the kernel's "
      "own current frequency of each CPU (cpufreq's scaling_cur_freq), where it has one.",
      sample, Cpu, [](const CpuRecord& cpu) -> std::optional<double> {
        // Needs only a latest probe, not a figure from it: the kernel's value stands on its own.
        if (!cpu.latest || !cpu.latest->kernel_hz) return std::nullopt;
        return std::round(*cpu.latest->kernel_hz);
      });
  return out.Take();
}

}  // namespace tarvo::monitor
