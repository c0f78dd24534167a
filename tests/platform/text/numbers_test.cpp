// RoundHalfEven, FormatNumber, FloatToStr and StrToFloat under three locales.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/exception.h"
#include "platform/text/format.h"
#include "text_test_support.h"

namespace tarvo::text {
namespace {

using testing::MessageOf;

// ---------------------------------------------------------------------------
// RoundHalfEven

TEST(RoundHalfEvenTest, RoundsToNearestAndHalvesToEven) {
  struct Case {
    // The bits a double lacks are needed here: 9007199254740993.5 is 2^53 + 1.5, which takes 54
    // bits before the point and one after it.
    long double value;
    std::int64_t expected;
  };
  // Halves alternate between rounding down and up so that both parities are seen: 2.5 goes to 2
  // and 3.5 to 4. The values just beside a half catch a shortcut: in double arithmetic
  // 0.49999999999999994 + 0.5 is already 1, so adding a half and cutting off would return 1
  // instead of 0.
  const std::vector<Case> cases = {
      {0.0L, 0},
      {0.5L, 0},
      {1.5L, 2},
      {2.5L, 2},
      {3.5L, 4},
      {-0.5L, 0},
      {-1.5L, -2},
      {-2.5L, -2},
      {-3.5L, -4},
      {0.49999999999999994L, 0},
      {0.5000000000000001L, 1},
      {2.4999999L, 2},
      {2.5000001L, 3},
      {-2.5000001L, -3},
      {1200.4999L, 1200},
      {733.6L, 734},
      // Beyond a double's 53 bits: the halves must still be seen as halves.
      {9007199254740993.5L, 9007199254740994},
      {9007199254740994.5L, 9007199254740994},
      {-9007199254740993.5L, -9007199254740994},
  };
  for (const Case& c : cases) {
    // The comparison uses the full long double; the cast is for the message alone, so beyond 2^53
    // the printed value can differ from the row.
    EXPECT_EQ(RoundHalfEven(c.value), c.expected) << "value " << static_cast<double>(c.value);
  }
}

// Converting a floating value that does not fit the integer type is undefined in C++, so the
// limits have to be applied before the conversion. NaN needs its own case because it compares
// false with both limits.
TEST(RoundHalfEvenTest, SaturatesOutsideTheIntegerRangeAndMapsNanToZero) {
  EXPECT_EQ(RoundHalfEven(1e30L), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(RoundHalfEven(-1e30L), std::numeric_limits<std::int64_t>::min());
  // Exactly -2^63 is the smallest value that still fits, so clamping and plain conversion must
  // agree here.
  EXPECT_EQ(RoundHalfEven(-9223372036854775808.0L), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<long double>::quiet_NaN()), 0);
}

// ---------------------------------------------------------------------------
// Locale-dependent conversions: each table row holds the text for point
// decimals (English and "C") and for comma decimals (German).

struct LocaleCase {
  // Becomes the suffix of the test name, which googletest restricts to letters, digits and
  // underscores and wants unique within the suite.
  const char* name;
  // A function rather than a finished object: the settings are built when a test runs, not while
  // the tests are being registered.
  FormatSettings (*settings)();
  // Must agree with the decimal separator that settings() returns, since it alone picks the
  // expected column.
  bool comma_decimal;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocaleCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

// Every TEST_P below runs once for each locale. The settings are passed to the conversions
// explicitly, so these tests neither read nor change the process settings.
class LocaleNumbers : public ::testing::TestWithParam<LocaleCase> {
 protected:
  // GetParam() can be used in a member initialiser because googletest sets the parameter before it
  // constructs the fixture.
  FormatSettings fs_ = GetParam().settings();
  const char* Pick(const char* point_text, const char* comma_text) const {
    return GetParam().comma_decimal ? comma_text : point_text;
  }
};

// The lambda replaces the default numeric suffixes, so a failure names its locale, e.g.
// ".../German".
INSTANTIATE_TEST_SUITE_P(Locales, LocaleNumbers,
                         ::testing::Values(LocaleCase{"English", testing::EnglishSettings, false},
                                           LocaleCase{"German", testing::GermanSettings, true},
                                           LocaleCase{"CLocale", testing::CLocaleSettings, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(LocaleNumbers, FormatNumberWritesWholeNumbersWithThousandsSeparators) {
  struct Case {
    long double value;
    const char* point_text;
    const char* comma_text;
  };
  // The notation depends on the rounded value. 99999999999.4 rounds to eleven digits and stays
  // fixed; 99999999999.5 goes to the even 100000000000, which has twelve, and becomes "1E11". In
  // scientific form the digits after the eleventh are rounded: 1234567890163 is 12345678901|63 and
  // ends in ...8902. A negative value that rounds to zero loses its sign, so -0.4 gives "0".
  const std::vector<Case> cases = {
      {0.0L, "0", "0"},
      {999.0L, "999", "999"},
      {1000.0L, "1,000", "1.000"},
      {100000.0L, "100,000", "100.000"},
      {1234567.0L, "1,234,567", "1.234.567"},
      {2400123456.7L, "2,400,123,457", "2.400.123.457"},
      // Exact halves go to the even neighbour, like every rounding of the program.
      {1234567.5L, "1,234,568", "1.234.568"},
      {1234566.5L, "1,234,566", "1.234.566"},
      {2.5L, "2", "2"},
      {3.5L, "4", "4"},
      {0.4L, "0", "0"},
      {-2.5L, "-2", "-2"},
      {-1234567.4L, "-1,234,567", "-1.234.567"},
      {-0.4L, "0", "0"},
      {-0.5L, "0", "0"},
      {-1.5L, "-2", "-2"},
      {10000000000.0L, "10,000,000,000", "10.000.000.000"},
      {99999999998.5L, "99,999,999,998", "99.999.999.998"},
      {-99999999999.4L, "-99,999,999,999", "-99.999.999.999"},
      // Eleven digits before the point stay in fixed notation ...
      {99999999999.0L, "99,999,999,999", "99.999.999.999"},
      {99999999999.4L, "99,999,999,999", "99.999.999.999"},
      {-12345678901.0L, "-12,345,678,901", "-12.345.678.901"},
      // ... twelve give eleven significant digits in scientific notation.
      {123456789012.0L, "1.2345678901E11", "1,2345678901E11"},
      {1234567890123.0L, "1.2345678901E12", "1,2345678901E12"},
      {-1234567890163.0L, "-1.2345678902E12", "-1,2345678902E12"},
      {1e12L, "1E12", "1E12"},
      {99999999999.5L, "1E11", "1E11"},
      {2.5e20L, "2.5E20", "2,5E20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, fs_), Pick(c.point_text, c.comma_text))
        << "value " << static_cast<double>(c.value);
  }
}

TEST_P(LocaleNumbers, FloatToStrWritesUpToFifteenSignificantDigits) {
  struct Case {
    long double value;
    const char* point_text;
    const char* comma_text;
  };
  // Fifteen digits hide the error of a double: the 0.1 without L is slightly off 0.1L, but only
  // from about the 17th digit. 1234567890123456 has sixteen digits, so the last 6 rounds the 5
  // before it up to ...346. Trailing zeros, a plus sign in the exponent and the sign of -0.0 are
  // not written.
  const std::vector<Case> cases = {
      {0.0L, "0", "0"},
      {-0.0L, "0", "0"},
      {0.1, "0.1", "0,1"},
      {0.5L, "0.5", "0,5"},
      {1.0L, "1", "1"},
      {2.5L, "2.5", "2,5"},
      {10.0L, "10", "10"},
      {1000000.0L, "1000000", "1000000"},
      {-1.25L, "-1.25", "-1,25"},
      {38000.5123456019, "38000.5123456019", "38000,5123456019"},
      {1.0L / 3.0L, "0.333333333333333", "0,333333333333333"},
      {2.0L / 3.0L, "0.666666666666667", "0,666666666666667"},
      {0.0001L, "0.0001", "0,0001"},
      {123456789012345.0L, "123456789012345", "123456789012345"},
      // Exponent form below 1E-4 and from 1E15 on.
      {0.00001L, "1E-5", "1E-5"},
      {1.5e-7L, "1.5E-7", "1,5E-7"},
      {1e15L, "1E15", "1E15"},
      {1234567890123456.0L, "1.23456789012346E15", "1,23456789012346E15"},
      {-2.5e100L, "-2.5E100", "-2,5E100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value, fs_), Pick(c.point_text, c.comma_text))
        << "value " << static_cast<double>(c.value);
  }
}

TEST_P(LocaleNumbers, StrToFloatAcceptsTheLocaleDecimalSeparator) {
  struct Case {
    const char* point_text;
    const char* comma_text;
    long double expected;
  };
  // Blanks and control characters around the number are skipped, and the digits may be missing on
  // one side of the separator, though not on both (see the rejected "." below).
  const std::vector<Case> cases = {
      {"0", "0", 0.0L},
      {"1.5", "1,5", 1.5L},
      {"0.1", "0,1", 0.1L},  // read with long double precision, not as a double
      {"  12.25  ", "  12,25  ", 12.25L},
      {"\t7\r\n", "\t7\r\n", 7.0L},
      {"-3", "-3", -3.0L},
      {"+4.5e2", "+4,5e2", 450.0L},
      {"1E-3", "1E-3", 1e-3L},
      {"2.5E+1", "2,5E+1", 25.0L},
      {".5", ",5", 0.5L},
      {"5.", "5,", 5.0L},
      {"1000000", "1000000", 1000000.0L},
      {"007", "007", 7.0L},
  };
  for (const Case& c : cases) {
    const char* text = Pick(c.point_text, c.comma_text);
    // Exact comparison on purpose: where long double is wider than double, 0.1 read as a double
    // would differ from 0.1L.
    EXPECT_EQ(StrToFloat(text, fs_), c.expected) << "text '" << text << "'";
  }
}

TEST_P(LocaleNumbers, StrToFloatRejectsOtherTextsWithTheConversionMessage) {
  struct Case {
    const char* point_text;
    const char* comma_text;
  };
  // The thousands separator is refused even in its proper place, so the "1,000" that FormatNumber
  // writes does not read back. The C library's strtold would take "inf", "nan" and "0x10", and
  // would stop quietly at the "a" of "12a"; all of these must fail here.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", "   "},
      {"1,5", "1.5"},  // the other locale's decimal separator
      {"1,000", "1.000"},
      {"1,000.5", "1.000,5"},  // no thousands separators
      {"1.5.5", "1,5,5"},
      {"abc", "abc"},
      {"12a", "12a"},
      {"1 5", "1 5"},
      {"--1", "--1"},
      {"+", "+"},
      {"-", "-"},
      {".", ","},
      {"1e", "1e"},
      {"e5", "e5"},
      {"1e+", "1e+"},
      {"inf", "inf"},
      {"nan", "nan"},
      {"0x10", "0x10"},
      {"1e99999", "1e99999"},  // out of range
  };
  for (const Case& c : cases) {
    // The message quotes the text as it was passed, untrimmed: three blanks appear as three blanks
    // between the quotes.
    const std::string text = Pick(c.point_text, c.comma_text);
    EXPECT_EQ(MessageOf<EConvertError>([&] { StrToFloat(text, fs_); }),
              "'" + text + "' is not a valid floating point value");
  }
}

TEST_P(LocaleNumbers, FloatToStrReadsBackThroughStrToFloat) {
  for (long double value : {0.1L, 2.5L, -1234.5678L, 38000.5123456019L, 1.5e-7L, 6.02e23L}) {
    const std::string text = FloatToStr(value, fs_);
    const long double back = StrToFloat(text, fs_);
    // Cutting to fifteen digits changes a value by at most 5e-15 of its size, hence the tolerance.
    // The ratio makes one tolerance serve for 1.5e-7 as well as 6.02e23, but it requires values
    // other than zero.
    EXPECT_NEAR(static_cast<double>(back / value), 1.0, 1e-14) << text;
  }
}

TEST(NumbersTest, ConversionsUseTheProcessSettingsWhenNoneArePassed) {
  // The settings are shared by the whole process, so they are put back at the end. The checks in
  // between are EXPECTs, which let the test run on to that line; an ASSERT would return before it.
  const FormatSettings saved = CurrentFormatSettings();
  SetFormatSettings(testing::GermanSettings());
  EXPECT_EQ(StrToFloat("1,5"), 1.5L);
  EXPECT_EQ(FloatToStr(2.5L), "2,5");
  EXPECT_EQ(FormatNumber(1234567.0L), "1.234.567");
  // A second change shows that the settings are looked up at each call and not remembered from the
  // first one.
  SetFormatSettings(FormatSettings::Default());
  EXPECT_EQ(FloatToStr(2.5L), "2.5");
  SetFormatSettings(saved);
}

TEST(NumbersTest, ValuesWithoutDigitsHaveFixedTexts) {
  const FormatSettings fs = FormatSettings::Default();
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(FormatNumber(inf, fs), "INF");
  EXPECT_EQ(FormatNumber(-inf, fs), "-INF");
  EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN(), fs), "NAN");
}

}  // namespace
}  // namespace tarvo::text
