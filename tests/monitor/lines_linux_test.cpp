// The text line in a time zone set through TZ, as POSIX systems take it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "monitor/lines.h"
#include "monitor/sample.h"
#include "tests/fakes/locale_settings.h"
#include "tests/monitor/sample_fixture.h"
#include "tests/platform/os/os_test_support.h"

namespace tarvo::monitor {
namespace {

// Central European time (summer time in May), without needing tzdata.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    testing::SetEnv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
  }
  void TearDown() override {
    testing::SetEnv("TZ", saved_);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

using TextLineTest = LocalZone;

TEST_F(TextLineTest, ShowsLocalTimeAndMegahertzWithTheLocaleSeparators) {
  EXPECT_EQ(
      TextLine(FourCpus(), testing::EnglishSettings()),
      "2024-05-01 14:03:07.512+02:00  counter 2,095.9 MHz (invariant)  core clock lowest 3,500.1 "
      "median 3,645.1 highest 3,790.0 MHz  cpu0 3,500.1 (spread 0.12 %, hardware counter; kernel 3,600.0)  "
      "cpu1 3,790.0 (spread 0.10 %, addition chain)  cpu2 none (the chains disagree)  cpu4 none\n");
  EXPECT_EQ(
      TextLine(FourCpus(), testing::GermanSettings()),
      "2024-05-01 14:03:07.512+02:00  counter 2.095,9 MHz (invariant)  core clock lowest 3.500,1 "
      "median 3.645,1 highest 3.790,0 MHz  cpu0 3.500,1 (spread 0,12 %, hardware counter; kernel 3.600,0)  "
      "cpu1 3.790,0 (spread 0,10 %, addition chain)  cpu2 none (the chains disagree)  cpu4 none\n");
}

TEST_F(TextLineTest, WithoutCoreClockFiguresOrInvarianceSaysSo) {
  MonitorSample sample = FourCpus();
  sample.cpus.resize(1);
  sample.cpus[0] = CpuClock{};
  sample.cpus[0].kernel_hz = 1.2e9;
  sample.counter_invariant = false;
  sample.unix_time = 1704067199.9996;  // rounds up into the new year, in winter time
  EXPECT_EQ(TextLine(sample, testing::EnglishSettings()),
            "2024-01-01 01:00:00.000+01:00  counter 2,095.9 MHz (not invariant)  core clock: no figure  "
            "cpu0 none (kernel 1,200.0)\n");
  sample.cpus.clear();
  sample.counter_invariant.reset();
  sample.counter_rate_hz = 999'950'000;  // 999.95 MHz: the tenth rounds to even and carries
  EXPECT_EQ(TextLine(sample, testing::EnglishSettings()),
            "2024-01-01 01:00:00.000+01:00  counter 1,000.0 MHz  core clock: no figure\n");
}

}  // namespace
}  // namespace tarvo::monitor
