// A sample to write in every format, and a CPU not probed yet.
#pragma once

#include "monitor/sample.h"

namespace tarvo::monitor {

// A CPU that has not been probed yet.
inline CpuClock Unprobed(int number) {
  CpuClock cpu;
  cpu.cpu = number;
  return cpu;
}

// Four CPUs: two with a figure, one whose probe gave none, one not probed yet.
inline MonitorSample FourCpus() {
  MonitorSample sample;
  sample.unix_time = 1714564987.5124;  // 2024-05-01 12:03:07.512 UTC
  sample.interval_seconds = 1.0000234;
  sample.counter_rate_hz = 2095934123.4;
  sample.counter_invariant = true;

  CpuClock cpu0;
  cpu0.cpu = 0;
  cpu0.hz = 3500123456.7;
  cpu0.spread = 0.0011771;
  cpu0.method = "hardware_counter";
  cpu0.method_name = "hardware counter";
  cpu0.agreement = true;
  cpu0.kernel_hz = 3600000000;
  cpu0.probed_unix_time = 1714564987.3;
  CpuClock cpu1;
  cpu1.cpu = 1;
  cpu1.hz = 3790049999.6;
  cpu1.spread = 0.0010039;
  cpu1.method = "addition_chain";
  cpu1.method_name = "addition chain";
  cpu1.agreement = true;
  cpu1.probed_unix_time = 1714564986.3;
  CpuClock cpu2;
  cpu2.cpu = 2;
  cpu2.note = "the chains disagree";
  cpu2.agreement = false;
  cpu2.probed_unix_time = 1714564985.3;
  sample.cpus = {cpu0, cpu1, cpu2, Unprobed(4)};
  return sample;
}

}  // namespace tarvo::monitor
