/*
 * Turns a finished CounterCheckResult into text for people or into one line of JSON, measuring
 * nothing itself. Both formatters walk the result in the same order: pairs, drift, rate sources,
 * then the counter's invariance and the kernel's clock source. They differ in how they treat a
 * missing value: the text explains it or drops the line, while the JSON keeps the key and writes
 * null.
 */
#include "loadtest/counter_report.h"

#include <cmath>

#include "coreclock/notation.h"

namespace tarvo::loadtest {

namespace {

using coreclock::JsonNumber;
using coreclock::JsonString;

// The result is already a complete JSON value, quotes included, so callers append it as it is.
std::string NullOr(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// Seconds as nanoseconds with one decimal, in the locale's notation.
std::string Nanoseconds(double seconds, const text::FormatSettings& settings) {
  // Adding 0.0 turns a negative zero into plain zero, as for an offset of -0.02 ns once rounded.
  std::string text = coreclock::MachineNumber(coreclock::Rounded(seconds * 1e9, 1) + 0.0);
  for (char& c : text)
    if (c == '.') c = settings.DecimalSeparator;
  return text + " ns";
}

std::string PpmText(double ppm, const text::FormatSettings& settings) {
  // + 0.0: a drift that rounds to nothing reads "0", not "-0".
  std::string text = coreclock::MachineNumber(coreclock::Rounded(ppm, 2) + 0.0);
  for (char& c : text)
    if (c == '.') c = settings.DecimalSeparator;
  return text + " ppm";
}

// NAN stands for no comparison; both callers check that the calibration is above 0 before they
// ask.
double PpmFrom(double hz, double reference) { return reference > 0 ? (hz / reference - 1.0) * 1e6 : NAN; }

}  // namespace

std::string FormatCounterCheckText(const CounterCheckResult& result, const text::FormatSettings& settings) {
  std::string text = "Counter check over " +
                     coreclock::MachineNumber(coreclock::Rounded(result.span_seconds, 2)) + " s" +
                     (result.cancelled ? " (cancelled)" : "") + ".\n\n";
  text += "Offsets between the CPUs' counters (the second CPU's minus the first's):\n";
  // RunCounterCheck lists pairs it could not measure too, so an empty list means fewer than two
  // CPUs rather than failed exchanges.
  if (result.pairs.empty()) text += "  one CPU: no pair to compare\n";
  for (const PairOffset& pair : result.pairs) {
    text += "  CPU " + std::to_string(pair.from_cpu) + " -> CPU " + std::to_string(pair.to_cpu) + ": ";
    // An unmeasured pair still holds its default zeros, which would print as a perfect offset
    // without this branch.
    if (!pair.measured) {
      text += "not measured: " + pair.why_not + "\n";
      continue;
    }
    text += Nanoseconds(pair.offset_seconds, settings) + " " + text::PlusMinusSign() + " " +
            Nanoseconds(pair.uncertainty_seconds, settings) +
            (pair.went_back ? ", a later reading was smaller" : ", never went back") +
            (pair.bounds_disagree ? " (the round trips' bounds disagree)" : "") + "\n";
  }
  text += "\nDrift of the counter against " + result.monotonic_name + ": ";
  // `reference` is read below without a check of its own: RunCounterCheck sets a drift only when
  // it has a reference, and any other code that fills a result must do the same.
  if (result.drift) {
    text += PpmText(result.drift->ppm, settings) + " " + text::PlusMinusSign() + " " +
            PpmText(result.drift->uncertainty_ppm, settings) + " (against the " + result.reference->name +
            " rate)\n";
  } else {
    text += "unknown (no stated rate to compare with)\n";
  }
  if (result.raw_drift) {
    text += "Drift against CLOCK_MONOTONIC_RAW: " + PpmText(result.raw_drift->ppm, settings) + " " +
            text::PlusMinusSign() + " " + PpmText(result.raw_drift->uncertainty_ppm, settings) + "\n";
  }
  text += "\nThe counter's rate by every source here (difference from our calibration):\n";
  for (const RateSource& source : result.sources) {
    text += "  " + source.name + ": " + coreclock::Mhz(source.hz, settings, 3) + " MHz";
    // The calibration's difference from itself would be 0, so its line goes without one.
    if (source.name != "calibration" && result.calibration_hz > 0)
      text += " (" + PpmText(PpmFrom(source.hz, result.calibration_hz), settings) + ")";
    text += ", " + source.detail + "\n";
  }
  // The std::string around the choice is needed because its branches are bare literals, which `+`
  // cannot join to one another.
  text += "\nInvariant counter: " +
          std::string(!result.invariance.known      ? "unknown"
                      : result.invariance.invariant ? "yes"
                                                    : "no") +
          "\n";
  text += "Kernel's clock source: " +
          (result.clocksource.empty() ? std::string("not named by this system") : result.clocksource);
  // The same condition under which RunCounterCheck asks for a reason, so an empty one here means
  // that it looked and found none.
  if (!result.clocksource.empty() && result.clocksource != "tsc")
    text += result.clocksource_reason.empty() ? ", no reason found in the kernel log"
                                              : "; the kernel log says: " + result.clocksource_reason;
  return text + "\n";
}

// Built by hand, so each key after the first brings its own leading comma, and array elements take
// one from the second on. Strings go through JsonString, which quotes them.
std::string FormatCounterCheckJson(const CounterCheckResult& result, const std::string& program_version) {
  std::string json = "{\"program\":" + JsonString("TARVO CPU Speed");
  json += ",\"version\":" + JsonString(program_version);
  json += ",\"span_seconds\":" + JsonNumber(coreclock::Rounded(result.span_seconds, 6));
  json += ",\"cancelled\":" + std::string(result.cancelled ? "true" : "false");
  json += ",\"pairs\":[";
  for (std::size_t i = 0; i < result.pairs.size(); ++i) {
    const PairOffset& pair = result.pairs[i];
    json += std::string(i > 0 ? "," : "") + "{\"from_cpu\":" + std::to_string(pair.from_cpu) +
            ",\"to_cpu\":" + std::to_string(pair.to_cpu);
    // null instead of the default 0, so that a reader cannot take a pair without a measurement for
    // one in perfect agreement.
    json += ",\"offset_seconds\":" + (pair.measured ? JsonNumber(pair.offset_seconds) : std::string("null"));
    json += ",\"uncertainty_seconds\":" +
            (pair.measured ? JsonNumber(pair.uncertainty_seconds) : std::string("null"));
    json += ",\"went_back\":" +
            (pair.measured ? std::string(pair.went_back ? "true" : "false") : std::string("null"));
    // Stays 0 for a pair that was not measured, even if some round trips were made before a stop.
    json += ",\"trips\":" + std::to_string(pair.trips);
    json += ",\"why_not\":" + NullOr(pair.why_not) + "}";
  }
  json += "]";
  json += ",\"drift_ppm\":" + (result.drift ? JsonNumber(result.drift->ppm) : std::string("null"));
  json += ",\"drift_uncertainty_ppm\":" +
          (result.drift ? JsonNumber(result.drift->uncertainty_ppm) : std::string("null"));
  // May name a rate while drift_ppm is null: the reference is chosen even when the calibration
  // gave no rate to compare with it.
  json +=
      ",\"drift_against\":" + (result.reference ? JsonString(result.reference->name) : std::string("null"));
  json +=
      ",\"raw_drift_ppm\":" + (result.raw_drift ? JsonNumber(result.raw_drift->ppm) : std::string("null"));
  json += ",\"raw_drift_uncertainty_ppm\":" +
          (result.raw_drift ? JsonNumber(result.raw_drift->uncertainty_ppm) : std::string("null"));
  json += ",\"monotonic_clock\":" + JsonString(result.monotonic_name);
  json += ",\"sources\":[";
  for (std::size_t i = 0; i < result.sources.size(); ++i) {
    const RateSource& source = result.sources[i];
    // The rate is rounded to whole hertz, but the ppm is worked out from the unrounded one. Unlike
    // in the text, the calibration's own entry carries its difference, 0.
    json += std::string(i > 0 ? "," : "") + "{\"name\":" + JsonString(source.name) +
            ",\"hz\":" + JsonNumber(coreclock::Rounded(source.hz, 0)) + ",\"ppm_from_calibration\":" +
            (result.calibration_hz > 0
                 ? JsonNumber(coreclock::Rounded(PpmFrom(source.hz, result.calibration_hz), 3))
                 : std::string("null")) +
            ",\"detail\":" + JsonString(source.detail) + "}";
  }
  json += "]";
  // Three outcomes: true, false, or an empty optional when the invariance is not known.
  json += ",\"invariant\":" + coreclock::JsonBool(result.invariance.known
                                                      ? std::optional<bool>(result.invariance.invariant)
                                                      : std::nullopt);
  json += ",\"clocksource\":" + NullOr(result.clocksource);
  // null both when the clock source is the counter and when the log gave no reason; `clocksource`
  // tells the two apart.
  json += ",\"clocksource_reason\":" + NullOr(result.clocksource_reason);
  return json + "}\n";
}

}  // namespace tarvo::loadtest
