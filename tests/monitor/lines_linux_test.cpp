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
  // The old value is copied into saved_ before TZ changes, because the pointer from getenv may not
  // outlive the change.
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    // POSIX counts the offset westwards, so CET-1 is one hour ahead of UTC. Summer time runs from
    // the last Sunday in March to the last Sunday in October.
    testing::SetEnv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library read TZ again; changing the variable alone need not reach later
    // conversions.
    tzset();
  }
  void TearDown() override {
    testing::SetEnv("TZ", saved_);
    tzset();
  }

 private:
  // Empty when TZ was not set before the test, which is different from being set to an empty text.
  std::optional<std::string> saved_;
};

using TextLineTest = LocalZone;

// 12:03:07 UTC shows as 14:03:07+02:00. The median is the mean of CPUs 0 and 1, as CPU 2's latest
// probe gave no figure. Between the two locales only the separators change.
TEST_F(TextLineTest, ShowsLocalTimeAndMegahertzWithTheLocaleSeparators) {
  EXPECT_EQ(
      TextLine(FourCpus(), testing::EnglishSettings()),
      "2024-05-01 14:03:07.512+02:00  counter 2,095.9 MHz (invariant)  core clock lowest 3,500.1 "
      "median 3,645.1 highest 3,790.0 MHz  cpu0 3,500.1 (± 0.4 %, hardware counter, away 5.1 %; kernel "
      "3,600.0)  cpu1 3,790.0 (± 1.5 %, multiplication chain, away 0.0 %, moved 3,741.2 to 3,800.0 (10-90 % "
      "of 60 in 60.0 s))  cpu2 none (the chains disagree: "
      "addition faster than multiplication)  cpu4 none\n");
  EXPECT_EQ(
      TextLine(FourCpus(), testing::GermanSettings()),
      "2024-05-01 14:03:07.512+02:00  counter 2.095,9 MHz (invariant)  core clock lowest 3.500,1 "
      "median 3.645,1 highest 3.790,0 MHz  cpu0 3.500,1 (± 0,4 %, hardware counter, away 5,1 %; kernel "
      "3.600,0)  cpu1 3.790,0 (± 1,5 %, multiplication chain, away 0,0 %, moved 3.741,2 to 3.800,0 (10-90 % "
      "of 60 in 60,0 s))  cpu2 none (the chains disagree: "
      "addition faster than multiplication)  cpu4 none\n");
}

TEST_F(TextLineTest, WithoutCoreClockFiguresOrInvarianceSaysSo) {
  MonitorSample sample = FourCpus();
  sample.cpus.resize(1);
  coreclock::CoreClockResult outside;
  outside.status = coreclock::CpuStatus::NotAllowed;
  outside.kernel_hz = 1.2e9;
  sample.cpus[0] = Unprobed(0);
  sample.cpus[0].latest = outside;
  sample.counter_invariant = false;
  sample.unix_time = 1704067199.9996;  // rounds up into the new year, in winter time
  EXPECT_EQ(TextLine(sample, testing::EnglishSettings()),
            "2024-01-01 01:00:00.000+01:00  counter 2,095.9 MHz (not invariant)  core clock: no figure  "
            "cpu0 none (this process may not run on it; kernel 1,200.0)\n");
  // The edits add up: the time stays as set above while the CPUs, the flag and then the rate
  // disappear.
  sample.cpus.clear();
  sample.counter_invariant.reset();
  sample.counter_rate_hz = 999'950'000;  // 999.95 MHz: the tenth rounds to even and carries
  EXPECT_EQ(TextLine(sample, testing::EnglishSettings()),
            "2024-01-01 01:00:00.000+01:00  counter 1,000.0 MHz  core clock: no figure\n");
  sample.counter_rate_hz.reset();
  EXPECT_EQ(TextLine(sample, testing::EnglishSettings()),
            "2024-01-01 01:00:00.000+01:00  counter ? MHz  core clock: no figure\n");
}

}  // namespace
}  // namespace tarvo::monitor
