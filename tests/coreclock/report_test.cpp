#include "coreclock/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarvo::coreclock {
namespace {

MachineMeasurement Sample() {
  MachineMeasurement m;
  m.counter_hz = 2.1e9;
  m.counter_calibration_ms = 1000;
  m.kernel_counter = KernelCounterFigure{2.096e9, "kernel log: Detected processor"};
  m.invariance = {true, true};
  m.hardware_counter_available = false;
  m.hardware_counter_note = "none \"here\"";

  CoreClockResult measured;
  measured.cpu = 0;
  measured.status = CpuStatus::Measured;
  measured.hz = 3.5e9;
  measured.spread = 0.0025;
  measured.method = Method::AdditionChain;
  measured.agreement = true;
  measured.chain_ratio = 1.0005;
  measured.addition = {3.5e9, 0.0025, 8};
  measured.multiplication = {3.50175e9, 0.003, 8};
  measured.kernel_hz = 3.4e9;
  measured.probe_seconds = 0.0015;

  CoreClockResult disagreeing = measured;
  disagreeing.cpu = 1;
  disagreeing.hz.reset();
  disagreeing.agreement = false;
  disagreeing.chain_ratio = 0.75;
  disagreeing.multiplication = {2.625e9, 0.001, 8};
  disagreeing.kernel_hz.reset();

  CoreClockResult outside;
  outside.cpu = 2;
  outside.status = CpuStatus::NotAllowed;

  m.cpus = {measured, disagreeing, outside};
  m.summary = Summarise(m.cpus);
  m.core_to_counter_ratio = 3.5e9 / 2.1e9;
  return m;
}

TEST(ReportTest, JsonHoldsEveryFieldWithNullsForWhatIsAbsent) {
  EXPECT_EQ(
      FormatMeasurementJson(Sample(), "0.99"),
      "{\"program\":\"TARVO CPU Speed\",\"version\":\"0.99\","
      "\"counter\":{\"hz\":2100000000,\"calibration_ms\":1000,\"kernel_hz\":2096000000,"
      "\"kernel_source\":\"kernel log: Detected processor\",\"invariant\":true},"
      "\"hardware_counter\":{\"available\":false,\"note\":\"none \\\"here\\\"\"},"
      "\"core_clock\":{\"cpus_with_figure\":1,\"lowest_hz\":3500000000,\"median_hz\":3500000000,"
      "\"highest_hz\":3500000000,\"core_to_counter_ratio\":1.6666666666666667},"
      "\"cpus\":["
      "{\"cpu\":0,\"status\":\"measured\",\"hz\":3500000000,\"spread\":0.0025,\"method\":\"addition_chain\","
      "\"agreement\":true,\"chain_ratio\":1.0005,"
      "\"addition\":{\"hz\":3500000000,\"spread\":0.0025,\"windows\":8},"
      "\"multiplication\":{\"hz\":3501750000,\"spread\":0.003,\"windows\":8},"
      "\"hardware\":null,\"kernel_hz\":3400000000,\"probe_seconds\":0.0015},"
      "{\"cpu\":1,\"status\":\"measured\",\"hz\":null,\"spread\":0.0025,\"method\":\"addition_chain\","
      "\"agreement\":false,\"chain_ratio\":0.75,"
      "\"addition\":{\"hz\":3500000000,\"spread\":0.0025,\"windows\":8},"
      "\"multiplication\":{\"hz\":2625000000,\"spread\":0.001,\"windows\":8},"
      "\"hardware\":null,\"kernel_hz\":null,\"probe_seconds\":0.0015},"
      "{\"cpu\":2,\"status\":\"not_allowed\",\"hz\":null,\"spread\":null,\"method\":null,"
      "\"agreement\":null,\"chain_ratio\":null,\"addition\":null,\"multiplication\":null,"
      "\"hardware\":null,\"kernel_hz\":null,\"probe_seconds\":0}"
      "]}\n");
}

TEST(ReportTest, JsonWithAHardwareCounterAndNothingKnownOfTheCounter) {
  MachineMeasurement m;
  m.counter_hz = 1e9;
  CoreClockResult cpu;
  cpu.cpu = 0;
  cpu.status = CpuStatus::Measured;
  cpu.hz = 2e9;
  cpu.method = Method::HardwareCounter;
  cpu.hardware = ChainFigure{2e9, 0.001, 16};
  m.cpus = {cpu};
  m.hardware_counter_available = true;
  const std::string json = FormatMeasurementJson(m, "1");
  EXPECT_NE(json.find("\"kernel_hz\":null,\"kernel_source\":null,\"invariant\":null}"), std::string::npos);
  EXPECT_NE(json.find("\"hardware_counter\":{\"available\":true,\"note\":null}"), std::string::npos);
  EXPECT_NE(json.find("\"method\":\"hardware_counter\""), std::string::npos);
  EXPECT_NE(json.find("\"hardware\":{\"hz\":2000000000,\"spread\":0.001,\"windows\":16}"), std::string::npos);
  // No CPU summary was made, so the machine's figures are null.
  EXPECT_NE(json.find("\"core_clock\":{\"cpus_with_figure\":0,\"lowest_hz\":null"), std::string::npos);
}

TEST(ReportTest, JsonNumbersAndStrings) {
  EXPECT_EQ(JsonNumber(0.1), "0.1");
  EXPECT_EQ(JsonNumber(3.5e9), "3500000000");
  EXPECT_EQ(JsonNumber(-2.5), "-2.5");
  EXPECT_EQ(JsonNumber(1e-05), "1e-05");
  EXPECT_EQ(JsonHz(3499999999.6), "3500000000");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\u000ad\\u0001\"");
}

TEST(ReportTest, TextSaysWhatEachCpuGaveAndWhy) {
  const std::string text = FormatMeasurementText(Sample());
  EXPECT_NE(text.find("Counter rate:       2100.0 MHz (time-stamp counter, calibrated over 1000 ms)\n"),
            std::string::npos);
  EXPECT_NE(text.find("Kernel's figure:    2096.0 MHz (kernel log: Detected processor)\n"),
            std::string::npos);
  EXPECT_NE(text.find("Invariant counter:  yes"), std::string::npos);
  EXPECT_NE(text.find("Hardware counter:   no: none \"here\"; the chains give the figure\n"),
            std::string::npos);
  EXPECT_NE(text.find("  CPU 0: 3500.0 MHz  spread 0.25 %  addition chain, multiplication/addition 1.0005"
                      "  [kernel's figure 3400.0 MHz]\n"),
            std::string::npos);
  EXPECT_NE(
      text.find("  CPU 1: no figure: the chains disagree (addition 3500.0 MHz, multiplication 2625.0 MHz)\n"),
      std::string::npos);
  EXPECT_NE(text.find("  CPU 2: not measured: this process may not run on it\n"), std::string::npos);
  EXPECT_NE(
      text.find("Core clock:         lowest 3500.0 MHz, median 3500.0 MHz, highest 3500.0 MHz (1 CPUs)\n"),
      std::string::npos);
  EXPECT_NE(text.find("Core clock / counter rate: 1.6667\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::coreclock
