// Scripted stand-ins for the core-clock probe: a machine with CPUs, affinity,
// kernel figures and an optional hardware cycle counter, and a core that "runs"
// the chains by moving a FakeSource's performance counter on by the time they
// would take at the scripted clock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "coreclock/chains.h"
#include "coreclock/machine.h"
#include "coreclock/probe.h"
#include "coreclock/timebase.h"
#include "tests/fakes/fake_source.h"

namespace tarvo::testing {

class FakeMachine : public coreclock::Machine {
 public:
  std::vector<int> online = {0, 1, 2, 3};
  std::vector<int> affinity = {0, 1, 2, 3};  // of the probing thread
  std::set<int> refused;                     // single CPUs that SetAffinity refuses
  std::map<int, double> kernel_hz;           // cpufreq's figure per CPU
  std::optional<coreclock::KernelCounterFigure> kernel_counter;

  // The hardware cycle counter: offered when true, else refused with `refusal`.
  bool offer_counter = false;
  std::string refusal = "no counter in this test";
  std::uint64_t hardware_cycles = 0;  // what the counter reads
  int counters_opened = 0;

  std::vector<std::vector<int>> set_affinity_calls;
  double processor_seconds = 0;  // the probing thread's processor time (the chains' time)

  std::vector<int> OnlineCpus() override { return online; }
  std::vector<int> GetAffinity() override { return affinity; }
  bool SetAffinity(const std::vector<int>& cpus) override;
  std::optional<double> KernelCurrentHz(int cpu) override;
  std::optional<coreclock::KernelCounterFigure> KernelCounterHz() override { return kernel_counter; }
  double ThreadProcessorSeconds() override { return processor_seconds; }
  // Moved on by the core when a scripted run is switched out (FakeCore::switched_out).
  std::optional<std::uint64_t> switches = 0;
  std::optional<std::uint64_t> InvoluntarySwitches() override { return switches; }
  std::unique_ptr<coreclock::HardwareCycleCounter> OpenCycleCounter(std::string& why) override;

  // The CPU the probing thread runs on: the only one in its affinity, or -1.
  int CurrentCpu() const { return affinity.size() == 1 ? affinity.front() : -1; }
};

// Runs the chains in scripted time: a chain of N cycles at `hz` moves the
// source's performance counter on by (N / hz + fixed_seconds) seconds times
// `clock_speed` (a clock that runs 1.25 times fast reads 1.25 times the
// seconds), the thread's processor time by as much (a delay is time spent
// away, so it only moves the clock), and the machine's hardware counter by N
// times `hardware_scale`. The probe's timebase (Services) is the source's
// high-resolution clock, which ticks in picoseconds here.
class FakeCore : public coreclock::ChainRunner {
 public:
  FakeCore(FakeSource& source, FakeMachine& machine);

  double hz = 3.0e9;             // the clock of every CPU not in `cpu_hz`
  std::map<int, double> cpu_hz;  // the clock of particular CPUs
  double clock_speed = 1.0;
  double multiplication_cycles = 3;  // what one multiplication really takes
  // What every run costs besides its chain (the call, the loop's ends, the reading after it).
  double fixed_seconds = 0;
  // The additions take this many times their cycles (a neighbour on the core).
  double addition_scale = 1.0;
  // From this run on (counting from 0, warm-up runs included) the clock is `hz_later`.
  std::size_t change_at_run = static_cast<std::size_t>(-1);
  double hz_later = 0;
  // Runs (counting from 0) during which the system switches the thread out.
  std::set<std::size_t> switched_out_runs;
  // Applied to the cycles of each multiplication run in turn (then 1).
  std::deque<double> multiplication_scale;
  // Extra seconds added to each chain run in turn, warm-up runs included (then none).
  std::deque<double> delays;
  double hardware_scale = 1.0;

  std::vector<std::pair<coreclock::Chain, std::uint64_t>> runs;

  void Run(coreclock::Chain chain, std::uint64_t blocks) override;

  coreclock::CoreClockServices Services();

 private:
  FakeSource& source_;
  FakeMachine& machine_;
  std::unique_ptr<coreclock::ClockTimebase> timebase_;
};

}  // namespace tarvo::testing
