// The counter check's result written out: text for people, one JSON object
// for programs.
#pragma once

#include <string>

#include "loadtest/counter_check.h"
#include "platform/text/format.h"

namespace tarvo::loadtest {

// Several lines, each ending with "\n".
std::string FormatCounterCheckText(const CounterCheckResult& result,
                                   const text::FormatSettings& settings = text::FormatSettings::Default());

// One JSON object on one line, ending with "\n":
// {"program","version","span_seconds","cancelled",
//  "pairs":[{"from_cpu","to_cpu","offset_seconds","uncertainty_seconds","went_back","trips","why_not"}],
//  "drift_ppm","drift_uncertainty_ppm","drift_against","raw_drift_ppm","raw_drift_uncertainty_ppm",
//  "monotonic_clock","sources":[{"name","hz","ppm_from_calibration","detail"}],
//  "invariant","clocksource","clocksource_reason"}
// What is missing is null.
std::string FormatCounterCheckJson(const CounterCheckResult& result, const std::string& program_version);

}  // namespace tarvo::loadtest
