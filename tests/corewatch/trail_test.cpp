#include "corewatch/trail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tarvo::corewatch {
namespace {

TrailPoint Figure(double t, double hz) {
  TrailPoint point;
  point.unix_time = t;
  point.hz = hz;
  point.uncertainty = 0.01F;
  return point;
}

TrailPoint NoFigure(double t) {
  TrailPoint point;
  point.unix_time = t;
  point.hz = std::numeric_limits<double>::quiet_NaN();
  point.outcome = coreclock::Outcome::Disagreement;
  return point;
}

bool TimesAscend(const std::vector<TrailPoint>& points) {
  return std::is_sorted(points.begin(), points.end(),
                        [](const TrailPoint& a, const TrailPoint& b) { return a.unix_time < b.unix_time; });
}

// A long run in a small trail: the points held stay within the capacity and
// the bytes do not grow with the run, while the kept points still reach from
// the first stretch of the run to its newest probe.
TEST(ClockTrailTest, AMillionProbesStayWithinTheCapacityAndStillCoverTheWholeRun) {
  ClockTrail trail(1024);
  std::size_t bytes_after_first_thousands = 0;
  constexpr int kProbes = 1'000'000;
  for (int i = 0; i < kProbes; ++i) {
    trail.Add(Figure(i, 3.0e9 + (i % 7) * 1e6));
    ASSERT_LE(trail.Size(), trail.Capacity()) << "after probe " << i;
    if (i == 10'000) bytes_after_first_thousands = trail.BytesHeld();
  }
  EXPECT_EQ(trail.Probes(), static_cast<std::uint64_t>(kProbes));
  EXPECT_EQ(trail.BytesHeld(), bytes_after_first_thousands);
  const std::vector<TrailPoint> points = trail.Points();
  EXPECT_TRUE(TimesAscend(points));
  ASSERT_FALSE(points.empty());
  EXPECT_LT(points.front().unix_time, static_cast<double>(trail.Stride()));
  EXPECT_EQ(points.back().unix_time, kProbes - 1);
  // The older stretches are spread evenly: no gap between kept points is much
  // wider than a stretch.
  double widest = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    widest = std::max(widest, points[i].unix_time - points[i - 1].unix_time);
  }
  EXPECT_LE(widest, 2.0 * static_cast<double>(trail.Stride()));
}

// What a person watches for in a long run survives the thinning: a level
// change stays where it was, and dips and peaks of a single probe stay with
// their own times and figures, wherever in the run they fell.
TEST(ClockTrailTest, ThinningKeepsALevelChangeAndEveryDipAndPeak) {
  ClockTrail trail(256);
  constexpr int kProbes = 100'000;
  std::vector<std::pair<int, double>> extremes;  // (probe, figure)
  for (int k = 0; k < 8; ++k) {
    extremes.emplace_back(1'234 + k * 6'007, 2.0e9 - k * 1e6);   // dips
    extremes.emplace_back(50'321 + k * 5'813, 4.0e9 + k * 1e6);  // peaks
  }
  for (int i = 0; i < kProbes; ++i) {
    double hz = i < kProbes / 2 ? 3.0e9 : 3.3e9;
    hz += (i % 3) * 1e6;  // a little noise
    for (const auto& [at, figure] : extremes) {
      if (i == at) hz = figure;
    }
    trail.Add(Figure(i, hz));
  }
  const std::vector<TrailPoint> points = trail.Points();
  ASSERT_GT(trail.Stride(), 64U) << "the run must have been thinned many times";
  for (const std::pair<int, double>& extreme : extremes) {
    const auto kept = std::find_if(points.begin(), points.end(),
                                   [&](const TrailPoint& p) { return p.hz == extreme.second; });
    ASSERT_NE(kept, points.end()) << "the extreme at " << extreme.first << " is gone";
    EXPECT_EQ(kept->unix_time, extreme.first);
  }
  // The change of level: every point before it is near 3.0 GHz, every point
  // after it near 3.3 GHz, except the extremes.
  for (const TrailPoint& p : points) {
    if (p.hz < 2.5e9 || p.hz > 3.9e9) continue;
    if (p.unix_time < kProbes / 2) {
      EXPECT_LT(p.hz, 3.1e9) << "at " << p.unix_time;
    } else {
      EXPECT_GT(p.hz, 3.2e9) << "at " << p.unix_time;
    }
  }
}

// A reader that copies the points appends the newest one after each Add and
// copies everything again only when the revision changes.
TEST(ClockTrailTest, BetweenRevisionsEachProbeAppendsOnePoint) {
  ClockTrail trail(64);
  std::vector<TrailPoint> copy;
  std::uint64_t revision = trail.Revision();
  int copies = 0;
  for (int i = 0; i < 2'000; ++i) {
    trail.Add(Figure(i, 3e9 + i));
    if (trail.Revision() != revision) {
      copy = trail.Points();
      revision = trail.Revision();
      ++copies;
    } else {
      const std::vector<TrailPoint> appended = trail.Newest(1);
      copy.insert(copy.end(), appended.begin(), appended.end());
    }
    const std::vector<TrailPoint> points = trail.Points();
    ASSERT_EQ(copy.size(), points.size()) << "after probe " << i;
    ASSERT_EQ(copy.back().unix_time, points.back().unix_time);
  }
  // Whole copies are rare: one per sixteenth of the capacity at most.
  EXPECT_LE(copies, 2'000 / (64 / 16));
  EXPECT_GT(copies, 0);
}

// Probes without a figure are kept as they came among the newest; in the
// older stretches a figure stands for a stretch before a probe without one,
// and a stretch without any figure keeps one probe, so the chart shows the
// gap and the file says what happened.
TEST(ClockTrailTest, StretchesPreferFiguresAndKeepOneProbeWhenTheyHaveNone) {
  ClockTrail trail(16);
  for (int i = 0; i < 400; ++i) {
    if (i < 200) {
      trail.Add(i % 2 == 0 ? NoFigure(i) : Figure(i, 3e9 + i));
    } else {
      trail.Add(NoFigure(i));
    }
  }
  const std::vector<TrailPoint> points = trail.Points();
  ASSERT_GT(trail.Stride(), 2U);
  bool saw_gap = false;
  for (const TrailPoint& p : points) {
    if (p.unix_time < 200 - static_cast<double>(trail.Stride())) {
      EXPECT_TRUE(p.HasFigure()) << "a stretch with figures kept a probe without one at " << p.unix_time;
    }
    if (p.unix_time >= 200 && !p.HasFigure()) saw_gap = true;
  }
  EXPECT_TRUE(saw_gap);
  EXPECT_EQ(points.back().unix_time, 399);
}

TEST(ClockTrailTest, AnEarlierTimeIsTakenAsTheLatestSoFar) {
  ClockTrail trail(16);
  trail.Add(Figure(100, 3e9));
  trail.Add(Figure(90, 3.1e9));
  const std::vector<TrailPoint> points = trail.Points();
  ASSERT_EQ(points.size(), 2U);
  EXPECT_EQ(points[1].unix_time, 100);
  EXPECT_EQ(points[1].hz, 3.1e9);
}

TEST(ClockTrailTest, ASmallerCapacityThinsAtOnceAndKeepsTheNewest) {
  ClockTrail trail(1000);
  for (int i = 0; i < 900; ++i) trail.Add(Figure(i, 3e9 + i));
  const std::uint64_t revision = trail.Revision();
  trail.SetCapacity(100);
  EXPECT_LE(trail.Size(), 100U);
  EXPECT_NE(trail.Revision(), revision);
  EXPECT_EQ(trail.Newest()->unix_time, 899);
  EXPECT_EQ(trail.Points().front().unix_time, 0);
  EXPECT_EQ(trail.Probes(), 900U);
}

}  // namespace
}  // namespace tarvo::corewatch
