// The effective core clock: what a logical CPU really runs at, as opposed to
// the rate of the time-stamp counter, which on current processors ticks at one
// fixed rate whatever the cores do (boost, power saving, throttling).
//
// These are the result types that the window, the command line and the monitor
// read. They only grow: fields are added, never renamed or given a new meaning.
//
// How a figure is made (estimator.h, probe.h): a probe runs long chains of
// dependent multiplications (three cycles each) on one CPU in back-to-back
// windows of two lengths, timed by the invariant counter where there is one;
// the slope between the lengths is the clock, free of the windows' fixed cost.
// Windows that a disturbance stretched are left out of the figure and counted
// as time the CPU was away (the stall share). A chain of additions (one cycle
// each) checks it. Where the kernel offers a hardware cycle counter to the
// process, its count over such windows is the figure and the chains check it.
// The uncertainty joins the figure's own error and the clock's recent wander
// (history.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/movement.h"

namespace tarvo::coreclock {

// The cross-check. Two figures of one probe disagree only when they differ by
// more than this many of their combined standard deviations: the windows'
// scatter and the clock's steps of each, the clock's change during the probe,
// and a floor for what the chains' model leaves out (kCheckFloor). A wrong
// cycle count of the multiplication chain moves its figure by a third or more
// (a ratio of 0.75, 1.5 or 2), far beyond anything that noise does.
inline constexpr double kCheckSigmas = 4.0;
inline constexpr double kCheckFloor = 0.002;
// An addition chain slower than the multiplication chain is a neighbour on
// the core, up to this ratio; beyond it (the geometric middle between 1 and
// the 1.5 of a multiplication that takes two cycles, not three) a wrong cycle
// count explains it better, and no figure is given.
inline constexpr double kContentionLimit = 1.2247;
// Deprecated, kept for readers of the earlier rule: two figures agreed when
// they differed by at most this fraction.
inline constexpr double kAgreementTolerance = 0.02;

// Cycles per instruction of the two chains: a dependent 64-bit integer
// addition has a latency of one cycle, a dependent 64-bit integer
// multiplication three, on every x86-64 core of the last fifteen years.
inline constexpr int kAdditionCyclesPerInstruction = 1;
inline constexpr int kMultiplicationCyclesPerInstruction = 3;

// How a CPU's figure was obtained.
enum class Method : std::uint8_t {
  AdditionChain,        // dependent additions (no longer a figure's method: the check of the next)
  MultiplicationChain,  // dependent multiplications timed by the probe's timebase
  HardwareCounter,      // the kernel's hardware cycle counter over the same windows
};

// What one probe of one CPU came to: the one word that every display, the
// monitor's count of probes and the window's table use.
enum class Outcome : std::uint8_t {
  Figure,        // the probe gave a figure
  Disagreement,  // it ran, but its cross-check says the figure cannot be trusted: none is given
  NotAllowed,    // the CPU is outside the CPUs this process may run on
  Failed,        // the probe could not run there (the thread could not be moved, no window counted)
};

// Whether a CPU could be probed at all.
enum class CpuStatus : std::uint8_t {
  Probed,      // the probe ran on this CPU (the figure may still be withheld: see `agreement`)
  NotAllowed,  // online, but outside the CPUs this process may run on
  PinFailed,   // allowed, but the probing thread could not be moved there (gone offline meanwhile)
};

// One way of counting over a probe's windows.
struct ChainFigure {
  double hz = 0;      // the median of the fastest windows (ProbeSettings); 0 when no window counted
  double spread = 0;  // (highest - lowest) / hz over those windows: 0.004 is 0.4 %
  int windows = 0;    // windows that counted
};

// How a probe's windows were timed, and what they showed besides the figure.
struct ProbeTiming {
  std::string timebase;        // "invariant counter" or "high-resolution clock"
  double resolution = 0;       // one step of that clock over the timed windows, relative
  double elapsed_seconds = 0;  // the timed windows' time in all
  double stalled_seconds = 0;  // of which the CPU was away (windows stretched by a disturbance)
  // This system switched the probing thread out for another of its threads
  // during the windows: their stretched time is not the CPU's, and the
  // stall share leaves this probe out.
  bool switched_out = false;
  // The figure's own 95 % half-width, relative: the windows' scatter, the
  // clock's steps, the check's doubt; the wander of the clock comes on top.
  double own_uncertainty = 0;
};

// The core clock of one logical CPU.
struct CoreClockResult {
  int cpu = -1;  // the kernel's number of the logical CPU
  CpuStatus status = CpuStatus::NotAllowed;

  // The figure in Hz. Absent when the CPU was not measured, or when only the
  // chains measured it and their ratio says that the multiplication chain's
  // cycle count is wrong (see `agreement`).
  std::optional<double> hz;
  // The figure's uncertainty: the relative half-width of a 95 % interval for
  // the mean clock over the probe's own clean windows, from the probe's own
  // data alone (the windows' scatter, the counter's step, the difference
  // between the long halves): 0.001 is "± 0.1 %". It does not depend on how
  // often the CPU is probed; how much the clock moves is `movement`. 0
  // without a figure.
  double uncertainty = 0;
  // Deprecated (kept for one release for readers of earlier output): the
  // former forecast, the figure's own error joined with the CPU's recent
  // wander (history.h), a 95 % interval for the clock around the probe's
  // time. 0 without a figure.
  double wander_uncertainty = 0;
  // How much this CPU's clock moved over a look-back that whoever completed
  // the result chose (movement.h); none until it has a figure.
  std::optional<Movement> movement;
  // The share of the probe's elapsed time that the CPU was away (the host
  // preempting a virtual CPU, interrupts): the work-per-second clock is
  // hz x (1 - stall_share) (WorkHz). 0 without a figure.
  double stall_share = 0;
  // Deprecated (kept for readers of earlier output): the range of the windows
  // behind the figure relative to it. `uncertainty` is the error bar.
  double spread = 0;
  Method method = Method::AdditionChain;
  // The cross-check agrees with the figure: the addition chain is not faster
  // than the multiplication chain beyond what the probe's own errors and the
  // clock's change during the probe explain (kCheckSigmas), nor slower than
  // a neighbour on the core explains (kContentionLimit); with a hardware
  // counter, the multiplication chain agrees with it within those errors.
  bool agreement = false;
  // The addition chain ran slower than the multiplication chain beyond those
  // errors: another thread competes for this CPU's core. The figure stands
  // (the multiplication chain hardly notices a neighbour).
  bool contention = false;
  // How many of their combined standard deviations the chains lie apart:
  // (ratio - 1) / deviation, positive when the additions were slower. 0
  // when either chain is missing.
  double check_sigmas = 0;
  // multiplication.hz / addition.hz (0 when either is missing).
  double chain_ratio = 0;

  ChainFigure addition;
  ChainFigure multiplication;
  ProbeTiming timing;
  std::optional<ChainFigure> hardware;  // present when the kernel offered a cycle counter

  // The kernel's own figure for this CPU (cpufreq's current frequency), where it has one.
  std::optional<double> kernel_hz;

  // Wall-clock seconds that the probe took on this CPU, pinning included, and
  // the processor time the probing thread used meanwhile (less when it was
  // preempted; this is what a budget of processor time counts).
  double probe_seconds = 0;
  double probe_processor_seconds = 0;

  // When the probe ended, in seconds since 1970 (UTC); set by whoever
  // schedules the probes (the scheduler, the one-off measurement).
  std::optional<double> probed_unix_time;
};

// What CPUID says about the time-stamp counter.
struct CounterInvariance {
  bool known = false;      // the processor has extended leaf 0x80000007
  bool invariant = false;  // leaf 0x80000007, EDX bit 8: the counter ticks at one fixed rate
};

// Lowest, median and highest over the CPUs that have a figure.
struct ClockSummary {
  int cpus_with_figure = 0;
  double lowest_hz = 0;
  double median_hz = 0;
  double highest_hz = 0;
};

// The kernel's own figure for the counter's rate, with where it was found.
struct KernelCounterFigure {
  double hz = 0;
  std::string source;  // for example "kernel log: Refined TSC clocksource calibration"
};

// A one-off measurement of the whole machine.
struct MachineMeasurement {
  double counter_hz = 0;  // the time-stamp counter's rate, calibrated by the stopwatch
  std::int32_t counter_calibration_ms = 0;
  std::optional<KernelCounterFigure> kernel_counter;
  CounterInvariance invariance;
  bool hardware_counter_available = false;
  std::string hardware_counter_note;  // why there is none, when there is none
  std::vector<CoreClockResult> cpus;  // every online CPU, in the kernel's order
  ClockSummary summary;
  double core_to_counter_ratio = 0;  // summary.median_hz / counter_hz (0 when either is missing)
};

// The figure's work per second: hz x (1 - stall_share); none without a figure.
std::optional<double> WorkHz(const CoreClockResult& result);

Outcome OutcomeOf(const CoreClockResult& result);

// The words of each value of the result's enumerations, each enumeration in
// one table (core_clock.cpp): its key for machine-readable output (JSON, CSV,
// metrics), its name for people (text, tables) and its short name where room
// is short (the main window's label).
struct Words {
  const char* key;
  const char* name;
  const char* short_name;
};
// addition_chain "addition chain" "add. chain", multiplication_chain
// "multiplication chain" "mul. chain", hardware_counter "hardware counter"
// "cycle counter".
const Words& WordsOf(Method method);
// figure "measured", disagreement "chains disagree", not_allowed "not
// allowed", failed "failed".
const Words& WordsOf(Outcome outcome);
// measured, not_allowed, pin_failed (the key "measured" of a probe that ran
// is the one earlier releases wrote).
const Words& WordsOf(CpuStatus status);

inline std::string MethodName(Method method) { return WordsOf(method).name; }
inline std::string MethodKey(Method method) { return WordsOf(method).key; }
inline std::string OutcomeKey(Outcome outcome) { return WordsOf(outcome).key; }
// The state of a CPU's latest probe, for people.
inline std::string OutcomeName(Outcome outcome) { return WordsOf(outcome).name; }
inline std::string StatusKey(CpuStatus status) { return WordsOf(status).key; }

ClockSummary Summarise(const std::vector<CoreClockResult>& cpus);

}  // namespace tarvo::coreclock
