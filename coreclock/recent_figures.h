// The recent figures of every CPU of one machine: how much each CPU's clock
// moved over a look-back (movement.h), how far it wanders from one figure to
// the next, and how much time the CPUs are away.
//
// A core clock is not a constant. Measured on a shared virtual machine, two
// probes of one CPU taken back to back differ by 0.03 to 0.16 %, 10 ms apart
// by 0.4 %, half a second apart by 1.5 to 1.9 %: the host moves the clock
// between levels as its other work comes and goes. That is the clock's
// movement, not the figure's error, and each is shown as what it is: a
// figure's uncertainty is the probe's own (probe.h), and the movement is the
// spread of the CPU's figures over the last `movement_seconds` (or over a
// monitor's period, when that holds more figures).
//
// Kept for one release, deprecated: the former forecast of the next figure
// (`wander_uncertainty`), the figure's own error joined with the clock's
// recent wander: the root mean square of the log steps between the CPU's
// successive figures (over 2, the variance of one figure about the clock),
// shrunk towards the machine's pooled wander while the CPU has few figures,
// and the machine's towards a prior wander until it has many, with Student's
// t for the degrees of freedom that gives.
//
// The stall share is noisy from one probe (a probe lasts a fraction of a
// millisecond; the host's interruptions come a few hundred to a few thousand
// times a second, most lasting tens of microseconds, a few much longer), so a
// CPU's share is taken over its recent probes: lost time over timed time, each
// probe's weight decaying as later probes add their timed time, over a
// horizon of `stall_horizon_seconds` of timed windows (about 150 probes). A
// probe during which this system switched the thread out is left out.
#pragma once

#include <cmath>
#include <cstddef>
#include <deque>
#include <map>

#include "coreclock/core_clock.h"
#include "coreclock/movement.h"

namespace tarvo::coreclock {

struct RecentFiguresSettings {
  // Relative steps between successive figures kept per CPU.
  std::size_t steps_kept = 16;
  // The prior: a standard deviation of the clock's wander, and how many steps
  // it weighs as. 0.5 % is about the median wander seen on a shared host; two
  // steps make it give way to what is measured within a few probes.
  double prior_wander = 0.005;
  double prior_steps = 2.0;
  // The machine's pooled wander weighs as at most this many steps in a CPU's.
  double machine_steps = 4.0;
  // The timed time over which a probe's weight in the stall share falls to 1/e.
  double stall_horizon_seconds = 0.05;
  // The movement's look-back; a monitor's period, when it has one, is a
  // second look-back taken where it holds at least as many figures.
  double movement_seconds = 60.0;
  double movement_period_seconds = 0.0;
};

class RecentFigures {
 public:
  explicit RecentFigures(RecentFiguresSettings settings = {}) : settings_(settings) {}

  // Completes a new result and remembers it: its uncertainty is its own
  // (timing.own_uncertainty), its deprecated wander_uncertainty the forecast
  // from its own error and the wander, its stall share the share over the
  // CPU's recent probes, its movement the CPU's over the look-back up to it.
  // A result without a figure adds its timing to the stall share only.
  void Apply(CoreClockResult& result);

  // The CPU's movement over the look-back that ends at `now` (seconds since
  // 1970); none without a figure in it.
  std::optional<Movement> MovementOf(int cpu, double now) const;

  // For a figure that is the mean of `rounds` figures of one CPU taken in this
  // history (a one-off measurement): the half-width of a 95 % interval for the
  // clock at one moment of those rounds, t x sqrt((wander + own) x (1 + 1/n)).
  double UncertaintyOfMean(int cpu, int rounds, double own_uncertainty) const;

  // The wander (relative standard deviation) and its degrees of freedom for a
  // CPU, as the next figure's uncertainty would use them.
  struct Wander {
    double deviation = 0;
    double degrees = 0;
  };
  Wander WanderOf(int cpu) const;

 private:
  struct Cpu {
    double last_hz = 0;
    std::deque<double> steps;  // log steps between successive figures
    double timed_seconds = 0;  // decayed sums over recent probes
    double stalled_seconds = 0;
    double newest_time = 0;  // of the newest figure
    FigureTrail figures;
  };

  double KeptSeconds() const;

  RecentFiguresSettings settings_;
  std::map<int, Cpu> cpus_;
};

}  // namespace tarvo::coreclock
