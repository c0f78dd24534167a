/*
 * Runs the counter check and gathers its figures, leaving every reading of the machine to a
 * CounterSystem. RunCounterCheck takes one clock bracket, exchanges readings for the pairs of CPUs
 * one after another, sleeps out what is left of the span and takes a second bracket. The two
 * brackets give the counter's measured rate, which yields the drift against a stated rate and
 * turns offsets from ticks into seconds. FleetFigures then flattens a finished result into named
 * numbers.
 */
#include "loadtest/counter_check.h"

#include <algorithm>
#include <cmath>

#include "coreclock/probe.h"

namespace tarvo::loadtest {

namespace {

bool Bit(std::uint32_t value, int bit) { return ((value >> bit) & 1U) != 0; }

std::string WithoutKmsgPrefix(const std::string& record) {
  // "6,339,69712,-;text": the text after the first ';' when the record has
  // the prefix's shape.
  const std::size_t semicolon = record.find(';');
  // The ';' is itself outside the set, so this holds exactly when nothing but digits, commas, '-'
  // and 'c' stands before it; a plain line with a semicolon in its text fails and goes on to the
  // next check.
  if (semicolon != std::string::npos && record.find_first_not_of("0123456789,-c") >= semicolon)
    return record.substr(semicolon + 1);
  // A dmesg line: "[    0.069712] text".
  if (!record.empty() && record[0] == '[') {
    const std::size_t close = record.find("] ");
    if (close != std::string::npos) return record.substr(close + 2);
  }
  return record;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Positive when `rate` is the faster: 3,000,003,000 Hz against 3,000,000,000 Hz gives 1 ppm.
// `reference` must not be 0.
double Ppm(double rate, double reference) { return (rate / reference - 1.0) * 1e6; }

}  // namespace

std::vector<RateSource> CpuidRateSources(os::HardwareSource& source) {
  std::vector<RateSource> sources;
  const std::uint32_t max_leaf = source.Cpuid(0).eax;
  if (max_leaf >= 0x15) {
    const os::CpuidResult leaf = source.Cpuid(0x15);
    if (leaf.eax != 0 && leaf.ebx != 0 && leaf.ecx != 0) {
      // The cast makes the product a double: 24,000,000 Hz x 250 is 6e9, too large for 32 bits,
      // and divided by 2 it gives 3e9 Hz.
      const double hz = static_cast<double>(leaf.ecx) * leaf.ebx / leaf.eax;
      sources.push_back({"cpuid_15", hz, 0,
                         "CPUID leaf 0x15: crystal " + std::to_string(leaf.ecx) + " Hz x " +
                             std::to_string(leaf.ebx) + " / " + std::to_string(leaf.eax)});
    }
  }
  if (max_leaf >= 0x16) {
    // The clock is stated in whole MHz in the low 16 bits, so the resolution below is half a MHz;
    // 0 means the leaf gives no figure.
    const std::uint32_t mhz = source.Cpuid(0x16).eax & 0xFFFFU;
    if (mhz != 0)
      sources.push_back(
          {"cpuid_16", mhz * 1e6, 0.5e6, "CPUID leaf 0x16: base clock " + std::to_string(mhz) + " MHz"});
  }
  // Bit 31 announces a hypervisor. Without one, the 0x40000000 leaves are not defined and may
  // return unrelated data, so they are not read.
  const bool hypervisor = max_leaf >= 1 && Bit(source.Cpuid(1).ecx, 31);
  if (hypervisor) {
    const std::uint32_t max_hypervisor_leaf = source.Cpuid(0x40000000).eax;
    if (max_hypervisor_leaf >= 0x40000010 && max_hypervisor_leaf < 0x40010000) {
      const std::uint32_t khz = source.Cpuid(0x40000010).eax;
      if (khz != 0)
        sources.push_back({"hypervisor_40000010", khz * 1e3, 500,
                           "hypervisor leaf 0x40000010: " + std::to_string(khz) + " kHz"});
    }
  }
  return sources;
}

// A marker ends the search at once and so wins over a command line seen in an earlier record; the
// command line's settings are kept aside and returned only when no record held a marker.
std::string ClockSourceReasonFromLog(const std::vector<std::string>& records) {
  static const char* const kReasons[] = {"Marking TSC unstable", "'tsc' as unstable", "Override clocksource",
                                         "TSC found unstable", "tsc: Fast TSC calibration failed"};
  std::string command_line_reason;
  for (const std::string& record : records) {
    const std::string line = Trimmed(WithoutKmsgPrefix(record));
    for (const char* reason : kReasons)
      if (line.find(reason) != std::string::npos) return line;
    if (command_line_reason.empty() && line.rfind("Kernel command line:", 0) == 0) {
      // Each word of the command line that chooses the clock source or
      // speaks of the counter.
      std::string settings;
      std::size_t at = 0;
      while (at < line.size()) {
        // `find` gives npos for the last word, which `min` turns into the line's end; `at` then
        // passes the size and the loop stops. "Kernel command line: quiet tsc=reliable" leaves
        // "tsc=reliable".
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, end - at);
        if (word.rfind("clocksource=", 0) == 0 || word.rfind("tsc=", 0) == 0)
          settings += (settings.empty() ? "" : " ") + word;
        at = end + 1;
      }
      if (!settings.empty()) command_line_reason = "the kernel's command line sets " + settings;
    }
  }
  return command_line_reason;
}

// Also 0 when no pair was measured, so a caller that must tell this from perfect agreement has to
// look at `measured` first, as FleetFigures does.
double CounterCheckResult::WorstOffsetSeconds() const {
  double worst = 0;
  for (const PairOffset& pair : pairs)
    if (pair.measured) worst = std::max(worst, std::fabs(pair.offset_seconds));
  return worst;
}

bool CounterCheckResult::AnyWentBack() const {
  return std::any_of(pairs.begin(), pairs.end(), [](const PairOffset& pair) { return pair.went_back; });
}

CounterCheckResult RunCounterCheck(CounterSystem& system, const CounterCheckSettings& settings,
                                   const std::atomic<bool>& stop,
                                   const std::function<void(double)>& progress) {
  const auto report = [&](double share) {
    if (progress) progress(std::clamp(share, 0.0, 1.0));
  };
  CounterCheckResult result;
  result.monotonic_name = system.MonotonicName();
  result.invariance = coreclock::ReadCounterInvariance(system.Source());
  result.clocksource = system.ClockSource();
  if (!result.clocksource.empty() && result.clocksource != "tsc")
    result.clocksource_reason = system.ClockSourceReason();
  std::vector<RateSource> sources = CpuidRateSources(system.Source());
  if (const std::optional<coreclock::KernelCounterFigure> kernel = system.KernelCounterHz())
    sources.insert(sources.begin(), RateSource{"kernel", kernel->hz, 500, kernel->source});

  // Read before the exchanges so that their time counts towards the drift's span.
  const ClockBracket start = system.ReadClocks();
  std::vector<int> allowed = system.AllowedCpus();
  std::vector<int> cpus = system.OnlineCpus();
  // The union of both lists: a CPU that is online but not allowed still appears in pairs, with the
  // reason it was not measured. `unique` only drops neighbours, hence the sort first.
  cpus.insert(cpus.end(), allowed.begin(), allowed.end());
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  std::sort(allowed.begin(), allowed.end());
  // n(n-1)/2 pairs, 6 for four CPUs; the inner choice keeps the unsigned subtraction from wrapping
  // when there are no CPUs.
  const std::size_t pair_count = cpus.size() * (cpus.size() - (cpus.empty() ? 0 : 1)) / 2;
  std::size_t done = 0;
  // The exchanges are some tens of ms a pair; the rest of the span is slept.
  std::vector<std::pair<PairOffset, OffsetEstimate>> estimates;
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    for (std::size_t j = i + 1; j < cpus.size(); ++j) {
      PairOffset pair;
      pair.from_cpu = cpus[i];
      pair.to_cpu = cpus[j];
      OffsetEstimate estimate;
      const auto outside = [&](int cpu) { return !std::binary_search(allowed.begin(), allowed.end(), cpu); };
      // The loops run on after a stop, so that each remaining pair is still listed.
      if (stop) {
        pair.why_not = "cancelled";
      } else if (outside(pair.from_cpu) || outside(pair.to_cpu)) {
        pair.why_not = "CPU " + std::to_string(outside(pair.from_cpu) ? pair.from_cpu : pair.to_cpu) +
                       " is outside the CPUs this process may run on";
      } else {
        estimate = EstimateOffset(system.Exchange(pair.from_cpu, pair.to_cpu, settings.trips, stop));
        // A stop during the exchange may have cut the trips short, so the estimate is dropped even
        // if it is valid.
        if (stop) {
          pair.why_not = "cancelled";
        } else if (!estimate.valid) {
          pair.why_not = "no reading came back from the other CPU";
        }
      }
      estimates.emplace_back(pair, estimate);
      report(0.5 * static_cast<double>(++done) / static_cast<double>(std::max<std::size_t>(pair_count, 1)));
    }
  }
  // The rest of the span.
  const double slept_until = start.monotonic + settings.seconds;
  // Waits in slices of at most 0.1 s to keep progress moving through its second half: with 1 s
  // left of 2, it reports 0.75. If the exchanges already outlasted the span, the loop ends at
  // once.
  for (;;) {
    const double left = slept_until - system.ReadClocks().monotonic;
    if (left <= 0 || stop) break;
    system.Wait(std::min(left, 0.1), stop);
    report(1.0 - 0.5 * std::clamp(left / std::max(settings.seconds, 1e-9), 0.0, 1.0));
  }
  const ClockBracket end = system.ReadClocks();
  result.cancelled = stop;

  result.span_seconds = end.monotonic - start.monotonic;
  const double ticks = static_cast<double>(end.counter - start.counter);
  // `ticks` comes from an unsigned difference, which would wrap if the counter had gone backwards;
  // it is used only behind this check.
  if (result.span_seconds > 0 && end.counter > start.counter) {
    result.calibration_hz = ticks / result.span_seconds;
    // Each end may be off by half its bracket: 1 us at both ends of 2 s makes 1e-6, or 1 ppm.
    result.calibration_uncertainty = (start.monotonic_half + end.monotonic_half) / result.span_seconds;
    sources.push_back({"calibration", result.calibration_hz,
                       result.calibration_uncertainty * result.calibration_hz,
                       "counter ticks over " + result.monotonic_name + " during the check"});
  }
  result.sources = sources;

  // Drift against the rate the kernel converts with, else the rate the
  // hardware states.
  for (const char* name : {"kernel", "cpuid_15", "hypervisor_40000010", "cpuid_16"}) {
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const RateSource& s) { return s.name == name; });
    if (found != sources.end()) {
      result.reference = *found;
      break;
    }
  }
  if (result.reference && result.calibration_hz > 0) {
    // The stated rate's rounding as ppm, added to the clock's share: half a MHz on 3000 MHz is
    // about 167 ppm, while 500 Hz on the same rate is about 0.17.
    const double reference_ppm = result.reference->resolution_hz / result.reference->hz * 1e6;
    result.drift = Drift{Ppm(result.calibration_hz, result.reference->hz),
                         result.calibration_uncertainty * 1e6 + reference_ppm};
    if (start.raw && end.raw && *end.raw > *start.raw) {
      const double raw_span = *end.raw - *start.raw;
      result.raw_drift = Drift{Ppm(ticks / raw_span, result.reference->hz),
                               (start.raw_half + end.raw_half) / raw_span * 1e6 + reference_ppm};
    }
  }

  // Offsets in seconds by the calibrated rate (else the reference).
  const double rate =
      result.calibration_hz > 0 ? result.calibration_hz : (result.reference ? result.reference->hz : 0);
  // A second pass, because the rate is known only after the closing bracket: 300 ticks at 3 GHz
  // become 100 ns. Pairs that already have a reason keep it and their default figures.
  for (auto& [pair, estimate] : estimates) {
    if (pair.why_not.empty() && estimate.valid && rate > 0) {
      pair.measured = true;
      pair.offset_seconds = estimate.offset_ticks / rate;
      pair.uncertainty_seconds = estimate.uncertainty_ticks / rate;
      pair.went_back = estimate.went_back;
      pair.bounds_disagree = estimate.bounds_disagree;
      pair.trips = estimate.trips;
    } else if (pair.why_not.empty()) {
      pair.why_not = "the counter's rate is unknown";
    }
    result.pairs.push_back(pair);
  }
  report(1.0);
  return result;
}

std::map<std::string, double> FleetFigures(const CounterCheckResult& result) {
  std::map<std::string, double> figures;
  const bool any_pair = std::any_of(result.pairs.begin(), result.pairs.end(),
                                    [](const PairOffset& pair) { return pair.measured; });
  // Without a measured pair both figures would be 0 and look like perfect agreement, so they are
  // left out.
  if (any_pair) {
    figures["worst_offset_seconds"] = result.WorstOffsetSeconds();
    figures["went_back"] = result.AnyWentBack() ? 1 : 0;
  }
  if (result.drift) {
    figures["drift_ppm"] = result.drift->ppm;
    figures["drift_uncertainty_ppm"] = result.drift->uncertainty_ppm;
  }
  if (result.invariance.known) figures["invariant"] = result.invariance.invariant ? 1 : 0;
  if (!result.clocksource.empty()) figures["clocksource_is_counter"] = result.clocksource == "tsc" ? 1 : 0;
  return figures;
}

}  // namespace tarvo::loadtest
