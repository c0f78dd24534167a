// Settings from the process locale and the small string helpers. (The process
// locale itself, and the translation of the C library's formats on Linux:
// settings_<system>_test.cpp.)

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/text/format.h"
#include "text_test_support.h"

namespace tarvo::text {
namespace {

// In these patterns M stands for the month and n for the minute, so "nn" in the time is no slip.
TEST(FormatSettingsTest, DefaultIsCommaThousandsPointDecimalsAndUsPatterns) {
  const FormatSettings fs = FormatSettings::Default();
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "h:nn:ss AMPM");
}

TEST(FormatSettingsTest, InitFromProcessLocaleInstallsTheSettingsAndKeepsCNumbers) {
  const FormatSettings saved_settings = CurrentFormatSettings();
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved_locale = std::setlocale(LC_ALL, nullptr);
  // Start from settings that differ from the usual ones, so that an InitFromProcessLocale that
  // installs nothing is noticed.
  SetFormatSettings(testing::GermanSettings());

  InitFromProcessLocale();
  const FormatSettings installed = CurrentFormatSettings();
  const FormatSettings from_locale = FormatSettings::FromProcessLocale();
  testing::ExpectSameSettings(installed, from_locale);
  // The C library's own number functions must go on using the decimal point, whatever the user's
  // locale says.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");

  std::setlocale(LC_ALL, saved_locale.c_str());
  SetFormatSettings(saved_settings);
}

TEST(StringHelpersTest, TrimRemovesControlCharactersAndBlanksAtBothEnds) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Codes 1 to 32 go at the ends, while the blank inside "a b" stays.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"abc", "abc"},
      {"  a b \t\r\n", "a b"},
      {"\x01x\x1f", "x"},
      {"\tcr 12.5 ", "cr 12.5"},
      {"\xA0x\xA0", "\xA0x\xA0"},  // code 160 is not a blank here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.text), c.expected) << "'" << c.text << "'";
  }
}

TEST(StringHelpersTest, LowerCaseChangesAsciiLettersOnly) {
  EXPECT_EQ(LowerCase("CR"), "cr");
  // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges in ASCII and reveal a
  // bound that is off by one.
  EXPECT_EQ(LowerCase("AbC-Z@[`{09"), "abc-z@[`{09");
  EXPECT_EQ(LowerCase("\xC4\xD6 L"), "\xC4\xD6 l");
  EXPECT_EQ(LowerCase(""), "");
}

}  // namespace
}  // namespace tarvo::text
