/*
 * Turns finished measurements into text, JSON and CSV without measuring or changing anything. The
 * text and JSON writers each walk the whole machine once and build one string, handing each CPU to
 * helpers that other writers can call too. What a result lacks is decided here, from its status
 * and its optional values, so that a default zero is not printed as if it had been measured. The
 * JSON is put together by hand, so the place of each comma and brace is a contract between a
 * helper and its caller.
 */
#include "coreclock/report.h"

#include <cmath>
#include <optional>

#include "coreclock/notation.h"

namespace tarvo::coreclock {

namespace {

// The text of one CPU's line after its number.
std::string CpuLine(const CoreClockResult& cpu, const text::FormatSettings& settings, bool show_kernel) {
  // The line takes one of three forms: a figure with its details, two chain rates that led to no
  // figure, or only the reason why nothing was measured. The later forms are reached only without
  // a figure, which is also when WhyNoFigure returns a text.
  std::string line;
  if (cpu.hz) {
    line = Mhz(*cpu.hz, settings, 1) + " MHz " + PlusMinus(cpu.uncertainty, settings) + "  " +
           MethodName(cpu.method);
    // The chains play a different part for each method. Beside a hardware counter they are a
    // check, so only their verdict is told; otherwise their ratio is shown, and a ratio of zero
    // counts as none.
    if (cpu.method == Method::HardwareCounter) {
      line += cpu.agreement ? ", the chains agree" : ", the chains do not agree";
    } else if (cpu.chain_ratio > 0) {
      line += ", multiplication/addition " + Decimal(cpu.chain_ratio, settings, 4);
      if (cpu.contention) line += " (a neighbour on the core slows the additions)";
    }
    if (cpu.movement) line += "\n         moved: " + MovementText(*cpu.movement, settings);
    // The line about time away depends on WorkHz giving a value, so the share and the work rate
    // appear together or not at all.
    if (const std::optional<double> work = WorkHz(cpu)) {
      line += "\n         away " + Percent(cpu.stall_share, settings, 1) +
              " % of the time: work per second " + Mhz(*work, settings, 1) + " MHz";
    }
  } else if (cpu.status == CpuStatus::Probed && cpu.multiplication.windows > 0 && cpu.addition.windows > 0) {
    // Both rates are printed here, which is why the branch asks for at least one timed window from
    // each chain.
    line = "no figure: " + WhyNoFigure(cpu) + " (addition " + Mhz(cpu.addition.hz, settings, 1) +
           " MHz, multiplication " + Mhz(cpu.multiplication.hz, settings, 1) + " MHz)";
  } else {
    line = "not measured: " + WhyNoFigure(cpu);
  }
  // Added to whichever form was chosen above, so a CPU that was not measured can still show what
  // the kernel says. The caller turns it off when one common figure has already been printed.
  if (cpu.kernel_hz && show_kernel)
    line += "  [kernel's figure " + Mhz(*cpu.kernel_hz, settings, 1) + " MHz]";
  return line;
}

std::string JsonChain(const std::optional<ChainFigure>& figure, bool measured) {
  // Zero windows means that nothing was timed, so the whole object becomes null instead of one
  // with a zero rate.
  if (!measured || !figure || figure->windows <= 0) return "null";
  return "{\"hz\":" + JsonHz(figure->hz) + ",\"spread\":" + JsonNumber(figure->spread) +
         ",\"windows\":" + std::to_string(figure->windows) + "}";
}

}  // namespace

std::string JsonSummaryFields(const ClockSummary& summary) {
  // The count is written even when it is 0; only the three frequencies turn to null then.
  const bool any = summary.cpus_with_figure > 0;
  const auto hz = [any](double value) { return any ? JsonHz(value) : std::string("null"); };
  return "\"cpus_with_figure\":" + std::to_string(summary.cpus_with_figure) +
         ",\"lowest_hz\":" + hz(summary.lowest_hz) + ",\"median_hz\":" + hz(summary.median_hz) +
         ",\"highest_hz\":" + hz(summary.highest_hz);
}

std::string WhyNoFigure(const CoreClockResult& result) {
  // Tested first, so the cases below deal only with results that lack a figure, whatever outcome
  // they carry.
  if (result.hz) return "";
  switch (OutcomeOf(result)) {
    case Outcome::NotAllowed:
      return "this process may not run on it";
    case Outcome::Disagreement:
      // The ratio is multiplication over addition, so 1.3 means that the additions ran slow. A
      // ratio of exactly 1.0 or less gets the other text.
      return result.chain_ratio > 1.0 ? "the chains disagree: addition slower than a neighbour explains"
                                      : "the chains disagree: addition faster than multiplication";
    case Outcome::Failed:
      // One outcome covers two causes, and the status tells them apart.
      return result.status == CpuStatus::PinFailed ? "the probe could not be moved there"
                                                   : "no window could be timed";
    case Outcome::Figure:
      break;
  }
  return "";
}

namespace {

// The figure fields of a CPU's JSON object in their order, with their values
// for a result, or null for every one without a result.
std::string FigureFields(const CoreClockResult* result) {
  // Two separate conditions: a probed CPU can lack a figure. Its method and flags are then still
  // written, while its uncertainty and shares are null.
  const bool measured = result != nullptr && result->status == CpuStatus::Probed;
  const bool figure = result != nullptr && result->hz.has_value();
  const auto fraction = [&](double value) { return figure ? JsonNumber(Rounded(value, 6)) : "null"; };
  const auto flag = [&](bool value) {
    return JsonBool(measured ? std::optional<bool>(value) : std::nullopt);
  };
  // An empty result takes the place of a missing one, so the table below can read every value
  // through one reference. It is a local of this function and must outlive that reference.
  const CoreClockResult none;
  const CoreClockResult& r = result != nullptr ? *result : none;
  // The order of the rows is the order in the output, and both public functions go through this
  // one table, so a field added here appears in the null form as well. A value that has a default
  // other than empty needs its own guard, as the flags and shares have.
  const std::pair<const char*, std::string> fields[] = {
      {"hz", JsonHz(r.hz)},
      {"uncertainty", fraction(r.uncertainty)},
      {"stall_share", fraction(r.stall_share)},
      {"work_hz", JsonHz(WorkHz(r))},
      {"method", measured ? JsonString(MethodKey(r.method)) : "null"},
      {"agreement", flag(r.agreement)},
      {"contention", flag(r.contention)},
      {"outcome", result != nullptr ? JsonString(OutcomeKey(OutcomeOf(r))) : "null"},
      {"kernel_hz", JsonHz(r.kernel_hz)},
      {"movement", result != nullptr ? JsonMovement(r.movement) : "null"},
      {"wander_uncertainty", fraction(r.wander_uncertainty)},
      {"check_sigmas", measured && r.chain_ratio > 0 ? JsonNumber(Rounded(r.check_sigmas, 3)) : "null"},
  };
  std::string json;
  // Each member brings its comma in front, so the caller must already have written a member of the
  // same object.
  for (const auto& [key, value] : fields) json += ",\"" + std::string(key) + "\":" + value;
  return json;
}

}  // namespace

std::string JsonFigureFields(const CoreClockResult& result) { return FigureFields(&result); }

std::string JsonFigureFieldsNull() { return FigureFields(nullptr); }

std::string ProbeCsvHeader() { return "time,cpu,hz,uncertainty,method,state\n"; }

std::string ProbeCsvRow(const CoreClockResult& result) {
  ProbeCsvFields fields;
  // The zero only fills the cell for a result without a time. The text before the first comma is
  // cut off again below while the comma stays, so CPU 3 gives a row that begins ",3," and the
  // columns keep their places.
  fields.unix_time = result.probed_unix_time.value_or(0);
  fields.cpu = result.cpu;
  fields.hz = result.hz;
  fields.uncertainty = result.uncertainty;
  // Left empty for a CPU that was not probed, so that the default method does not pass for one
  // that was used.
  if (result.status == CpuStatus::Probed) fields.method = result.method;
  fields.outcome = OutcomeOf(result);
  std::string row = ProbeCsvCells(fields);
  // A result that was never stamped has no time.
  if (!result.probed_unix_time) row.erase(0, row.find(','));
  return row + "\n";
}

std::string ProbeCsvCells(const ProbeCsvFields& fields) {
  std::string row = UtcTimestamp(fields.unix_time);
  row += "," + std::to_string(fields.cpu);
  row += "," + (fields.hz ? JsonHz(*fields.hz) : "");
  // Follows the frequency, not its own value: without a figure both cells stay empty, but their
  // commas are written.
  row += "," + (fields.hz ? MachineNumber(Rounded(fields.uncertainty, 6)) : "");
  row += "," + (fields.method ? MethodKey(*fields.method) : "");
  row += "," + OutcomeKey(fields.outcome);
  return row;
}

std::string FormatMeasurementText(const MachineMeasurement& m, const text::FormatSettings& settings) {
  std::string text;
  text += "Counter rate:       " + Mhz(m.counter_hz, settings, 1) +
          " MHz (time-stamp counter, against the high-resolution clock over " +
          std::to_string(m.counter_calibration_ms) + " ms)\n";
  if (m.kernel_counter) {
    text += "Kernel's figure:    " + Mhz(m.kernel_counter->hz, settings, 1) + " MHz (" +
            m.kernel_counter->source + ")\n";
  } else {
    text += "Kernel's figure:    none found\n";
  }
  // Unknown is asked first because the invariant flag means something only when the processor
  // could tell.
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
          (m.hardware_counter_available
               ? std::string("yes, the figure; the chains check it")
               : "no: " + m.hardware_counter_note + "; the multiplication chain gives the figure") +
          "\n";
  // A kernel figure that is the same for every CPU (Windows' power manager
  // gives one for all) is said once.
  std::optional<double> common_kernel;
  int kernel_figures = 0;
  bool kernel_differs = false;
  for (const CoreClockResult& cpu : m.cpus) {
    if (!cpu.kernel_hz) continue;
    // The first kernel figure found becomes the reference, and the later ones are compared with it
    // exactly, without a tolerance.
    if (kernel_figures++ == 0) common_kernel = cpu.kernel_hz;
    kernel_differs = kernel_differs || *cpu.kernel_hz != *common_kernel;
  }
  // Eight CPUs with eight equal figures get one common line. If one of the eight has no figure, or
  // one differs, each CPU shows its own. A single CPU keeps the figure on its own line as well.
  const bool kernel_once =
      kernel_figures > 1 && kernel_figures == static_cast<int>(m.cpus.size()) && !kernel_differs;
  if (kernel_once) {
    text += "Kernel's CPU figure: " + Mhz(*common_kernel, settings, 1) +
            " MHz for every CPU (the system's current clock, not measured)\n";
  }
  text += "Core clock of each CPU (what it runs at while it runs; " + text::PlusMinusSign() +
          " is the 95 % uncertainty of each figure from its own probe; \"moved\" is how much the clock moved "
          "over the run's rounds):\n";
  for (const CoreClockResult& cpu : m.cpus) {
    text += "  CPU " + std::to_string(cpu.cpu) + ": " + CpuLine(cpu, settings, !kernel_once) + "\n";
  }
  // The ratio to the counter rate is printed only together with the summary, since without a
  // figure there is no clock to divide.
  if (m.summary.cpus_with_figure > 0) {
    text += "Core clock:         lowest " + Mhz(m.summary.lowest_hz, settings, 1) + ", median " +
            Mhz(m.summary.median_hz, settings, 1) + ", highest " + Mhz(m.summary.highest_hz, settings, 1) +
            " MHz (" + std::to_string(m.summary.cpus_with_figure) + " CPUs)\n";
    text += "Core clock / counter rate: " + Decimal(m.core_to_counter_ratio, settings, 4) + "\n";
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
  // Three states go into one field: true, false, and no value when the processor could not tell.
  json += ",\"invariant\":" +
          JsonBool(m.invariance.known ? std::optional<bool>(m.invariance.invariant) : std::nullopt);
  json += "}";
  json += ",\"hardware_counter\":{\"available\":" + JsonBool(m.hardware_counter_available);
  json += ",\"note\":" +
          (m.hardware_counter_available ? std::string("null") : JsonString(m.hardware_counter_note));
  json += "}";
  json += ",\"core_clock\":{" + JsonSummaryFields(m.summary);
  // The same test as in JsonSummaryFields, so the ratio becomes null exactly when the frequencies
  // do.
  const bool any = m.summary.cpus_with_figure > 0;
  json += ",\"core_to_counter_ratio\":" + (any ? JsonNumber(m.core_to_counter_ratio) : std::string("null"));
  json += "}";
  json += ",\"cpus\":[";
  for (std::size_t i = 0; i < m.cpus.size(); ++i) {
    const CoreClockResult& cpu = m.cpus[i];
    const bool measured = cpu.status == CpuStatus::Probed;
    if (i > 0) json += ",";
    json += "{\"cpu\":" + std::to_string(cpu.cpu);
    json += ",\"status\":" + JsonString(StatusKey(cpu.status));
    // No comma here: the fields bring their own, and the status before them makes that valid.
    json += JsonFigureFields(cpu);
    json += ",\"spread\":" + (measured ? JsonNumber(cpu.spread) : std::string("null"));
    // Zero stands for no ratio here too, even on a CPU that was probed.
    json += ",\"chain_ratio\":" + (measured && cpu.chain_ratio > 0 ? JsonNumber(cpu.chain_ratio) : "null");
    json += ",\"addition\":" + JsonChain(cpu.addition, measured);
    json += ",\"multiplication\":" + JsonChain(cpu.multiplication, measured);
    json += ",\"hardware\":" + JsonChain(cpu.hardware, measured);
    json += ",\"timebase\":" + (measured ? JsonString(cpu.timing.timebase) : "null");
    json += ",\"resolution\":" + (measured ? JsonNumber(cpu.timing.resolution) : "null");
    // The two probe times are written for every CPU, whatever its status, unlike the fields above
    // that need a finished probe.
    json += ",\"probe_seconds\":" + JsonNumber(cpu.probe_seconds);
    json += ",\"probe_processor_seconds\":" + JsonNumber(cpu.probe_processor_seconds);
    json += "}";
  }
  json += "]}\n";
  return json;
}

}  // namespace tarvo::coreclock
