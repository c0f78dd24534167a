// Which steps a load test runs: each CPU busy alone in turn, then more and
// more of them busy at once up to every CPU this process may run on, for
// each kind of load.
#pragma once

#include <string>
#include <vector>

#include "loadtest/load_kinds.h"

namespace tarvo::loadtest {

// Up to this many allowed CPUs, every count of busy CPUs from 2 up is a step;
// beyond, the powers of two and the count of all of them.
inline constexpr int kEveryCountUpTo = 8;

struct Step {
  std::vector<int> busy_cpus;  // ascending
  LoadKind load = LoadKind::Scalar;
  bool runnable = true;
  std::string why_not;  // why it cannot run; "" when it can
};

struct Plan {
  std::vector<Step> steps;
  // The counts of busy CPUs the steps take after the single ones (2, 3, ...).
  std::vector<int> busy_counts;
  // The counts are a subset of 2 to the number of allowed CPUs.
  bool counts_subset = false;
};

// The counts of busy CPUs after the single ones, for `allowed` CPUs: 2 to
// `allowed` when it is at most kEveryCountUpTo, else 2, 4, 8, ... below it and
// `allowed` itself. None for fewer than 2.
std::vector<int> BusyCounts(int allowed);

// For each kind in order (scalar, AVX2, AVX-512): one step per online CPU
// with that CPU busy alone (one that this process may not run on cannot run),
// then a step per count of BusyCounts with the lowest that many allowed CPUs
// busy. A kind that is not available gives the same steps, none runnable,
// each with the kind's reason.
Plan PlanSteps(const std::vector<int>& online, const std::vector<int>& allowed, const LoadKindSupport& kinds);

// "CPU 3 is outside the CPUs this process may run on".
std::string NotAllowedReason(int cpu);

}  // namespace tarvo::loadtest
