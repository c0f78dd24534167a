// Format: the directives the program's messages and text exports use.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/exception.h"
#include "platform/text/format.h"
#include "text_test_support.h"

namespace tarvo::text {
namespace {

using testing::MessageOf;

// The rows of the graph data file ("%6.0n\t   %11n", sample number and whole
// MHz as reals) and of the log data file ("%6.0n\t   %11d", the MHz as integer).
TEST(FormatTest, ExportRowsUnderEnglishAndGermanSettings) {
  struct Case {
    std::int64_t sample;
    std::int64_t mhz;
    const char* graph_english;
    const char* graph_german;
    const char* log_row;  // English; the German one differs only in the sample number
  };
  // Widths are minimums and count the separators. "1,200.00" has 8 characters, so %11n adds 3
  // spaces to the 3 literal ones after the tab. "12,345,678.00" has 13 and "100,000" has 7, more
  // than the 11 and 6 asked for, so they are printed whole and the column shifts.
  const std::vector<Case> cases = {
      {0, 1200, "     0\t      1,200.00", "     0\t      1.200,00", "     0\t          1200"},
      {999, 733, "   999\t        733.00", "   999\t        733,00", "   999\t           733"},
      {1000, 0, " 1,000\t          0.00", " 1.000\t          0,00", " 1,000\t             0"},
      {100000, 2400, "100,000\t      2,400.00", "100.000\t      2.400,00", "100,000\t          2400"},
      {5, 12345678, "     5\t   12,345,678.00", "     5\t   12.345.678,00", "     5\t      12345678"},
      {7, -5, "     7\t         -5.00", "     7\t         -5,00", "     7\t            -5"},
  };
  const FormatSettings english = testing::EnglishSettings();
  const FormatSettings german = testing::GermanSettings();
  for (const Case& c : cases) {
    // The argument's type matters: the rows pass the sample number as a real for %n, while %d
    // accepts only an integer and gets c.mhz unconverted.
    const auto sample = static_cast<long double>(c.sample);
    const auto mhz = static_cast<long double>(c.mhz);
    EXPECT_EQ(Format("%6.0n\t   %11n", {sample, mhz}, english), c.graph_english);
    EXPECT_EQ(Format("%6.0n\t   %11n", {sample, mhz}, german), c.graph_german);
    EXPECT_EQ(Format("%6.0n\t   %11d", {sample, c.mhz}, english), c.log_row);
  }
  EXPECT_EQ(Format("%6.0n\t   %11d", {100000.0L, std::int64_t{2400}}, german), "100.000\t          2400");
}

TEST(FormatTest, NumberDirective) {
  struct Case {
    const char* format;
    FormatArg arg;
    const char* english;
    const char* german;
  };
  // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 0.25 gives 0.2. Separators
  // are placed after rounding, since 999.999 becomes 1,000.00 and gains one. The bar after %-8.1n
  // makes the padding on the right visible.
  const std::vector<Case> cases = {
      // An integer is converted to a real; two decimals by default.
      {"%n", std::int64_t{1234567}, "1,234,567.00", "1.234.567,00"},
      {"%n", 1234567.0L, "1,234,567.00", "1.234.567,00"},
      {"%n", std::int64_t{-9000000000000}, "-9,000,000,000,000.00", "-9.000.000.000.000,00"},
      {"%n", 0.0L, "0.00", "0,00"},
      {"%n", -1234.5L, "-1,234.50", "-1.234,50"},
      {"%n", 999.999L, "1,000.00", "1.000,00"},
      {"%n", -0.001L, "0.00", "0,00"},  // rounds to zero: no sign
      {"%.0n", 2.5L, "2", "2"},
      {"%.0n", 3.5L, "4", "4"},
      {"%.1n", 0.25L, "0.2", "0,2"},  // an exact binary half: to even
      {"%.3n", 1234.5L, "1,234.500", "1.234,500"},
      {"%6.0n", 12.0L, "    12", "    12"},
      {"%-8.1n|", 12.0L, "12.0    |", "12,0    |"},
      {"%.2f", 1234.5L, "1234.50", "1234,50"},  // fixed: no thousands separators
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.format, {c.arg}, testing::EnglishSettings()), c.english) << c.format;
    EXPECT_EQ(Format(c.format, {c.arg}, testing::GermanSettings()), c.german) << c.format;
  }
}

TEST(FormatTest, IntegerTextAndPercentDirectives) {
  struct Case {
    const char* format;
    FormatArg arg;
    const char* expected;
  };
  // Precision means different things by directive: for %d it is a least number of digits, not
  // counting the sign, so -7 under %.3d gives -007; for %s it is a greatest length, so %.2s cuts
  // "abcdef" to "ab". INT64_MIN is listed because its magnitude, 9223372036854775808, does not fit
  // in a signed 64-bit integer, so negating it first would overflow.
  const std::vector<Case> cases = {
      {"%d", std::int64_t{42}, "42"},
      {"%d", std::int64_t{-1234567}, "-1234567"},
      {"%11d", std::int64_t{1200}, "       1200"},
      {"%11d", std::int64_t{-5}, "         -5"},
      {"%2d", std::int64_t{12345}, "12345"},
      {"%-6d|", std::int64_t{42}, "42    |"},
      {"%.3d", std::int64_t{7}, "007"},
      {"%.3d", std::int64_t{-7}, "-007"},
      {"%d", std::int64_t{INT64_MIN}, "-9223372036854775808"},
      {"%s", std::string("abc"), "abc"},
      {"[%5s]", std::string("ab"), "[   ab]"},
      {"[%-5s]", std::string("ab"), "[ab   ]"},
      {"[%.2s]", std::string("abcdef"), "[ab]"},
      {"%s", std::string(""), ""},
      {"100%% of %d", std::int64_t{3}, "100% of 3"},
  };
  for (const Case& c : cases) {
    // German settings on purpose: if %d took thousands separators, -1234567 would come out as
    // -1.234.567.
    EXPECT_EQ(Format(c.format, {c.arg}, testing::GermanSettings()), c.expected) << c.format;
  }
}

TEST(FormatTest, TakesArgumentsInOrderAndKeepsLiteralText) {
  EXPECT_EQ(Format("Start MHz = %d, end MHz = %d", {std::int64_t{1200}, std::int64_t{1333}},
                   testing::EnglishSettings()),
            "Start MHz = 1200, end MHz = 1333");
  // A doubled percent sign prints one and uses up no argument, so the three arguments go to %s, %n
  // and %d.
  EXPECT_EQ(Format("%s=%n (%d%%)", {std::string("x"), 1.5L, std::int64_t{50}}, testing::EnglishSettings()),
            "x=1.50 (50%)");
  EXPECT_EQ(Format("no directives", {}, testing::EnglishSettings()), "no directives");
}

TEST(FormatTest, WrongOrMissingArgumentsRaiseConversionErrors) {
  struct Case {
    const char* format;
    // nullopt stands for an empty argument list.
    std::optional<FormatArg> arg;
    const char* message;
  };
  // The message quotes the directive alone, from its percent sign to its letter or to the end of
  // the format: "row %11d" reports '%11d' and "50%" reports '%'. A directive without a letter is
  // called invalid even when there is no argument for it either. In the last row %d uses the only
  // argument, so the error names the second directive.
  const std::vector<Case> cases = {
      {"%d", 1.5L, "Format '%d' invalid or incompatible with argument"},
      {"row %11d", std::string("7"), "Format '%11d' invalid or incompatible with argument"},
      {"%6.0n", std::string("7"), "Format '%6.0n' invalid or incompatible with argument"},
      {"%s", std::int64_t{7}, "Format '%s' invalid or incompatible with argument"},
      {"%x", std::int64_t{7}, "Format '%x' invalid or incompatible with argument"},
      {"50%", std::nullopt, "Format '%' invalid or incompatible with argument"},
      {"%11", std::int64_t{7}, "Format '%11' invalid or incompatible with argument"},
      {"%d", std::nullopt, "No argument for format '%d'"},
      {"%d and %6.0n", std::int64_t{1}, "No argument for format '%6.0n'"},
  };
  for (const Case& c : cases) {
    // The formatted text is dropped; a call that did not raise would show up as a message
    // different from the expected one.
    const std::string message = MessageOf<EConvertError>([&] {
      if (c.arg) {
        Format(c.format, {*c.arg}, testing::EnglishSettings());
      } else {
        Format(c.format, {}, testing::EnglishSettings());
      }
    });
    EXPECT_EQ(message, c.message) << c.format;
  }
}

}  // namespace
}  // namespace tarvo::text
