/*
 * Builds the list of steps from the CPU lists and the kinds of load, without touching the machine.
 * The CPU lists are sorted and freed of duplicates first. Each kind then gets the same steps in
 * the same order, and a step that cannot run stays in the list with its reason.
 */
#include "loadtest/plan.h"

#include <algorithm>

namespace tarvo::loadtest {

std::vector<int> BusyCounts(int allowed) {
  std::vector<int> counts;
  if (allowed <= kEveryCountUpTo) {
    for (int count = 2; count <= allowed; ++count) counts.push_back(count);
    return counts;
  }
  // Stopping below allowed keeps the last count from appearing twice: 16 gives 2, 4, 8, 16 and 12
  // gives 2, 4, 8, 12.
  for (int count = 2; count < allowed; count *= 2) counts.push_back(count);
  counts.push_back(allowed);
  return counts;
}

std::string NotAllowedReason(int cpu) {
  return "CPU " + std::to_string(cpu) + " is outside the CPUs this process may run on";
}

Plan PlanSteps(const std::vector<int>& online, const std::vector<int>& allowed,
               const LoadKindSupport& kinds) {
  std::vector<int> sorted_allowed = allowed;
  std::sort(sorted_allowed.begin(), sorted_allowed.end());
  sorted_allowed.erase(std::unique(sorted_allowed.begin(), sorted_allowed.end()), sorted_allowed.end());
  // An allowed CPU missing from the online list gets a step of its own too.
  std::vector<int> singles = online;
  singles.insert(singles.end(), sorted_allowed.begin(), sorted_allowed.end());
  std::sort(singles.begin(), singles.end());
  singles.erase(std::unique(singles.begin(), singles.end()), singles.end());

  Plan plan;
  const int allowed_count = static_cast<int>(sorted_allowed.size());
  plan.busy_counts = BusyCounts(allowed_count);
  // With 8 CPUs it is 7 counts against 7, so false; with 12, 4 against 11, so true. The max covers
  // an empty list.
  plan.counts_subset = static_cast<int>(plan.busy_counts.size()) < std::max(0, allowed_count - 1);
  for (const LoadKind kind : kLoadKinds) {
    const KindSupport& support = kinds.Of(kind);
    const auto add = [&](std::vector<int> busy, std::string why_not) {
      Step step;
      step.busy_cpus = std::move(busy);
      step.load = kind;
      // The kind's reason replaces a reason about the CPU.
      if (!support.available) why_not = LoadKindName(kind) + " is not available: " + support.why_not;
      step.runnable = why_not.empty();
      step.why_not = std::move(why_not);
      plan.steps.push_back(std::move(step));
    };
    for (const int cpu : singles) {
      const bool may = std::binary_search(sorted_allowed.begin(), sorted_allowed.end(), cpu);
      add({cpu}, may ? "" : NotAllowedReason(cpu));
    }
    for (const int count : plan.busy_counts)
      add(std::vector<int>(sorted_allowed.begin(), sorted_allowed.begin() + count), "");
  }
  return plan;
}

}  // namespace tarvo::loadtest
