// Settings from the process locale, the translation of strftime formats, and
// the small string helpers.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/format.h"
#include "text_test_support.h"

namespace tarvo::text {
namespace {

void ExpectSameSettings(const FormatSettings& actual, const FormatSettings& expected) {
  EXPECT_EQ(actual.ThousandSeparator, expected.ThousandSeparator);
  EXPECT_EQ(actual.DecimalSeparator, expected.DecimalSeparator);
  EXPECT_EQ(actual.ShortDateFormat, expected.ShortDateFormat);
  EXPECT_EQ(actual.LongTimeFormat, expected.LongTimeFormat);
  EXPECT_EQ(actual.TimeAMString, expected.TimeAMString);
  EXPECT_EQ(actual.TimePMString, expected.TimePMString);
}

TEST(FormatSettingsTest, DefaultIsCommaThousandsPointDecimalsAndUsPatterns) {
  const FormatSettings fs = FormatSettings::Default();
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "h:nn:ss AMPM");
}

// The "C" locale has no thousands separator and numeric date formats of its
// own; the program then keeps the defaults.
TEST(FormatSettingsTest, TheCLocaleGivesTheDefaults) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, name) == nullptr) continue;  // C.UTF-8 is not everywhere
    const FormatSettings fs = FormatSettings::FromProcessLocale();
    std::setlocale(LC_ALL, saved.c_str());
    SCOPED_TRACE(name);
    ExpectSameSettings(fs, FormatSettings::Default());
  }
}

// Real locales, compiled from the system's locale sources into a folder of
// the test build (once; later runs reuse them). Skipped where the system has
// no locale compiler or no sources.
class RealLocaleTest : public ::testing::Test {
 protected:
  static std::string LocaleFolder() { return std::string(TARVO_TEST_BINARY_DIR) + "/text-locales"; }

  // True when the locale `name` (e.g. "de_DE.UTF-8") can be selected.
  static bool Provide(const std::string& input, const std::string& name) {
    const std::string target = LocaleFolder() + "/" + name;
    if (!std::filesystem::exists(target)) {
      std::filesystem::create_directories(LocaleFolder());
      const std::string command = "localedef -i " + input + " -f UTF-8 '" + target + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0 && !std::filesystem::exists(target)) return false;
    }
    return true;
  }

  // The settings read while `name` is the process locale.
  static FormatSettings SettingsUnder(const std::string& name) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", LocaleFolder().c_str(), 1);
    FormatSettings fs;
    const bool selected = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    if (selected) fs = FormatSettings::FromProcessLocale();
    std::setlocale(LC_ALL, saved.c_str());
    ::unsetenv("LOCPATH");
    if (!selected) ADD_FAILURE() << "locale " << name << " could not be selected";
    return fs;
  }
};

TEST_F(RealLocaleTest, SeparatorsAndPatternsComeFromTheLocale) {
  struct Case {
    const char* input;
    const char* name;
    char thousands;
    char decimal;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"de_DE", "de_DE.UTF-8", '.', ',', "dd.MM.yyyy", "HH:nn:ss"},
      {"en_US", "en_US.UTF-8", ',', '.', "MM/dd/yyyy", "hh:nn:ss AMPM"},
      // A no-break space (three bytes in UTF-8) separates thousands: a blank.
      {"fr_FR", "fr_FR.UTF-8", ' ', ',', "dd/MM/yyyy", "HH:nn:ss"},
  };
  for (const Case& c : cases) {
    if (!Provide(c.input, c.name)) GTEST_SKIP() << "cannot compile the locale " << c.name;
    SCOPED_TRACE(c.name);
    const FormatSettings fs = SettingsUnder(c.name);
    EXPECT_EQ(fs.ThousandSeparator, c.thousands);
    EXPECT_EQ(fs.DecimalSeparator, c.decimal);
    EXPECT_EQ(fs.ShortDateFormat, c.date);
    EXPECT_EQ(fs.LongTimeFormat, c.time);
    EXPECT_EQ(fs.TimeAMString, "AM");  // de_DE and fr_FR have none: the defaults stay
    EXPECT_EQ(fs.TimePMString, "PM");
  }
}

TEST(FormatSettingsTest, InitFromProcessLocaleInstallsTheSettingsAndKeepsCNumbers) {
  const FormatSettings saved_settings = CurrentFormatSettings();
  const std::string saved_locale = std::setlocale(LC_ALL, nullptr);
  SetFormatSettings(testing::GermanSettings());

  InitFromProcessLocale();
  const FormatSettings installed = CurrentFormatSettings();
  const FormatSettings from_locale = FormatSettings::FromProcessLocale();
  ExpectSameSettings(installed, from_locale);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");

  std::setlocale(LC_ALL, saved_locale.c_str());
  SetFormatSettings(saved_settings);
}

TEST(PatternFromStrftimeTest, TranslatesTheFormatsThatLocalesUse) {
  struct Case {
    const char* strftime_format;
    const char* pattern;
  };
  const std::vector<Case> cases = {
      {"%m/%d/%y", "MM/dd/yy"},                    // C, POSIX
      {"%m/%d/%Y", "MM/dd/yyyy"},                  // en_US
      {"%d/%m/%y", "dd/MM/yy"},                    // en_GB
      {"%d.%m.%Y", "dd.MM.yyyy"},                  // de_DE
      {"%Y-%m-%d", "yyyy-MM-dd"},                  // sv_SE
      {"%Y. %m. %d.", "yyyy. MM. dd."},            // ko_KR
      {"%-d/%-m/%Y", "d/M/yyyy"},                  // unpadded forms
      {"%e.%m.%Y", "d.MM.yyyy"},                   //
      {"%D", "MM/dd/yy"},                          //
      {"%F", "yyyy-MM-dd"},                        //
      {"%H:%M:%S", "HH:nn:ss"},                    // C, de_DE
      {"%I:%M:%S %p", "hh:nn:ss AMPM"},            // en_US T_FMT_AMPM
      {"%l:%M:%S %p", "h:nn:ss AMPM"},             //
      {"%r", "hh:nn:ss AMPM"},                     // en_US T_FMT
      {"%T", "HH:nn:ss"},                          //
      {"%k.%M", "H.nn"},                           //
      {"%H h %M", "HH 'h' nn"},                    // letters stay literal
      {"%Hh%M%%", "HH'h'nn%"},                     //
      {"%Y\xE5\xB9\xB4%m", "yyyy\xE5\xB9\xB4MM"},  // bytes of other scripts pass through
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatternFromStrftime(c.strftime_format), c.pattern) << c.strftime_format;
  }
}

TEST(PatternFromStrftimeTest, GivesNothingForFormatsWithoutCounterpart) {
  for (const char* strftime_format : {"%a %d %b %Y", "%d %B %Y", "%A", "%U", "%d.%m.%", "%Ec", "it's %H"}) {
    EXPECT_EQ(PatternFromStrftime(strftime_format), "") << strftime_format;
  }
}

// A translated pattern must write what strftime writes for the same time.
TEST(PatternFromStrftimeTest, TranslatedPatternsFormatLikeStrftime) {
  std::tm tm{};
  tm.tm_year = 2004 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 4;
  tm.tm_hour = 13;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  const double date_time = EncodeDateTime(2004, 1, 4, 13, 5, 9, 0);
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  // (%e and %l pad with a blank, which the patterns do not: they are left out.)
  for (const char* format :
       {"%m/%d/%y", "%d.%m.%Y", "%-d/%-m/%Y", "%F", "%H:%M:%S", "%I:%M:%S %p", "%r", "%T", "%H h %M"}) {
    char expected[64];
    std::strftime(expected, sizeof expected, format, &tm);
    FormatSettings fs = FormatSettings::Default();
    fs.ShortDateFormat = PatternFromStrftime(format);  // DateToStr writes any pattern
    EXPECT_EQ(DateToStr(date_time, fs), expected) << format;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(StringHelpersTest, TrimRemovesControlCharactersAndBlanksAtBothEnds) {
  struct Case {
    const char* text;
    const char* expected;
  };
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
  EXPECT_EQ(LowerCase("AbC-Z@[`{09"), "abc-z@[`{09");
  EXPECT_EQ(LowerCase("\xC4\xD6 L"), "\xC4\xD6 l");
  EXPECT_EQ(LowerCase(""), "");
}

}  // namespace
}  // namespace tarvo::text
