/*
 * Checks the conversion of calendar fields to a day count held in a double, and the distance in
 * milliseconds between two such values. The first test pins the encoder to known day numbers. The
 * span tests then build their inputs with that encoder, so an encoding error can show up in them
 * too. Together they demand that part milliseconds are dropped while rounding noise in a whole
 * span is not.
 */
#include "platform/os/date_time.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/hardware_source.h"

namespace tarvo::os {
namespace {

TEST(EncodeDateTimeTest, CountsDaysFromTheEpochAndAddsTheFractionOfTheDay) {
  struct Case {
    int year, month, day, hour, minute, second, ms;
    double expected;
  };
  // Day 0 is 1899-12-30. The pair around 2000-02-29 needs a leap day, while 73110 for 2100-03-01
  // holds only if 2100 has none.
  const std::vector<Case> cases = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},
      {1899, 12, 31, 0, 0, 0, 0, 1.0},
      {1900, 1, 1, 0, 0, 0, 0, 2.0},
      {1970, 1, 1, 0, 0, 0, 0, 25569.0},
      {2000, 2, 29, 0, 0, 0, 0, 36585.0},
      {2000, 3, 1, 0, 0, 0, 0, 36586.0},
      {2023, 3, 15, 0, 0, 0, 0, 45000.0},
      {2023, 3, 15, 12, 0, 0, 0, 45000.5},
      {2023, 3, 15, 18, 0, 0, 0, 45000.75},
      {2100, 3, 1, 0, 0, 0, 0, 73110.0},
      {2023, 3, 15, 0, 0, 0, 1, 45000.0 + 1.0 / 86'400'000.0},
  };
  for (const Case& c : cases) {
    // The comparison allows 4 units in the last place, roughly 0.0025 ms near day 45000, so the 1
    // ms case still differs from midnight.
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms), c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second
        << "." << c.ms;
  }
}

struct SpanCase {
  const char* what;
  double a;
  double b;
  std::int64_t ms;
};

TEST(MillisecondsBetweenTest, WholeMillisecondsEitherOrder) {
  const double noon = EncodeDateTime(2023, 3, 15, 12, 0, 0, 0);
  // One millisecond as a fraction of a day, for offsets finer than the encoder's whole
  // milliseconds.
  const double ms = 1.0 / kMillisecondsPerDay;
  const std::vector<SpanCase> cases = {
      {"1500 ms", EncodeDateTime(2023, 3, 15, 12, 0, 0, 0), EncodeDateTime(2023, 3, 15, 12, 0, 1, 500), 1500},
      {"1500 ms over midnight", EncodeDateTime(2023, 3, 15, 23, 59, 59, 250),
       EncodeDateTime(2023, 3, 16, 0, 0, 0, 750), 1500},
      {"1001 ms", EncodeDateTime(2024, 7, 1, 9, 30, 0, 999), EncodeDateTime(2024, 7, 1, 9, 30, 2, 0), 1001},
      {"one day", EncodeDateTime(2023, 3, 15, 8, 0, 0, 0), EncodeDateTime(2023, 3, 16, 8, 0, 0, 0),
       86'400'000},
      {"same reading", noon, noon, 0},
      {"0.9 ms", noon, noon + 0.9 * ms, 0},
      {"0.5 ms", noon, noon + 0.5 * ms, 0},
      {"1.9 ms", noon, noon + 1.9 * ms, 1},
      {"1000.9 ms", noon, noon + 1000.9 * ms, 1000},
  };
  for (const SpanCase& c : cases) {
    EXPECT_EQ(MillisecondsBetween(c.a, c.b), c.ms) << c.what;
    // Swapping the readings must give the same span, not a negative one.
    EXPECT_EQ(MillisecondsBetween(c.b, c.a), c.ms) << c.what << " (reversed)";
  }
}

TEST(MillisecondsBetweenTest, EveryWholeMillisecondSpanComesOutExact) {
  // Readings are whole milliseconds, but their date-time reals are not exact:
  // a span must still come out as the whole number, never one below it.
  const double start = EncodeDateTime(2023, 3, 15, 14, 7, 31, 250);
  for (std::int64_t span = 0; span <= 5000; ++span) {
    const double later = start + static_cast<double>(span) / kMillisecondsPerDay;
    ASSERT_EQ(MillisecondsBetween(later, start), span);
    ASSERT_EQ(MillisecondsBetween(start, later), span);
  }
  // And spans built from separately encoded readings.
  for (int ms = 0; ms < 1000; ++ms) {
    const double a = EncodeDateTime(2025, 11, 30, 23, 59, 58, ms);
    const double b = EncodeDateTime(2025, 12, 1, 0, 0, 1, (ms * 7) % 1000);
    // The readings lie 3 s apart across a month's end, before their milliseconds: for ms = 143 the
    // second has 1001 % 1000 = 1, giving 3000 + 1 - 143 = 2858.
    const std::int64_t expected = 3000 + (ms * 7) % 1000 - ms;
    ASSERT_EQ(MillisecondsBetween(a, b), expected) << ms;
  }
}

}  // namespace
}  // namespace tarvo::os
