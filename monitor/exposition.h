// The figures of one sample in the Prometheus text exposition format, for the
// node exporter's textfile collector: every metric with its HELP and TYPE
// lines, base units (hertz, seconds), no timestamps (the collector refuses them),
// no type word in a name ("counter" would mislead: these are all gauges).
//
//   tarvo_cpu_tsc_hertz                      counter cycles per second over the last interval
//   tarvo_cpu_tsc_invariant                  1 when the counter ticks at one fixed rate, else 0
//   tarvo_cpu_core_clock_hertz               {cpu,method} each CPU's latest core clock
//   tarvo_cpu_core_clock_uncertainty_ratio   {cpu} its 95 % half-width, relative
//   tarvo_cpu_core_clock_stall_ratio         {cpu} the share of time the CPU was away
//   tarvo_cpu_core_clock_spread_ratio        {cpu,method} deprecated: the windows' spread
//   tarvo_cpu_core_clock_agreement           {cpu} 1 when the last probe's cross-check agreed
//   tarvo_cpu_core_clock_probe_timestamp_seconds  {cpu} when that CPU was last probed
//   tarvo_cpu_kernel_frequency_hertz         {cpu} the kernel's cpufreq figure, where there is one
//   tarvo_cpu_sample_interval_seconds        the length of the last interval
//   tarvo_cpu_last_sample_timestamp_seconds  when the last sample was taken
//
// A figure that does not exist (no probe yet, no kernel figure, invariance
// unknown, an interval that could not be timed) is left out, never written as NaN.
#pragma once

#include <string>

#include "monitor/sample.h"

namespace tarvo::monitor {

std::string ExpositionText(const MonitorSample& sample);

}  // namespace tarvo::monitor
