// `--load-test` and `--counter-check` on the running machine, for both
// programs' command lines.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "loadtest/counter_check.h"
#include "loadtest/load_test.h"

namespace tarvo::loadtest {

inline constexpr const char* kLoadTestUsage = "--load-test [--seconds S] [--json]";
inline constexpr const char* kLoadTestSummary =
    "run each CPU busy alone, then more of them at once up to all, with a scalar and the wide vector loads "
    "this machine has, S seconds a step (3); show each CPU's core clock under load with its uncertainty and "
    "movement, and the idle CPUs' beside them; --json writes one JSON object";
inline constexpr const char* kCounterCheckUsage = "--counter-check [--seconds S] [--json]";
inline constexpr const char* kCounterCheckSummary =
    "check the time-stamp counter: the offset between every two CPUs' counters, its drift against the "
    "system's clock over S seconds (2), every source of its rate, and the kernel's clock source; --json "
    "writes "
    "one JSON object";

// A number of seconds from 0.05 to 3600; none for anything else.
std::optional<double> ParseSeconds(const std::string& text);

// Both turn SIGINT and SIGTERM (on Windows the console's stop events) into a
// stop request first, run on this machine until done or stopped, write what
// they found (after a stop, what ran) and return the exit status: 0 when it
// ran, 1 when nothing could run or the output could not be written (the
// message, after "<program_name>: ", goes to `err`).
int RunLoadTestCommand(const LoadTestSettings& settings, bool json, std::ostream& out, std::ostream& err,
                       const std::string& program_name, const std::string& version);
int RunCounterCheckCommand(const CounterCheckSettings& settings, bool json, std::ostream& out,
                           std::ostream& err, const std::string& program_name, const std::string& version);

}  // namespace tarvo::loadtest
