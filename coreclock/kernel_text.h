// What the core clock reads from the kernel's text and counters, as plain
// functions (the Linux binding in machine_linux.cpp feeds them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/core_clock.h"

namespace tarvo::coreclock {

// A CPU list as the kernel writes it: "0-3,6,8-9" -> 0 1 2 3 6 8 9. Parts it
// cannot read are skipped; numbers from 65,536 up are not CPUs.
std::vector<int> ParseCpuList(const std::string& text);

// The frequency in "... <prefix>X MHz..." of a kernel log line, in Hz:
// MegahertzAfter("tsc: Detected 2096.025 MHz processor", "tsc: Detected ")
// -> 2096025000. None when the prefix or the " MHz" after the number is missing.
std::optional<double> MegahertzAfter(const std::string& line, const std::string& prefix);

// The counter's rate from kernel log records, in the order the kernel wrote
// them: the refined calibration wins over the one detected at boot.
std::optional<KernelCounterFigure> CounterFigureFromLog(const std::vector<std::string>& records);

// A hardware cycle count as the kernel reports it with the times it was
// enabled and running: a count that did not run the whole time it was
// enabled was shared with other users of the counters and scaled by the
// kernel, so it is no count of cycles: none.
std::optional<std::uint64_t> WholeCount(std::uint64_t value, std::uint64_t enabled, std::uint64_t running);

}  // namespace tarvo::coreclock
