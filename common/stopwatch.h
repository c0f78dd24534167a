// The stopwatch: times an interval with the performance counter, the tick count
// or the time-stamp counter, and calibrates the time-stamp counter's frequency.
#pragma once

#include <cstdint>

#include "common/cycle_counter.h"
#include "platform/os/hardware_source.h"
#include "platform/text/exception.h"

namespace tarvo {

enum TStopWatchMode : std::uint8_t {
  smPerfCounter = 0,
  smTickCount = 1,
  smTimeStampCounter = 2,
};

class EHiResNotAvailable : public Exception {
 public:
  EHiResNotAvailable() : Exception("High resolution timer is not available") {}
};

class TStopWatch {
 public:
  explicit TStopWatch(os::HardwareSource& source = os::RealSource(), BusyWork busy = DefaultBusyWork());

  void SetCalibrationTime(std::int32_t ms);
  // May raise EHiResNotAvailable (nothing changed then); with smTimeStampCounter
  // it calibrates the first time, and then may raise what Calibrate raises.
  void SetMode(TStopWatchMode mode);
  // Measures FTscFrequency and FTscOverhead against the performance counter (the
  // tick count when there is none), at real-time class and time-critical thread
  // priority; both are put back, the thread first, on every way out. A reference
  // interval that measures zero (possible with the tick count and a length below
  // its resolution) raises Exception("Calibration failed: the reference interval
  // measured zero."), one that runs backwards raises Exception("Calibration
  // failed: the reference clock went backwards."); FTscFrequency, FTscOverhead and
  // FCalibrated are then unchanged, the readings hold the failed interval.
  void Calibrate();
  long double GetTscFrequency(bool force);
  void Start();
  // Seconds since Start. Without a Start since construction or SetMode there is
  // no run: Stop reads nothing, changes nothing and returns -1.0 ("no value").
  long double Stop();

  // Fields, public for reading in tests and the owner (declaration order kept).
  std::int64_t FStartCount = -1;
  std::int64_t FStopCount = -1;
  std::int64_t FPerfFrequency = 0;
  long double FTscFrequency = -1.0L;
  long double FElapsed = -1.0L;
  long double FStartValue = -1.0L;
  TStopWatchMode FMode = smPerfCounter;
  bool FCalibrated = false;
  bool FHiResAvailable = false;
  std::int64_t FTscOverhead = 0;
  std::int32_t FCalibrationMs = 1000;

 private:
  std::int64_t Read(TStopWatchMode mode);
  void ResetMeasurement();

  os::HardwareSource& source_;
  BusyWork busy_;
};

}  // namespace tarvo
