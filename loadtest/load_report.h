// The load test's result written out: a table for people (one a review could
// print), one JSON object for programs, and a CSV file of the same rows.
#pragma once

#include <string>
#include <vector>

#include "loadtest/load_test.h"
#include "platform/text/format.h"

namespace tarvo::loadtest {

// "0-3 5 7": the CPUs with runs of three or more joined.
std::string CpuListText(const std::vector<int>& cpus);

// Several lines, each ending with "\n".
std::string FormatLoadTestText(const LoadTestResult& result,
                               const text::FormatSettings& settings = text::FormatSettings::Default());

// One JSON object on one line, ending with "\n":
// {"program","version","seconds","cancelled","busy_counts","counts_subset",
//  "loads":[{"load","available","why_not"}],
//  "steps":[{"busy_cpus":[…],"load","seconds","ran","why_not",
//            "cpus":[{"cpu","busy","hz","uncertainty","movement","stall_share","figures","why_no_figure"}]}]}
// Frequencies in whole Hz, shares and uncertainties as fractions, what is missing as null.
std::string FormatLoadTestJson(const LoadTestResult& result, const std::string& program_version);

// The header "load,busy_count,busy_cpus,cpu,busy,hz,uncertainty,lowest_hz,median_hz,highest_hz,
// stall_share,figures" and a row per CPU of each step that ran.
std::string FormatLoadTestCsv(const LoadTestResult& result);

// The busy CPUs' figures of the steps that ran, by load kind and count of busy
// CPUs: the mean of the busy CPUs' figures and the largest of their
// uncertainties (for the window's chart).
struct LoadPoint {
  LoadKind load = LoadKind::Scalar;
  int busy_count = 0;
  double hz = 0;
  double uncertainty = 0;
};
std::vector<LoadPoint> LoadPoints(const LoadTestResult& result);

}  // namespace tarvo::loadtest
