// From timed windows to a figure, its error and the time the CPU was away.
//
// A probe runs four blocks of back-to-back windows on one CPU, each window
// timed from the reading that ended the one before it:
//
//   long windows         of the multiplication chain (24,576 cycles each),
//   short windows        of the multiplication chain (an eighth as long),
//   addition windows     of the addition chain, as many cycles as a long window,
//   long windows again.
//
// The two halves of the long windows stand around the others, so that their
// mean is the clock at the middle of the probe, when the short and the
// addition windows ran; if the clock changed during the probe, the halves
// differ, and half their difference joins the figure's error: a probe that
// straddles a change gives a wider interval around the middle, not one side
// of it.
//
// Anything that disturbs a window only lengthens it: an interrupt, the host
// taking a virtual CPU away. Such windows stand far above the others, and on a
// busy host they can be most of a block; the clean windows of a block are the
// shortest ones, those within a narrow band above the shortest window that
// has company in it (SelectClean). What a disturbed window took beyond a
// clean one is time the CPU was away: its share of the blocks' elapsed time is
// the probe's stall share.
//
// Every window also holds a fixed cost: the call, the loop's first and last
// turns, the reading that ends it. The figure is therefore the slope between
// the two lengths of multiplication windows: (long - short) cycles over
// (long - short) ticks, in which the fixed cost cancels without being
// measured or subtracted. The addition chain is timed against the same fixed
// cost, and is only a check: a dependent multiplication takes three cycles on
// every x86-64 core of the last fifteen years and, waiting on its own result,
// hardly notices a busy neighbour on the same core; an addition must issue
// every cycle, so a neighbour slows it. An addition chain slower than the
// multiplication chain is contention, not another clock; one faster by more
// than the tolerance means the multiplication chain's cycle count is wrong
// on this processor, and no figure is given.
#pragma once

#include <cstdint>
#include <vector>

#include "coreclock/statistics.h"

namespace tarvo::coreclock {

// The clean windows of one block.
struct CleanWindows {
  int total = 0;               // windows in the block
  int clean = 0;               // windows that count
  double mean_ticks = 0;       // their mean length
  double deviation_ticks = 0;  // their standard deviation (0 for one window)
  double range_ticks = 0;      // longest minus shortest clean window
  double elapsed_ticks = 0;    // every window of the block, disturbed ones included
  double stalled_ticks = 0;    // what the disturbed windows took beyond the clean mean
  std::vector<bool> counted;   // per window: clean
};

// Selects the clean windows: those in the band of max(0.5 %, 4 steps of the
// clock) above the shortest window whose band holds at least two windows (or a
// quarter of the block), itself included. Longer windows were disturbed,
// and what they took beyond the clean mean is stalled time; a window shorter
// than that (a glitch) is neither.
CleanWindows SelectClean(const std::vector<std::uint64_t>& lengths, std::uint64_t tick_step);

// The windows of one probe, in ticks of the timebase.
struct ProbeWindows {
  std::uint64_t step_ticks = 1;  // the step in which the timebase advances
  double long_cycles = 0;
  double short_cycles = 0;
  double addition_cycles = 0;
  std::vector<std::uint64_t> first_long_ticks;  // the long windows before the others
  std::vector<std::uint64_t> short_ticks;
  std::vector<std::uint64_t> addition_ticks;
  std::vector<std::uint64_t> second_long_ticks;  // and after them
};

struct WindowsEstimate {
  bool valid = false;      // both multiplication blocks had clean windows and a positive slope
  double hz = 0;           // the multiplication chain's figure (the slope)
  double addition_hz = 0;  // the addition chain's figure; 0 without clean addition windows
  // The figure's own relative standard deviation: the clean windows' scatter
  // over their number, the clock's step over the time they span, and half the
  // difference between the two halves of the long windows.
  double relative_deviation = 0;
  // The second half of the long windows against the first: how much the
  // clock changed during the probe (relative; positive: it slowed down).
  double drift = 0;
  // One step of the clock over the clean long windows' time: the finest
  // difference the figure can show.
  double resolution = 0;
  // The addition chain's figure's own relative standard deviation: its clean
  // windows' scatter and the clock's step, and the error of the fixed cost
  // that its time is taken from (the short windows').
  double addition_relative_deviation = 0;
  double fixed_ticks = 0;            // the fixed cost of one window
  double multiplication_spread = 0;  // the clean long windows' range over their mean
  double addition_spread = 0;
  int multiplication_windows = 0;  // clean long windows, both halves
  int addition_windows = 0;        // clean addition windows
  double elapsed_seconds = 0;      // all three blocks
  double stalled_seconds = 0;      // of which the CPU was away
};

WindowsEstimate EstimateFromWindows(const ProbeWindows& windows, double ticks_per_second);

// The hardware cycle counter's figure over windows of two lengths: the
// counted cycles and the ticks of each window; the windows clean by their
// ticks count. The slope of cycles over seconds between the two lengths, so
// that what the counter counts besides the chain (the readings' own cycles)
// cancels. 0 when a length has no clean window or the slope is not positive.
double CountedHz(const std::vector<std::uint64_t>& long_ticks, const std::vector<std::uint64_t>& long_counts,
                 const std::vector<std::uint64_t>& short_ticks,
                 const std::vector<std::uint64_t>& short_counts, double ticks_per_second,
                 std::uint64_t step_ticks = 1);

}  // namespace tarvo::coreclock
