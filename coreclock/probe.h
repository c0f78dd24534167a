// The probe: measures the core clock of the CPU that the calling thread runs
// on, or of each CPU in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coreclock/chains.h"
#include "coreclock/core_clock.h"
#include "coreclock/machine.h"
#include "coreclock/timebase.h"
#include "platform/os/hardware_source.h"

namespace tarvo::coreclock {

// Where the probe gets time, hardware and chains from. The windows are timed
// by `timebase` (none: RealTimebase(), the invariant counter where there is
// one); the probe's own wall-clock time by the source's high-resolution clock;
// results are stamped with `unix_time` (none: the system's clock); a
// scheduler's budget fills by `steady` seconds (none: the source's
// high-resolution clock).
struct CoreClockServices {
  os::HardwareSource* source = &os::RealSource();
  Machine* machine = &RealMachine();
  ChainRunner* chains = &RealChains();
  Timebase* timebase = nullptr;
  std::function<double()> unix_time;
  std::function<double()> steady;
};

// The defaults were chosen side by side on a shared host (bench/core_clock).
// A long window is 24,576 cycles, about 7 us at 3.5 GHz: short enough that
// few are disturbed (the host takes a virtual CPU away a few thousand times a
// second), long enough that the slope's two means stand far apart. The whole
// probe times about 200 us of chains.
struct ProbeSettings {
  // Back-to-back windows of the multiplication chain, long (in two halves,
  // before and after the others) and short.
  int long_windows = 16;
  std::uint64_t long_blocks = 32;
  int short_windows = 16;
  std::uint64_t short_blocks = 4;
  // Back-to-back windows of the addition chain: as many cycles as a long window.
  int addition_windows = 8;
  std::uint64_t addition_blocks = 96;
  // Untimed windows of each chain first, so that the core has left its idle clock.
  int warm_up_windows = 1;
  // Use the kernel's hardware cycle counter where it offers one, over this
  // many windows of each multiplication length.
  bool use_hardware_counter = true;
  int hardware_windows = 8;
};

// Probes CPUs with one thread. Not shared between threads: it keeps the
// hardware cycle counter of the thread that first used it.
class CoreClockProbe {
 public:
  explicit CoreClockProbe(CoreClockServices services = {}, ProbeSettings settings = {});
  ~CoreClockProbe();
  CoreClockProbe(const CoreClockProbe&) = delete;
  CoreClockProbe& operator=(const CoreClockProbe&) = delete;

  // Probes the CPU the calling thread runs on now, without moving it; `cpu`
  // only labels the result. No kernel figure is read.
  CoreClockResult ProbeHere(int cpu = -1);

  // Moves the calling thread to `cpu`, probes it, reads the kernel's figure for
  // it, and puts the thread's affinity back as it was, on every way out. Only
  // this sets the result's processor time.
  CoreClockResult ProbeCpu(int cpu);

  // ProbeCpu for several CPUs in turn, moving the thread from one to the next
  // and putting its affinity back once at the end (a move costs about as much
  // as a tenth of a probe). Each result's processor time is its own share.
  std::vector<CoreClockResult> ProbeCpus(const std::vector<int>& cpus);

  // The CPUs a round of probes covers: every online CPU and every CPU this
  // thread may run on, ascending; `allowed` gets the latter.
  std::vector<int> CpusToProbe(std::vector<int>& allowed);
  // A CPU outside the allowed ones, reported as such with the kernel's figure.
  CoreClockResult NotAllowed(int cpu);

  // Whether the kernel gave this thread a hardware cycle counter (after the
  // first probe), and if not, why.
  bool HardwareCounterAvailable() const { return counter_ != nullptr; }
  const std::string& HardwareCounterNote() const { return counter_note_; }

  const ProbeSettings& Settings() const { return settings_; }

 private:
  void OpenCounterOnce();
  double Seconds(std::int64_t from, std::int64_t to) const;
  Timebase& TimebaseToUse();

  CoreClockServices services_;
  ProbeSettings settings_;
  std::int64_t frequency_ = 0;
  bool counter_tried_ = false;
  std::unique_ptr<HardwareCycleCounter> counter_;
  std::string counter_note_;
};

// What CPUID says about the counter (cpuid.h's InvariantTsc).
CounterInvariance ReadCounterInvariance(os::HardwareSource& source);

// Seconds since 1970 from `services.unix_time`, or the system's clock.
double UnixTimeNow(const CoreClockServices& services);

}  // namespace tarvo::coreclock
