// Date-time reals and their texts in the short date and long time patterns.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/exception.h"
#include "platform/text/format.h"
#include "text_test_support.h"

namespace tarvo::text {
namespace {

using testing::MessageOf;

TEST(EncodeDateTimeTest, CountsDaysFromThe30thOfDecember1899) {
  struct Case {
    int year, month, day, hour, minute, second, ms;
    double expected;
  };
  // Day 61 follows from counting: 31 December is 1, 1 January 1900 is 2, 28 February is 60, so 1
  // March is 61; a 29 February in 1900 would make it 62. The time is a fraction of 24 hours, so
  // 18:00 adds 0.75.
  const std::vector<Case> cases = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},
      {1899, 12, 31, 0, 0, 0, 0, 1.0},
      {1900, 3, 1, 0, 0, 0, 0, 61.0},  // 1900 is no leap year
      {2004, 1, 14, 0, 0, 0, 0, 38000.0},
      {2004, 1, 14, 12, 0, 0, 0, 38000.5},
      {2004, 1, 14, 6, 0, 0, 0, 38000.25},
      {2024, 2, 29, 18, 0, 0, 0, 45351.75},
      {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
      // Before day 0 the day counts down and the time still counts up.
      {1899, 12, 29, 6, 0, 0, 0, -1.25},
      {1, 1, 1, 0, 0, 0, 0, -693593.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
  // The tolerance of 1e-9 day is about 0.09 milliseconds, tight enough to notice a millisecond
  // lost.
  EXPECT_NEAR(EncodeDateTime(2004, 1, 14, 12, 17, 46, 660), 38000.512345601855, 1e-9);
}

TEST(EncodeDateTimeTest, RejectsDatesAndTimesThatDoNotExist) {
  struct Case {
    int year, month, day, hour, minute, second, ms;
    const char* message;
  };
  const char* date_error = "Invalid argument to date encode";
  const char* time_error = "Invalid argument to time encode";
  // Each row puts one field a single step outside its range, so a limit that is off by one fails
  // here. 1900 has no 29 February because it divides by 100 but not by 400.
  const std::vector<Case> cases = {
      {1900, 2, 29, 0, 0, 0, 0, date_error},   {2023, 2, 29, 0, 0, 0, 0, date_error},
      {2023, 4, 31, 0, 0, 0, 0, date_error},   {2023, 13, 1, 0, 0, 0, 0, date_error},
      {2023, 0, 1, 0, 0, 0, 0, date_error},    {0, 1, 1, 0, 0, 0, 0, date_error},
      {2023, 1, 0, 0, 0, 0, 0, date_error},    {2023, 1, 1, 24, 0, 0, 0, time_error},
      {2023, 1, 1, 0, 60, 0, 0, time_error},   {2023, 1, 1, 0, 0, 60, 0, time_error},
      {2023, 1, 1, 0, 0, 0, 1000, time_error},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<EConvertError>(
                  [&] { EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms); }),
              c.message)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
  }
  // The other side of the limits: every time field at its highest value, on a leap day that exists
  // because 2000 divides by 400.
  EXPECT_NO_THROW(EncodeDateTime(2000, 2, 29, 23, 59, 59, 999));
}

// Only the two patterns change; the AM and PM texts stay those of the default settings.
FormatSettings WithPatterns(const char* date, const char* time) {
  FormatSettings fs = FormatSettings::Default();
  fs.ShortDateFormat = date;
  fs.LongTimeFormat = time;
  return fs;
}

TEST(DateToStrTest, WritesTheDateInTheShortDatePattern) {
  // Month, day, hour, minute and second are all single digits, so padded and unpadded pattern
  // letters give different texts.
  const double morning = EncodeDateTime(2004, 1, 4, 9, 5, 7, 0);
  const double before_day_zero = -1.25;  // 29 December 1899, 06:00
  struct Case {
    const char* pattern;
    double date_time;
    const char* expected;
  };
  // Quoted text is copied as it stands, in either kind of quote, so the y in "\"y\"yy" is not read
  // as a year. For -1.25 the day is the whole part cut toward zero, -1, hence 29 December;
  // rounding down to -2 would give the 28th.
  const std::vector<Case> cases = {
      {"M/d/yyyy", morning, "1/4/2004"},
      {"dd.MM.yyyy", morning, "04.01.2004"},
      {"yyyy-MM-dd", morning, "2004-01-04"},
      {"d/M/yy", morning, "4/1/04"},
      {"dd/MM/yyyy", EncodeDateTime(1999, 12, 31, 23, 0, 0, 0), "31/12/1999"},
      {"yyyy-MM-dd", before_day_zero, "1899-12-29"},
      {"'day' d 'of' M", morning, "day 4 of 1"},
      {"\"y\"yy", morning, "y04"},
      {"yyyy. MM. dd.", morning, "2004. 01. 04."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToStr(c.date_time, WithPatterns(c.pattern, "HH:nn:ss")), c.expected) << c.pattern;
  }
}

TEST(TimeToStrTest, WritesTheTimeInTheLongTimePattern) {
  const double morning = EncodeDateTime(2004, 1, 4, 9, 5, 7, 0);
  const double afternoon = EncodeDateTime(2004, 1, 4, 13, 45, 0, 25);
  const double midnight = EncodeDateTime(2004, 1, 4, 0, 0, 0, 0);
  const double noon = EncodeDateTime(2004, 1, 4, 12, 0, 0, 0);
  struct Case {
    const char* pattern;
    double date_time;
    const char* expected;
  };
  // The hour letters depend on the rest of the pattern: 13:45 gives 1 for h when an AM/PM marker
  // follows, and 13 for hh without one. On the 12-hour clock hour 0 and hour 12 both print as 12.
  // After the hour, mm means minutes, so it gives 45 and not the month. The time of -1.25 is its
  // fraction without the sign, 0.25 of a day, or 06:00.
  const std::vector<Case> cases = {
      {"h:nn:ss AMPM", morning, "9:05:07 AM"},
      {"h:nn:ss AMPM", afternoon, "1:45:00 PM"},
      {"h:nn:ss AMPM", midnight, "12:00:00 AM"},
      {"h:nn:ss AMPM", noon, "12:00:00 PM"},
      {"hh:nn:ss tt", morning, "09:05:07 AM"},
      {"hh:nn ampm", afternoon, "01:45 PM"},
      {"HH:nn:ss", morning, "09:05:07"},
      {"HH:nn:ss", afternoon, "13:45:00"},
      {"HH:nn:ss", midnight, "00:00:00"},
      {"hh:nn:ss", afternoon, "13:45:00"},  // no AM/PM marker: 24 hours
      {"H:n:s", morning, "9:5:7"},
      {"HH:mm:ss", afternoon, "13:45:00"},
      {"HH:nn:ss.zzz", afternoon, "13:45:00.025"},
      {"HH 'h' nn", afternoon, "13 h 45"},
      {"HH:nn:ss", -1.25, "06:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeToStr(c.date_time, WithPatterns("yyyy-MM-dd", c.pattern)), c.expected) << c.pattern;
  }
}

// 9:05 and 21:05 give the same digits on the 12-hour clock, so only the texts from the settings
// tell them apart.
TEST(TimeToStrTest, UsesTheSettingsAmAndPmTexts) {
  FormatSettings fs = WithPatterns("yyyy-MM-dd", "hh:nn tt");
  fs.TimeAMString = "vorm.";
  fs.TimePMString = "nachm.";
  EXPECT_EQ(TimeToStr(EncodeDateTime(2004, 1, 4, 9, 5, 0, 0), fs), "09:05 vorm.");
  EXPECT_EQ(TimeToStr(EncodeDateTime(2004, 1, 4, 21, 5, 0, 0), fs), "09:05 nachm.");
}

// Most times of day are not exact binary fractions; none may come out a
// second short because the fraction was cut instead of rounded.
TEST(TimeToStrTest, EverySecondOfADayReadsBackAsEncoded) {
  const FormatSettings fs = WithPatterns("yyyy-MM-dd", "HH:nn:ss");
  int mismatches = 0;
  for (int second_of_day = 0; second_of_day < 86400; ++second_of_day) {
    // Splits the count into clock fields; 3661 gives 1, 1 and 1, and the last value, 86399, gives
    // 23, 59 and 59.
    const int h = second_of_day / 3600;
    const int n = second_of_day / 60 % 60;
    const int s = second_of_day % 60;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", h, n, s);
    const double date_time = EncodeDateTime(2004, 1, 14, h, n, s, 0);
    // The date is compared too, since rounding a late second upwards could move it to the next
    // day.
    if (TimeToStr(date_time, fs) != expected || DateToStr(date_time, fs) != "2004-01-14") {
      ADD_FAILURE() << "time " << expected << " read back as " << TimeToStr(date_time, fs) << " on "
                    << DateToStr(date_time, fs);
      // Ends the loop at the sixth mismatch, so a general fault does not print thousands of
      // failures.
      if (++mismatches > 5) break;
    }
  }
}

TEST(TimeToStrTest, AFractionJustShortOfMidnightCarriesIntoTheNextDay) {
  const FormatSettings fs = WithPatterns("dd.MM.yyyy", "HH:nn:ss.zzz");
  const double last_day_of_year = EncodeDateTime(2003, 12, 31, 0, 0, 0, 0);
  // Less than a microsecond short of midnight. Doubles of this size lie about 7e-12 day apart, so
  // the sum still stays below the next whole day and the carry must come from rounding to
  // milliseconds. Date and time have to round alike, or the text would show 00:00:00 on the old
  // day.
  const double almost_midnight = last_day_of_year + 0.99999999999;  // 23:59:59.9999991
  EXPECT_EQ(TimeToStr(almost_midnight, fs), "00:00:00.000");
  EXPECT_EQ(DateToStr(almost_midnight, fs), "01.01.2004");
  // Half a millisecond before midnight still rounds to the last millisecond.
  const double last_ms = last_day_of_year + 86399999.4 / 86400000.0;
  // 86399999.4 rounds down to 86399999 milliseconds, one less than the 86400000 of a full day, so
  // nothing carries.
  EXPECT_EQ(TimeToStr(last_ms, fs), "23:59:59.999");
  EXPECT_EQ(DateToStr(last_ms, fs), "31.12.2003");
}

TEST(DateToStrTest, UsesTheProcessSettingsWhenNoneArePassed) {
  // The settings belong to the whole process, so they are saved here and put back at the end. The
  // checks between are EXPECTs, which do not leave the test early and skip that.
  const FormatSettings saved = CurrentFormatSettings();
  SetFormatSettings(testing::GermanSettings());
  const double date_time = EncodeDateTime(2004, 1, 4, 13, 5, 9, 0);
  EXPECT_EQ(DateToStr(date_time), "04.01.2004");
  EXPECT_EQ(TimeToStr(date_time), "13:05:09");
  SetFormatSettings(FormatSettings::Default());
  EXPECT_EQ(DateToStr(date_time), "1/4/2004");
  EXPECT_EQ(TimeToStr(date_time), "1:05:09 PM");
  SetFormatSettings(saved);
}

}  // namespace
}  // namespace tarvo::text
