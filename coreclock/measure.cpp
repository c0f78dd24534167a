#include "coreclock/measure.h"

#include "common/stopwatch.h"

namespace tarvo::coreclock {

MachineMeasurement MeasureMachine(const CoreClockServices& services, const BusyWork& busy,
                                  const MeasureSettings& settings) {
  MachineMeasurement measurement;
  measurement.invariance = ReadCounterInvariance(*services.source);
  measurement.kernel_counter = services.machine->KernelCounterHz();

  CoreClockProbe probe(services, settings.probe);
  measurement.cpus = probe.ProbeEveryCpu(settings.attempts, settings.pause_ms);
  measurement.hardware_counter_available = probe.HardwareCounterAvailable();
  measurement.hardware_counter_note = probe.HardwareCounterNote();
  measurement.summary = Summarise(measurement.cpus);

  TStopWatch watch(*services.source, busy);
  watch.SetCalibrationTime(settings.counter_calibration_ms);
  measurement.counter_calibration_ms = settings.counter_calibration_ms;
  measurement.counter_hz = static_cast<double>(watch.GetTscFrequency(true));
  if (measurement.counter_hz > 0 && measurement.summary.cpus_with_figure > 0) {
    measurement.core_to_counter_ratio = measurement.summary.median_hz / measurement.counter_hz;
  }
  return measurement;
}

}  // namespace tarvo::coreclock
