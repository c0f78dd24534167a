/*
 * Pins the exact text that the notation functions return, character for character, so a change to
 * a separator, a rounding rule or an exponent form fails here. The first tests cover text for
 * programs: plain numbers, UTC timestamps, JSON values and CSV cells, none of which takes format
 * settings. The later ones cover text for people, where the format settings are passed in with
 * each call. Those run mostly as parameterised suites, in which a table of cases feeds one test
 * body.
 */
#include "coreclock/notation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/fakes/locale_settings.h"

namespace tarvo::coreclock {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// --- The examples the header gives, and their neighbours ---------------------

TEST(NotationTest, MachineNumbersAsDocumented) {
  EXPECT_EQ(MachineNumber(2095934123), "2095934123");
  EXPECT_EQ(MachineNumber(0.5), "0.5");
  EXPECT_EQ(MachineNumber(1e-7), "1e-07");
  // The value is rounded to three places first, because MachineNumber takes no count of decimals
  // itself.
  EXPECT_EQ(MachineNumber(Rounded(1714564987.51249, 3)), "1714564987.512");
  EXPECT_EQ(MachineNumber(kNaN), "NaN");
  EXPECT_EQ(MachineNumber(kInf), "+Inf");
  EXPECT_EQ(MachineNumber(-kInf), "-Inf");
  // The edges of the plain digits.
  EXPECT_EQ(MachineNumber(1e-6), "0.000001");
  EXPECT_EQ(MachineNumber(0), "0");
  EXPECT_EQ(MachineNumber(-0.25), "-0.25");
  // Doubles of this size are 2 apart, so this is the last one below 1e16. With the next line it
  // fixes the change to an exponent at exactly 1e16.
  EXPECT_EQ(MachineNumber(9999999999999998), "9999999999999998");
  EXPECT_EQ(MachineNumber(1e16), "1e+16");
  // Rounded halves go away from zero; what is not finite stays as it is.
  EXPECT_EQ(Rounded(0.0125, 2), 0.01);  // 0.0125 is a little less than itself in binary
  EXPECT_EQ(Rounded(2.5, 0), 3);
  EXPECT_EQ(Rounded(-2.5, 0), -3);
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(Rounded(kNaN, 3)));
}

TEST(NotationTest, TimestampsAsDocumented) {
  EXPECT_EQ(UtcTimestamp(1714564987.512), "2024-05-01T12:03:07.512Z");
  EXPECT_EQ(UtcTimestamp(1714564987.9996), "2024-05-01T12:03:08.000Z");  // milliseconds carry over
  // Zero is a real moment, the epoch, and not a mark for a missing time.
  EXPECT_EQ(UtcTimestamp(0), "1970-01-01T00:00:00.000Z");
}

TEST(NotationTest, JsonValues) {
  EXPECT_EQ(JsonNumber(0.1), "0.1");
  EXPECT_EQ(JsonNumber(3.5e9), "3500000000");
  EXPECT_EQ(JsonNumber(-2.5), "-2.5");
  EXPECT_EQ(JsonNumber(1e-7), "1e-07");
  // JSON has no token for NaN or infinity, so both become null, just as an empty optional does.
  EXPECT_EQ(JsonNumber(kNaN), "null");
  EXPECT_EQ(JsonNumber(kInf), "null");
  EXPECT_EQ(JsonNumber(std::optional<double>{}), "null");
  // Whole hertz are rounded, not cut off: truncation would give 3499999999.
  EXPECT_EQ(JsonHz(3499999999.6), "3500000000");
  EXPECT_EQ(JsonHz(std::optional<double>{2.5e9}), "2500000000");
  EXPECT_EQ(JsonHz(std::optional<double>{}), "null");
  EXPECT_EQ(JsonString("a\"b\\c\nd\x01\t\r"), "\"a\\\"b\\\\c\\nd\\u0001\\t\\r\"");
  EXPECT_EQ(JsonString("ü"), "\"ü\"");  // UTF-8 passes as it is
  EXPECT_EQ(JsonBool(true), "true");
  EXPECT_EQ(JsonBool(false), "false");
  EXPECT_EQ(JsonBool(std::nullopt), "null");
}

TEST(NotationTest, CsvCellsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(CsvCell("addition_chain"), "addition_chain");
  EXPECT_EQ(CsvCell("a,b"), "\"a,b\"");
  // Inner quotes are doubled and the whole cell is then quoted. A line break, as in the next case,
  // stays raw inside the quotes.
  EXPECT_EQ(CsvCell("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvCell("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(CsvCell(""), "");
}

// --- For people ----------------------------------------------------------------

struct PeopleCase {
  // Hertz in the Mhz cases, a plain fraction in the Percent cases.
  double value;
  int decimals;
  const char* english;
  const char* german;
};

// Swaps both separators against the default, so a separator fixed in the code would show up in one
// of the two expected texts.
text::FormatSettings German() {
  text::FormatSettings settings = text::FormatSettings::Default();
  settings.ThousandSeparator = '.';
  settings.DecimalSeparator = ',';
  return settings;
}

class MhzTest : public ::testing::TestWithParam<PeopleCase> {};

// Unlike Rounded, which takes 2.5 to 3, a half here goes to the even digit: 3650.25 becomes
// 3,650.2, while 3650.35 becomes 3,650.4.
TEST_P(MhzTest, WithTheLocalesSeparatorsHalvesToEven) {
  EXPECT_EQ(Mhz(GetParam().value, text::FormatSettings::Default(), GetParam().decimals), GetParam().english);
  EXPECT_EQ(Mhz(GetParam().value, German(), GetParam().decimals), GetParam().german);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, MhzTest,
    ::testing::Values(PeopleCase{3650249999, 1, "3,650.2", "3.650,2"},
                      PeopleCase{3650250000, 1, "3,650.2", "3.650,2"},  // a half, to even
                      PeopleCase{3650350000, 1, "3,650.4", "3.650,4"},
                      PeopleCase{3421400000, 0, "3,421", "3.421"},
                      PeopleCase{800000000, 3, "800.000", "800,000"}, PeopleCase{-1500000, 1, "-1.5", "-1,5"},
                      PeopleCase{2096031067, 2, "2,096.03", "2.096,03"}));

// A fixture of its own, because GoogleTest ties case lists to the fixture and these values are
// fractions, not hertz.
class PercentTest : public ::testing::TestWithParam<PeopleCase> {};

TEST_P(PercentTest, AFractionAsAPercentage) {
  EXPECT_EQ(Percent(GetParam().value, text::FormatSettings::Default(), GetParam().decimals),
            GetParam().english);
  EXPECT_EQ(Percent(GetParam().value, German(), GetParam().decimals), GetParam().german);
}

// The scaling by 100 comes before the rounding: 0.00123 is 0.123 %, which gives 0.12 at two
// decimals. Trailing zeros stay, and the caller has to add the percent sign.
INSTANTIATE_TEST_SUITE_P(Shares, PercentTest,
                         ::testing::Values(PeopleCase{0.00123, 2, "0.12", "0,12"},
                                           PeopleCase{0.05, 1, "5.0", "5,0"},
                                           PeopleCase{0.123456, 4, "12.3456", "12,3456"},
                                           PeopleCase{1.5, 0, "150", "150"},
                                           PeopleCase{-0.02, 1, "-2.0", "-2,0"}));

struct PlusMinusCase {
  double relative;
  std::string text;
};

class PlusMinusTest : public ::testing::TestWithParam<PlusMinusCase> {};

TEST_P(PlusMinusTest, OneDecimalFromATenthOfAPercentTwoSignificantDigitsBelowNeverZero) {
  EXPECT_EQ(PlusMinus(GetParam().relative, text::FormatSettings::Default()), GetParam().text);
}

// The change of form lies between 0.094 % and 0.096 %: the latter already reads 0.1, the former
// keeps two digits. A positive value too small for four decimals reads as a bound instead of zero.
// Zero, negative and NaN uncertainties give an empty text.
INSTANTIATE_TEST_SUITE_P(Uncertainties, PlusMinusTest,
                         ::testing::Values(PlusMinusCase{0.004, testing::Narrow("± 0.4 %")},
                                           PlusMinusCase{0.0153, testing::Narrow("± 1.5 %")},
                                           PlusMinusCase{0.001, testing::Narrow("± 0.1 %")},
                                           PlusMinusCase{0.00096, testing::Narrow("± 0.1 %")},
                                           PlusMinusCase{0.00094, testing::Narrow("± 0.094 %")},
                                           PlusMinusCase{0.00012, testing::Narrow("± 0.012 %")},
                                           PlusMinusCase{0.0000123, testing::Narrow("± 0.0012 %")},
                                           PlusMinusCase{1e-9, testing::Narrow("± < 0.0001 %")},
                                           PlusMinusCase{0, ""}, PlusMinusCase{-0.01, ""},
                                           PlusMinusCase{kNaN, ""}));

TEST(NotationTest, AClockWithItsUncertainty) {
  EXPECT_EQ(ClockText(3421400000, 0.004, text::FormatSettings::Default()),
            testing::Narrow("3,421 MHz ± 0.4 %"));
  EXPECT_EQ(ClockText(3421400000, 0.004, German()), testing::Narrow("3.421 MHz ± 0,4 %"));
  // Without an uncertainty the text ends at the unit, with no trailing space or sign.
  EXPECT_EQ(ClockText(3421400000, 0, text::FormatSettings::Default()), "3,421 MHz");
}

}  // namespace
}  // namespace tarvo::coreclock
