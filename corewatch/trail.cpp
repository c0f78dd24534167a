/*
 * Keeps an ever-growing series of probes within a fixed number of points. Add appends to recent_;
 * when that is full, Fold moves its oldest probes one by one into stretches_, and Squeeze halves
 * the row of stretches when it outgrows its share. Both vectors stay in time order, stretches
 * before recent_, so Points needs no sorting. Size() relies on the cached stretch_points_, which
 * CountStretchPoints must refresh after merges.
 */
#include "corewatch/trail.h"

#include <algorithm>
#include <stdexcept>

namespace tarvo::corewatch {

namespace {

// Each share is a quarter of the capacity, so 8 gives shares of 2; a share of 0 would make
// RecentShare() - 1 in Add wrap around.
constexpr std::size_t kSmallestCapacity = 8;

}  // namespace

ClockTrail::ClockTrail(std::size_t capacity, double phase)
    : capacity_(std::max(capacity, kSmallestCapacity)), phase_(std::clamp(phase, 0.0, 1.0)) {
  recent_.reserve(2 * RecentShare());
  stretches_.reserve(StretchShare() + 1);
}

ClockTrail::Stretch ClockTrail::StretchOf(const TrailPoint& point) {
  Stretch stretch;
  stretch.first = point;
  stretch.probes = 1;
  return stretch;
}

// The lowest and the highest figure of both stretches, in time order; without
// any figure, the earliest probe.
void ClockTrail::Merge(Stretch& into, const Stretch& other) {
  // These are copies, since `into` is overwritten below while both picks are still needed. `into`
  // must be the earlier stretch: with 3000, 3400 in it and 2800 in `other`, the result is 3400,
  // then 2800.
  TrailPoint candidates[4];
  std::size_t count = 0;
  candidates[count++] = into.first;
  if (into.two) candidates[count++] = into.second;
  candidates[count++] = other.first;
  if (other.two) candidates[count++] = other.second;

  const TrailPoint* lowest = nullptr;
  const TrailPoint* highest = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const TrailPoint& candidate = candidates[i];
    if (!candidate.HasFigure()) continue;
    if (lowest == nullptr || candidate.hz < lowest->hz) lowest = &candidate;
    if (highest == nullptr || candidate.hz > highest->hz) highest = &candidate;
  }
  const std::uint64_t probes = into.probes + other.probes;
  if (lowest == nullptr) {
    into.two = false;  // no figure at all: the earliest probe stands for the stretch
  } else if (lowest == highest) {
    into.first = *lowest;
    into.two = false;
  } else {
    const bool lowest_first = lowest < highest;  // the candidates are in time order
    into.first = lowest_first ? *lowest : *highest;
    into.second = lowest_first ? *highest : *lowest;
    into.two = true;
  }
  into.probes = probes;
}

void ClockTrail::Add(TrailPoint point) {
  if (const TrailPoint* newest = Newest(); newest != nullptr && point.unix_time < newest->unix_time) {
    point.unix_time = newest->unix_time;
  }
  ++probes_;
  recent_.push_back(point);
  // At a capacity of 100 and a phase of 0.5, early is 12, so the first fold comes at 38 probes
  // instead of 50 and moves 13. The - 1 keeps the threshold above RecentShare(), so at least one
  // probe moves.
  const auto early = thinned_ ? 0 : static_cast<std::size_t>(phase_ * static_cast<double>(RecentShare() - 1));
  if (recent_.size() >= 2 * RecentShare() - early) {
    Fold(recent_.size() - RecentShare());
    thinned_ = true;
  }
}

// The oldest `count` recent probes join the stretches.
void ClockTrail::Fold(std::size_t count) {
  count = std::min(count, recent_.size());
  if (count == 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    const Stretch single = StretchOf(recent_[i]);
    // Squeeze can double stride_ inside this loop; the last stretch then fills to the new stride.
    // From empty with a share of 2, the third probe makes three stretches, squeezed to two, and
    // the fourth joins the last.
    if (!stretches_.empty() && stretches_.back().probes < stride_) {
      Merge(stretches_.back(), single);
    } else {
      stretches_.push_back(single);
      if (stretches_.size() > StretchShare()) Squeeze();
    }
  }
  recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(count));
  CountStretchPoints();
  ++revision_;
}

void ClockTrail::CountStretchPoints() {
  stretch_points_ = 0;
  for (const Stretch& stretch : stretches_) stretch_points_ += stretch.two ? 2 : 1;
}

// Neighbours merge pairwise and the stride doubles. Every stretch but the last
// stood for `stride_` probes, so every merged one but the last stands for the
// new stride, and the last, still filling, for fewer.
void ClockTrail::Squeeze() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < stretches_.size(); i += 2) {
    Stretch merged = stretches_[i];
    if (i + 1 < stretches_.size()) Merge(merged, stretches_[i + 1]);
    // Writing in place works because kept never passes i. An odd last stretch moves down unmerged:
    // 5 become 3.
    stretches_[kept++] = merged;
  }
  stretches_.resize(kept);
  stride_ *= 2;
}

void ClockTrail::SetCapacity(std::size_t capacity) {
  capacity = std::max(capacity, kSmallestCapacity);
  if (capacity >= capacity_) {
    capacity_ = capacity;
    return;
  }
  capacity_ = capacity;
  const std::size_t size = Size();
  if (recent_.size() >= 2 * RecentShare()) Fold(recent_.size() - RecentShare());
  while (stretches_.size() > StretchShare()) Squeeze();
  CountStretchPoints();
  // A merge keeps only points that were already held, so an equal size means the same points, and
  // a reader's copy stays good.
  if (Size() != size) ++revision_;
  recent_.shrink_to_fit();
  stretches_.shrink_to_fit();
}

std::vector<TrailPoint> ClockTrail::Points() const {
  std::vector<TrailPoint> points;
  points.reserve(Size());
  for (const Stretch& stretch : stretches_) {
    points.push_back(stretch.first);
    if (stretch.two) points.push_back(stretch.second);
  }
  points.insert(points.end(), recent_.begin(), recent_.end());
  return points;
}

// The pointer leads into one of the vectors, so it holds only until the next Add or SetCapacity.
const TrailPoint* ClockTrail::Newest() const {
  if (!recent_.empty()) return &recent_.back();
  if (stretches_.empty()) return nullptr;
  const Stretch& last = stretches_.back();
  return last.two ? &last.second : &last.first;
}

std::vector<TrailPoint> ClockTrail::Newest(std::size_t count) const {
  if (count > recent_.size()) throw std::out_of_range("ClockTrail::Newest: more points than were appended");
  return {recent_.end() - static_cast<std::ptrdiff_t>(count), recent_.end()};
}

std::size_t ClockTrail::BytesHeld() const {
  return sizeof(*this) + recent_.capacity() * sizeof(TrailPoint) + stretches_.capacity() * sizeof(Stretch);
}

}  // namespace tarvo::corewatch
