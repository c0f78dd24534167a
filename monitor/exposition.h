// The figures of one sample in the Prometheus text exposition format (version
// 0.0.4), which is what the node exporter's textfile collector reads: it
// refuses a whole file that uses OpenMetrics' own types (info, stateset) and
// reads OpenMetrics counters as untyped figures. Every metric has its HELP and
// TYPE lines, base units (hertz, seconds, ratios), no timestamps (the collector
// refuses them).
//
//   tarvo_cpu_speed_build_info               {version,compiler} 1: the program that wrote the file
//   tarvo_cpu_tsc_hertz                      counter cycles per second over the last interval
//   tarvo_cpu_tsc_info                       {invariant} 1: whether the counter ticks at one fixed rate
//   tarvo_cpu_core_clock_figure_hertz        {cpu} each CPU's latest figure, kept while probes give none
//   tarvo_cpu_core_clock_figure_timestamp_seconds  {cpu} when that figure was probed
//   tarvo_cpu_core_clock_uncertainty_ratio   {cpu} its 95 % half-width, relative
//   tarvo_cpu_core_clock_stall_ratio         {cpu} the share of time the CPU was away
//   tarvo_cpu_core_clock_info                {cpu,method} 1: how that figure was obtained
//   tarvo_cpu_core_clock_probes_total        {cpu,outcome} counter: probes by what they came to
//   tarvo_cpu_core_clock_agreement           {cpu} 1 when the last probe's cross-check agreed
//   tarvo_cpu_core_clock_probe_timestamp_seconds  {cpu} when that CPU was last probed
//   tarvo_cpu_sample_interval_seconds        the length of the last interval
//   tarvo_cpu_last_sample_timestamp_seconds  when the last sample was taken
//
// Deprecated, written for one more release for readers of earlier files:
//
//   tarvo_cpu_tsc_invariant                  see tarvo_cpu_tsc_info
//   tarvo_cpu_core_clock_hertz               {cpu,method} the latest probe's figure; no line without one
//   tarvo_cpu_core_clock_spread_ratio        {cpu,method} the windows' spread; see the uncertainty
//   tarvo_cpu_kernel_frequency_hertz         {cpu} the node exporter's node_cpu_scaling_frequency_hertz
//
// A CPU has one series of each per-CPU family from its first figure on, whatever
// later probes give, so a reader sees no gaps and no series come and go. A
// figure that does not exist (no figure yet, no kernel figure, an interval that
// could not be timed) is left out, never written as NaN.
#pragma once

#include <string>

#include "monitor/sample.h"

namespace tarvo::monitor {

// `version`: the program's version, for tarvo_cpu_speed_build_info.
std::string ExpositionText(const MonitorSample& sample, const std::string& version);

}  // namespace tarvo::monitor
