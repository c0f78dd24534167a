/*
 * Keeps a history for each CPU and completes every new result from it. Apply is the one writer: it
 * updates the decayed stall sums, reads the wander from the steps held so far, and only then adds
 * the new figure and derives the movement. The const methods read the same map and create no entry
 * for an unknown CPU. No lock is taken here, so calls that overlap with Apply need one outside.
 */
#include "coreclock/recent_figures.h"

#include <algorithm>
#include <cmath>

#include "coreclock/estimator.h"

namespace tarvo::coreclock {

// A step is the difference of two figures, so half its square estimates the variance of one. With
// the default settings and no steps at all, the pooled variance is 0.005 squared, the weight is
// min(4, 2) = 2, and the result is a deviation of 0.005 with 2 degrees.
RecentFigures::Wander RecentFigures::WanderOf(int cpu) const {
  // The machine: the prior and every CPU's steps.
  double machine_sum = settings_.prior_steps * settings_.prior_wander * settings_.prior_wander;
  double machine_steps = settings_.prior_steps;
  for (const auto& [number, held] : cpus_) {
    for (const double step : held.steps) machine_sum += step * step / 2.0;
    machine_steps += static_cast<double>(held.steps.size());
  }
  const double machine_variance = machine_sum / machine_steps;

  // The CPU: its own steps, with the machine's wander as its prior.
  const double weight = std::min(settings_.machine_steps, machine_steps);
  double sum = weight * machine_variance;
  double steps = weight;
  if (const auto found = cpus_.find(cpu); found != cpus_.end()) {
    for (const double step : found->second.steps) sum += step * step / 2.0;
    steps += static_cast<double>(found->second.steps.size());
  }
  return {std::sqrt(sum / steps), steps};
}

void RecentFigures::Apply(CoreClockResult& result) {
  Cpu& held = cpus_[result.cpu];
  if (result.status == CpuStatus::Probed && !result.timing.switched_out) {
    // Weights fade with timed time, not wall time: at a horizon of 0.05 s, a window of 0.0005 s
    // multiplies the older sums by exp(-0.01), about 0.99.
    const double decay = std::exp(-result.timing.elapsed_seconds / settings_.stall_horizon_seconds);
    held.timed_seconds = held.timed_seconds * decay + result.timing.elapsed_seconds;
    held.stalled_seconds = held.stalled_seconds * decay + result.timing.stalled_seconds;
  }
  if (!result.hz) {
    result.movement = MovementOf(result.cpu, result.probed_unix_time.value_or(held.newest_time));
    return;
  }

  // The figure's uncertainty is the probe's own; the forecast that joins the
  // wander to it stays, deprecated, beside it.
  result.uncertainty = result.timing.own_uncertainty;
  // Read before this figure's own step is pushed, so the forecast rests on earlier steps only.
  const Wander wander = WanderOf(result.cpu);
  const double own = result.timing.own_uncertainty / kNormal975;
  result.wander_uncertainty =
      StudentT975(wander.degrees) * std::sqrt(wander.deviation * wander.deviation + own * own);
  if (held.timed_seconds > 0) {
    result.stall_share = std::clamp(held.stalled_seconds / held.timed_seconds, 0.0, 1.0);
  }

  // Steps in log terms: a dip to half the clock and back are one size both ways.
  if (held.last_hz > 0) {
    // From 4 to 2 GHz the step is -0.693, and back it is +0.693. A CPU's first figure has no
    // predecessor and adds no step.
    held.steps.push_back(std::log(*result.hz / held.last_hz));
    while (held.steps.size() > settings_.steps_kept) held.steps.pop_front();
  }
  held.last_hz = *result.hz;

  const double time = result.probed_unix_time.value_or(held.newest_time);
  held.newest_time = std::max(held.newest_time, time);
  // The trail must reach back over the longer of the two look-backs, because MovementOf asks it
  // for both.
  held.figures.SetKeepSeconds(KeptSeconds());
  held.figures.Add({time, *result.hz});
  result.movement = MovementOf(result.cpu, time);
}

double RecentFigures::KeptSeconds() const {
  return std::max(settings_.movement_seconds, settings_.movement_period_seconds);
}

std::optional<Movement> RecentFigures::MovementOf(int cpu, double now) const {
  const auto found = cpus_.find(cpu);
  if (found == cpus_.end()) return std::nullopt;
  const FigureTrail& figures = found->second.figures;
  // The look-back: the stated one, or the period's when that holds more figures.
  std::vector<TimedFigure> chosen = figures.Since(now, settings_.movement_seconds);
  double lookback = settings_.movement_seconds;
  if (settings_.movement_period_seconds > 0) {
    std::vector<TimedFigure> period = figures.Since(now, settings_.movement_period_seconds);
    if (period.size() >= chosen.size()) {
      chosen = std::move(period);
      lookback = settings_.movement_period_seconds;
    }
  }
  std::optional<Movement> movement = coreclock::MovementOf(chosen);
  if (movement) movement->lookback_seconds = lookback;
  return movement;
}

double RecentFigures::UncertaintyOfMean(int cpu, int rounds, double own_uncertainty) const {
  const Wander wander = WanderOf(cpu);
  const double own = own_uncertainty / kNormal975;
  // Fewer than one round counts as one, which keeps the division defined; four rounds give the
  // factor 1.25.
  const double n = std::max(1, rounds);
  return StudentT975(wander.degrees) *
         std::sqrt((wander.deviation * wander.deviation + own * own) * (1.0 + 1.0 / n));
}

}  // namespace tarvo::coreclock
