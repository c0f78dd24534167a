// How much a CPU's clock moved over a stated look-back: the spread of its
// figures, as opposed to how precisely each figure was measured (a figure's
// "±"). A core clock on a shared host moves by a percent or more within a
// second, while each probe measures its own moment to about 0.1 %; the two are
// different quantities and are shown as such.
//
// The movement is the lowest, the 10th percentile, the median, the 90th
// percentile and the highest of the figures in the look-back, with how many
// figures and how many seconds they span. Percentiles of figures taken at a
// steady rate estimate the same distribution at any rate, so the movement does
// not depend on how often a CPU is probed, beyond the sampling noise of fewer
// figures.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/statistics.h"

namespace tarvo::coreclock {

// A figure with the time it was measured (seconds since 1970, UTC).
struct TimedFigure {
  double unix_time = 0;
  double hz = 0;
};

struct Movement {
  double lookback_seconds = 0;  // the look-back asked for (0: every figure given)
  double seconds = 0;           // from the first figure to the last
  int figures = 0;
  double lowest_hz = 0;
  double p10_hz = 0;
  double median_hz = 0;
  double p90_hz = 0;
  double highest_hz = 0;
};

// The movement over every figure given; none without a figure.
std::optional<Movement> MovementOf(const std::vector<TimedFigure>& figures);

// The JSON object {"lookback_seconds":…,"seconds":…,"figures":…,"lowest_hz":…,"p10_hz":…,
// "median_hz":…,"p90_hz":…,"highest_hz":…}, or null.
std::string JsonMovement(const std::optional<Movement>& movement);

// One CPU's recent figures, kept for a look-back of up to `keep_seconds`.
class FigureTrail {
 public:
  explicit FigureTrail(double keep_seconds = 60.0) : keep_seconds_(keep_seconds) {}
  void SetKeepSeconds(double seconds) { keep_seconds_ = seconds; }
  double KeepSeconds() const { return keep_seconds_; }

  // Adds a figure (times are expected in order; an older one is kept in order
  // all the same) and forgets those older than the look-back kept.
  void Add(TimedFigure figure);
  // The figures from `now - seconds` to `now`.
  std::vector<TimedFigure> Since(double now, double seconds) const;
  std::optional<Movement> Over(double now, double seconds) const { return MovementOf(Since(now, seconds)); }
  std::size_t Size() const { return figures_.size(); }

 private:
  double keep_seconds_;
  std::deque<TimedFigure> figures_;
};

}  // namespace tarvo::coreclock
