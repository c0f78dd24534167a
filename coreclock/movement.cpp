/*
 * Summarises the spread of one CPU's clock figures and keeps the recent ones it is computed from.
 * FigureTrail holds them in time order: Add inserts and trims, Since copies out a window, and
 * MovementOf reduces such a list to extremes and quantiles that JsonMovement writes. The ordering
 * kept by Add is what lets Since stop early.
 */
#include "coreclock/movement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "coreclock/notation.h"

namespace tarvo::coreclock {

// The input may be in any order, since the first and last times are tracked separately.
// lookback_seconds stays 0 here.
std::optional<Movement> MovementOf(const std::vector<TimedFigure>& figures) {
  std::vector<double> hz;
  double first = 0;
  double last = 0;
  for (const TimedFigure& figure : figures) {
    // The negated comparison also drops NaN, so the sort below sees finite positive numbers only.
    if (!(figure.hz > 0) || !std::isfinite(figure.hz)) continue;
    if (hz.empty() || figure.unix_time < first) first = figure.unix_time;
    if (hz.empty() || figure.unix_time > last) last = figure.unix_time;
    hz.push_back(figure.hz);
  }
  if (hz.empty()) return std::nullopt;
  std::sort(hz.begin(), hz.end());
  Movement movement;
  movement.seconds = last - first;
  movement.figures = static_cast<int>(hz.size());
  movement.lowest_hz = hz.front();
  movement.highest_hz = hz.back();
  movement.p10_hz = Quantile(hz, 0.10);
  movement.median_hz = Quantile(hz, 0.50);
  movement.p90_hz = Quantile(hz, 0.90);
  return movement;
}

std::string JsonMovement(const std::optional<Movement>& movement) {
  if (!movement) return "null";
  return "{\"lookback_seconds\":" + JsonNumber(Rounded(movement->lookback_seconds, 3)) +
         ",\"seconds\":" + JsonNumber(Rounded(movement->seconds, 3)) +
         ",\"figures\":" + std::to_string(movement->figures) +
         ",\"lowest_hz\":" + JsonHz(movement->lowest_hz) + ",\"p10_hz\":" + JsonHz(movement->p10_hz) +
         ",\"median_hz\":" + JsonHz(movement->median_hz) + ",\"p90_hz\":" + JsonHz(movement->p90_hz) +
         ",\"highest_hz\":" + JsonHz(movement->highest_hz) + "}";
}

void FigureTrail::Add(TimedFigure figure) {
  if (figures_.empty() || figures_.back().unix_time <= figure.unix_time) {
    figures_.push_back(figure);
  } else {
    // upper_bound places a late figure after those with the same time, so equal times keep their
    // order of arrival.
    const auto at =
        std::upper_bound(figures_.begin(), figures_.end(), figure.unix_time,
                         [](double time, const TimedFigure& held) { return time < held.unix_time; });
    figures_.insert(at, figure);
  }
  // Age counts from the newest figure held, not from the present: keeping 60 s with the newest at
  // 100, a late figure for 30 is inserted and dropped at once, while one at exactly 40 stays.
  const double newest = figures_.back().unix_time;
  while (!figures_.empty() && figures_.front().unix_time < newest - keep_seconds_) figures_.pop_front();
}

std::vector<TimedFigure> FigureTrail::Since(double now, double seconds) const {
  std::vector<TimedFigure> found;
  // Walking back from the newest skips figures later than now and ends at the first one too old.
  for (auto it = figures_.rbegin(); it != figures_.rend(); ++it) {
    if (it->unix_time < now - seconds) break;
    if (it->unix_time <= now) found.push_back(*it);
  }
  std::reverse(found.begin(), found.end());
  return found;
}

}  // namespace tarvo::coreclock
