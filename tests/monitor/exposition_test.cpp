#include "monitor/exposition.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/monitor/sample_fixture.h"

namespace tarvo::monitor {
namespace {

const char kFourCpus[] =
    "# HELP tarvo_cpu_tsc_hertz Time-stamp counter (TSC) cycles per second over the interval of the last "
    "sample.\n"
    "# TYPE tarvo_cpu_tsc_hertz gauge\n"
    "tarvo_cpu_tsc_hertz 2095934123\n"
    "# HELP tarvo_cpu_tsc_invariant 1 when the processor says its time-stamp counter ticks at one fixed "
    "rate (so the counter rate is not the core clock), 0 when not.\n"
    "# TYPE tarvo_cpu_tsc_invariant gauge\n"
    "tarvo_cpu_tsc_invariant 1\n"
    "# HELP tarvo_cpu_core_clock_hertz Effective core clock of each logical CPU, measured by this program; "
    "the method label says how.\n"
    "# TYPE tarvo_cpu_core_clock_hertz gauge\n"
    "tarvo_cpu_core_clock_hertz{cpu=\"0\",method=\"hardware_counter\"} 3500123457\n"
    "tarvo_cpu_core_clock_hertz{cpu=\"1\",method=\"multiplication_chain\"} 3790050000\n"
    "# HELP tarvo_cpu_core_clock_uncertainty_ratio Half-width of a 95 % interval for each CPU's core clock, "
    "relative to it (0.004 is +/- 0.4 %): the figure's own error and how much the clock has been wandering "
    "lately.\n"
    "# TYPE tarvo_cpu_core_clock_uncertainty_ratio gauge\n"
    "tarvo_cpu_core_clock_uncertainty_ratio{cpu=\"0\"} 0.004123\n"
    "tarvo_cpu_core_clock_uncertainty_ratio{cpu=\"1\"} 0.0153\n"
    "# HELP tarvo_cpu_core_clock_stall_ratio Share of each CPU's recent probing time that the CPU was away "
    "(a "
    "host preempting a virtual CPU, interrupts); the work-per-second clock is the core clock times one minus "
    "this.\n"
    "# TYPE tarvo_cpu_core_clock_stall_ratio gauge\n"
    "tarvo_cpu_core_clock_stall_ratio{cpu=\"0\"} 0.051235\n"
    "tarvo_cpu_core_clock_stall_ratio{cpu=\"1\"} 0\n"
    "# HELP tarvo_cpu_core_clock_spread_ratio Deprecated: spread of the measuring windows behind each CPU's "
    "core clock figure, relative to it; see tarvo_cpu_core_clock_uncertainty_ratio.\n"
    "# TYPE tarvo_cpu_core_clock_spread_ratio gauge\n"
    "tarvo_cpu_core_clock_spread_ratio{cpu=\"0\",method=\"hardware_counter\"} 0.001177\n"
    "tarvo_cpu_core_clock_spread_ratio{cpu=\"1\",method=\"multiplication_chain\"} 0.001004\n"
    "# HELP tarvo_cpu_core_clock_agreement 1 when the cross-check of each CPU's last probe agreed within 2 % "
    "(the addition chain with the multiplication chain, or the chains with the hardware counter), 0 when "
    "not.\n"
    "# TYPE tarvo_cpu_core_clock_agreement gauge\n"
    "tarvo_cpu_core_clock_agreement{cpu=\"0\"} 1\n"
    "tarvo_cpu_core_clock_agreement{cpu=\"1\"} 0\n"
    "tarvo_cpu_core_clock_agreement{cpu=\"2\"} 0\n"
    "# HELP tarvo_cpu_core_clock_probe_timestamp_seconds When each CPU's core clock was last probed, in "
    "seconds since 1970.\n"
    "# TYPE tarvo_cpu_core_clock_probe_timestamp_seconds gauge\n"
    "tarvo_cpu_core_clock_probe_timestamp_seconds{cpu=\"0\"} 1714564987.3\n"
    "tarvo_cpu_core_clock_probe_timestamp_seconds{cpu=\"1\"} 1714564986.3\n"
    "tarvo_cpu_core_clock_probe_timestamp_seconds{cpu=\"2\"} 1714564985.3\n"
    "# HELP tarvo_cpu_kernel_frequency_hertz The kernel's own current frequency figure of each CPU "
    "(cpufreq), where it has one.\n"
    "# TYPE tarvo_cpu_kernel_frequency_hertz gauge\n"
    "tarvo_cpu_kernel_frequency_hertz{cpu=\"0\"} 3600000000\n"
    "# HELP tarvo_cpu_sample_interval_seconds Length of the interval the counter rate was measured over.\n"
    "# TYPE tarvo_cpu_sample_interval_seconds gauge\n"
    "tarvo_cpu_sample_interval_seconds 1.000023\n"
    "# HELP tarvo_cpu_last_sample_timestamp_seconds When the last sample was taken, in seconds since 1970.\n"
    "# TYPE tarvo_cpu_last_sample_timestamp_seconds gauge\n"
    "tarvo_cpu_last_sample_timestamp_seconds 1714564987.512\n";

TEST(ExpositionTest, EveryFigureWithHelpTypeAndBaseUnits) {
  EXPECT_EQ(ExpositionText(FourCpus()), kFourCpus);
}

TEST(ExpositionTest, FamiliesWithoutAnyValueAreLeftOut) {
  MonitorSample sample = FourCpus();
  sample.counter_invariant.reset();
  for (coreclock::CpuRecord& cpu : sample.cpus) cpu = Unprobed(cpu.cpu);
  const std::string text = ExpositionText(sample);
  EXPECT_EQ(text.find("tarvo_cpu_tsc_invariant"), std::string::npos);
  EXPECT_EQ(text.find("tarvo_cpu_core_clock"), std::string::npos);
  EXPECT_EQ(text.find("tarvo_cpu_kernel"), std::string::npos);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_NE(text.find("tarvo_cpu_tsc_hertz 2095934123\n"), std::string::npos);
  EXPECT_NE(text.find("tarvo_cpu_last_sample_timestamp_seconds 1714564987.512\n"), std::string::npos);
}

TEST(ExpositionTest, WithoutACounterRateNoNaNIsWritten) {
  MonitorSample sample = FourCpus();
  sample.counter_rate_hz.reset();
  const std::string text = ExpositionText(sample);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_EQ(text.find("tarvo_cpu_tsc_hertz"), std::string::npos);
  EXPECT_NE(text.find("tarvo_cpu_core_clock_hertz{cpu=\"0\""), std::string::npos);
}

}  // namespace
}  // namespace tarvo::monitor
