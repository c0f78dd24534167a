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
#include "platform/os/hardware_source.h"

namespace tarvo::coreclock {

// Where the probe gets time, hardware and chains from. The high-resolution
// clock is the source's performance counter; CPUID comes from the source too.
struct CoreClockServices {
  os::HardwareSource* source = &os::RealSource();
  Machine* machine = &RealMachine();
  ChainRunner* chains = &RealChains();
};

// The defaults were chosen side by side on a shared host (bench/core_clock):
// with another guest busy on the same physical core, 64 short windows of which
// the fastest quarter count let the chains disagree by more than 2 % in 5 of
// 80 probes (median distance 0.8 %), against 24 of 80 (1.5 to 1.7 %) for 8
// long windows of which half count, at the same cost of about 1.3 ms.
struct ProbeSettings {
  // Timed windows of each chain; they alternate (addition, multiplication, ...).
  int windows = 64;
  // Blocks per window. Three times as many addition blocks as multiplication
  // blocks make both windows the same number of cycles: 24,576, which is
  // about 7 us at 3.5 GHz and 12 us at 2 GHz.
  std::uint64_t addition_blocks = 96;
  std::uint64_t multiplication_blocks = 32;
  // Untimed runs of each chain first, so that the core has left its idle clock.
  int warm_up_windows = 1;
  // The share of the windows, the fastest, whose median is the figure.
  double best_fraction = 0.25;
  // Use the kernel's hardware cycle counter where it offers one.
  bool use_hardware_counter = true;
};

// The median of the best `fraction` of `figures` (the highest ones, since
// anything that disturbs a window only lengthens it; at least one) and the
// range of those relative to it. Values that are not positive and finite do not
// count.
ChainFigure RobustFigure(std::vector<double> figures, double fraction = 0.5);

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

  // Every online CPU in turn: the CPUs this thread may run on are probed, the
  // others are reported as not allowed. When the cross-check disagrees on a
  // CPU, its probe is repeated, up to `attempts` probes in all, after a pause
  // of `pause_ms` that doubles each time: a disagreement is mostly a passing
  // disturbance (on a shared host, another guest's work on the same physical
  // core slows the addition chain, which must issue every cycle, by 2 to 3 %,
  // and the multiplication chain hardly at all), and a one-off measurement can
  // afford to wait it out.
  std::vector<CoreClockResult> ProbeEveryCpu(int attempts = 1, std::uint32_t pause_ms = 50);

  // Whether the kernel gave this thread a hardware cycle counter (after the
  // first probe), and if not, why.
  bool HardwareCounterAvailable() const { return counter_ != nullptr; }
  const std::string& HardwareCounterNote() const { return counter_note_; }

  const ProbeSettings& Settings() const { return settings_; }

 private:
  void OpenCounterOnce();
  double Seconds(std::int64_t from, std::int64_t to) const;

  CoreClockServices services_;
  ProbeSettings settings_;
  std::int64_t frequency_ = 0;
  bool counter_tried_ = false;
  std::unique_ptr<HardwareCycleCounter> counter_;
  std::string counter_note_;
};

// Reads CPUID leaf 0x80000007 (after checking that leaf 0x80000000 offers it).
CounterInvariance ReadCounterInvariance(os::HardwareSource& source);

}  // namespace tarvo::coreclock
