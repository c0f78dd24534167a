#include "common/stopwatch.h"

#include <utility>

#include "platform/os/date_time.h"

namespace tarvo {

namespace {

// Holds the process class and thread priority that were in force when it was
// made and puts them back when it goes, the thread first, on every way out.
class PriorityRestorer {
 public:
  explicit PriorityRestorer(os::HardwareSource& source)
      : source_(source), saved_class_(source.GetPriorityClass()), saved_thread_(source.GetThreadPriority()) {}
  PriorityRestorer(const PriorityRestorer&) = delete;
  PriorityRestorer& operator=(const PriorityRestorer&) = delete;

  ~PriorityRestorer() {
    // A destructor may not throw; each restore is tried on its own.
    try {
      source_.SetThreadPriority(saved_thread_);
    } catch (...) {
    }
    try {
      source_.SetPriorityClass(saved_class_);
    } catch (...) {
    }
  }

 private:
  os::HardwareSource& source_;
  os::PriorityClass saved_class_;
  os::ThreadPriority saved_thread_;
};

}  // namespace

TStopWatch::TStopWatch(os::HardwareSource& source, BusyWork busy) : source_(source), busy_(std::move(busy)) {
  FHiResAvailable = source_.QueryPerformanceFrequency(FPerfFrequency);
  FStartCount = -1;
  FStopCount = -1;
  FElapsed = -1.0L;
  FStartValue = -1.0L;
  FCalibrated = false;
  FTscFrequency = -1.0L;
  SetCalibrationTime(1000);
}

void TStopWatch::SetCalibrationTime(std::int32_t ms) { FCalibrationMs = ms; }

void TStopWatch::SetMode(TStopWatchMode mode) {
  if (!FHiResAvailable && mode == smPerfCounter) throw EHiResNotAvailable();
  // Calibration reads no mode, so it runs before the mode is stored: one that
  // fails leaves the previous mode in force, and no run that Stop could take
  // for a started one (its reference readings sit in the start and stop counts).
  if (mode == smTimeStampCounter && !FCalibrated) {
    try {
      Calibrate();
    } catch (...) {
      ResetMeasurement();
      throw;
    }
  }
  FMode = mode;
  ResetMeasurement();
}

void TStopWatch::ResetMeasurement() {
  FStartCount = -1;
  FStopCount = -1;
  FElapsed = -1.0L;
  FStartValue = -1.0L;
}

void TStopWatch::Calibrate() {
  const PriorityRestorer restorer(source_);
  source_.SetPriorityClass(os::PriorityClass::Realtime);
  source_.SetThreadPriority(os::ThreadPriority::TimeCritical);

  busy_(35);
  const std::int64_t first_cycles = source_.ReadCycles();
  const TStopWatchMode reference = FHiResAvailable ? smPerfCounter : smTickCount;
  FStartCount = Read(reference);
  const double wall_start = source_.Now();
  std::int64_t span = 0;
  do {
    busy_(33);
    span = os::MillisecondsBetween(source_.Now(), wall_start);
  } while (span <= static_cast<std::int64_t>(FCalibrationMs));
  FStopCount = Read(reference);
  const long double divisor = reference == smPerfCounter ? static_cast<long double>(FPerfFrequency) : 1000.0L;
  FElapsed = static_cast<long double>(FStopCount - FStartCount) / divisor;
  if (FElapsed == 0.0L) throw Exception("Calibration failed: the reference interval measured zero.");
  if (FElapsed < 0.0L) throw Exception("Calibration failed: the reference clock went backwards.");
  const std::int64_t second_cycles = source_.ReadCycles();
  FTscFrequency = static_cast<long double>(second_cycles - first_cycles) / FElapsed;

  const std::int64_t overhead_start = source_.ReadCycles();
  const std::int64_t overhead_stop = source_.ReadCycles();
  FTscOverhead = overhead_stop - overhead_start;
  FCalibrated = true;
}

long double TStopWatch::GetTscFrequency(bool force) {
  if (force || FTscFrequency == -1.0L) Calibrate();
  return FTscFrequency;
}

void TStopWatch::Start() {
  FStartCount = Read(FMode);
  FStopCount = -1;
  FElapsed = -1.0L;
  FStartValue = static_cast<long double>(FStartCount);
}

long double TStopWatch::Stop() {
  if (FStartCount == -1) return -1.0L;  // no run to stop: "no value", nothing read
  FStopCount = Read(FMode);
  const std::int64_t difference = FStopCount - FStartCount;
  switch (FMode) {
    case smPerfCounter:
      FElapsed = static_cast<long double>(difference) / static_cast<long double>(FPerfFrequency);
      break;
    case smTickCount:
      FElapsed = static_cast<long double>(difference) / 1000.0L;
      break;
    case smTimeStampCounter:
      FElapsed = static_cast<long double>(difference - FTscOverhead) / FTscFrequency;
      break;
  }
  return FElapsed;
}

std::int64_t TStopWatch::Read(TStopWatchMode mode) {
  switch (mode) {
    case smPerfCounter:
      return source_.QueryPerformanceCounter();
    case smTickCount:
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(source_.GetTickCount()));
    case smTimeStampCounter:
      break;
  }
  return source_.ReadCycles();
}

}  // namespace tarvo
