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
  void SetMode(TStopWatchMode mode);
  void Calibrate();
  long double GetTscFrequency(bool force);
  void Start();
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

  os::HardwareSource& source_;
  BusyWork busy_;
};

}  // namespace tarvo
