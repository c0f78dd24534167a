// The history of one line of the core-clock window (one CPU's core clock, or
// the counter rate) for as long as the program runs, in bounded memory.
//
// The newest probes are kept as they came; older ones are thinned, never
// dropped: the older part is a row of stretches of `Stride()` probes each (the
// last one still filling), and each stretch keeps its lowest and its highest
// figure, in time order. So a line keeps its shape however long it runs: a dip
// or a peak of one probe stays, a change of level stays where it was, and the
// stretches cover the whole run evenly. Every point kept is a real probe with
// its own time, uncertainty and outcome.
//
// When the newest part has grown to twice its share, its older half joins the
// stretches; when there are more stretches than their share, neighbours merge
// pairwise and the stride doubles. Both happen at once for many points, so a
// reader that copies the points (a chart) copies all of them again only now
// and then (Revision) and otherwise appends the newest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "coreclock/core_clock.h"

namespace tarvo::corewatch {

// One probe as the window keeps it.
struct TrailPoint {
  double unix_time = 0;          // when the probe ended, seconds since 1970 (UTC)
  double hz = 0;                 // the figure; NaN when the probe gave none
  float uncertainty = 0;         // relative half-width of the 95 % interval; 0 without a figure
  std::uint32_t kernel_khz = 0;  // the kernel's figure in kHz; 0 when it has none
  // The 10th and 90th percentile of the CPU's figures over the minute up to
  // this probe, in kHz; 0 when there is no movement to show.
  std::uint32_t p10_khz = 0;
  std::uint32_t p90_khz = 0;
  coreclock::Outcome outcome = coreclock::Outcome::Figure;
  coreclock::Method method = coreclock::Method::MultiplicationChain;

  bool HasFigure() const { return hz == hz; }  // not NaN
};

class ClockTrail {
 public:
  // At most `capacity` points are held (at least 8). `phase` (a fraction,
  // 0 to 1) brings the first thinning forward by that share of the newest
  // part, so that the trails of many CPUs that take their probes together
  // thin at different samples.
  explicit ClockTrail(std::size_t capacity, double phase = 0.0);

  // Adds the newest probe; times must not go backwards (an earlier time is
  // taken as the latest time so far).
  void Add(TrailPoint point);

  // The points held, oldest first.
  std::vector<TrailPoint> Points() const;
  std::size_t Size() const { return stretch_points_ + recent_.size(); }
  std::size_t Capacity() const { return capacity_; }
  // Probes taken in all, and how many each older stretch stands for.
  std::uint64_t Probes() const { return probes_; }
  std::uint64_t Stride() const { return stride_; }
  // Changes whenever points other than the newest were thinned: a copy of the
  // points must then be taken again as a whole. Between two changes, each
  // Add appends exactly one point at the end.
  std::uint64_t Revision() const { return revision_; }
  // The newest point, if any.
  const TrailPoint* Newest() const;
  // The newest `count` points, oldest first: what was appended since a copy
  // of `Size() - count` points was taken at the same revision. `count` is at
  // most the points added since the revision last changed (more throws
  // std::out_of_range).
  std::vector<TrailPoint> Newest(std::size_t count) const;

  // Fewer points from now on (the machine's budget spread over more CPUs):
  // thins at once.
  void SetCapacity(std::size_t capacity);

  // Bytes held by the trail itself (for the budget and its benchmark).
  std::size_t BytesHeld() const;

 private:
  // A stretch of older probes: its lowest and highest figure (one point when
  // it had one figure or none; a stretch without figures keeps its first probe).
  struct Stretch {
    TrailPoint first;
    TrailPoint second;
    std::uint64_t probes = 0;
    bool two = false;
  };

  // The most recent probes kept as they came, and the stretches at most.
  std::size_t RecentShare() const { return capacity_ / 4; }
  std::size_t StretchShare() const { return capacity_ / 4; }
  static void Merge(Stretch& into, const Stretch& other);
  static Stretch StretchOf(const TrailPoint& point);
  void Fold(std::size_t count);
  void Squeeze();
  void CountStretchPoints();

  std::size_t capacity_;
  double phase_;
  bool thinned_ = false;  // the first thinning is behind
  std::vector<Stretch> stretches_;
  std::vector<TrailPoint> recent_;
  std::size_t stretch_points_ = 0;  // the points the stretches keep
  std::uint64_t probes_ = 0;
  std::uint64_t stride_ = 1;
  std::uint64_t revision_ = 0;
};

}  // namespace tarvo::corewatch
