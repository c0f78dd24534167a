// Settings from the process locale on Linux: the "C" locale, real locales
// compiled for the test, and the translation of strftime formats, checked
// against what strftime writes.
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

// The "C" locale has no thousands separator and numeric date formats of its
// own; the program then keeps the defaults.
TEST(FormatSettingsTest, TheCLocaleGivesTheDefaults) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, name) == nullptr) continue;  // C.UTF-8 is not everywhere
    const FormatSettings fs = FormatSettings::FromProcessLocale();
    std::setlocale(LC_ALL, saved.c_str());
    SCOPED_TRACE(name);
    testing::ExpectSameSettings(fs, FormatSettings::Default());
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

// C-library formats, what they translate to, and whether strftime pads a
// number in them with a blank (which the patterns leave out).
struct StrftimeCase {
  const char* strftime_format;
  const char* pattern;  // "" when the format is refused
  bool blank_padded = false;
};

const std::vector<StrftimeCase>& StrftimeCases() {
  static const std::vector<StrftimeCase> cases = {
      // The forms that locales use.
      {"%m/%d/%y", "MM/dd/yy"},                    // C, POSIX
      {"%m/%d/%Y", "MM/dd/yyyy"},                  // en_US
      {"%d/%m/%y", "dd/MM/yy"},                    // en_GB
      {"%d.%m.%Y", "dd.MM.yyyy"},                  // de_DE
      {"%Y-%m-%d", "yyyy-MM-dd"},                  // sv_SE
      {"%Y. %m. %d.", "yyyy. MM. dd."},            // ko_KR
      {"%-d/%-m/%Y", "d/M/yyyy"},                  // unpadded forms
      {"%e.%m.%Y", "d.MM.yyyy", true},             //
      {"%D", "MM/dd/yy"},                          //
      {"%F", "yyyy-MM-dd"},                        //
      {"%H:%M:%S", "HH:nn:ss"},                    // C, de_DE
      {"%I:%M:%S %p", "hh:nn:ss AMPM"},            // en_US T_FMT_AMPM
      {"%l:%M:%S %p", "h:nn:ss AMPM", true},       //
      {"%p %I:%M:%S", "AMPM hh:nn:ss"},            //
      {"%r", "hh:nn:ss AMPM"},                     // en_US T_FMT
      {"%T", "HH:nn:ss"},                          //
      {"%R", "HH:nn"},                             //
      {"%k.%M", "H.nn", true},                     //
      {"%OH:%OM:%OS", "HH:nn:ss"},                 // the locale's digits, where it has any
      {"%Oy/%Om/%Od", "yy/MM/dd"},                 //
      {"%H h %M", "HH 'h' nn"},                    // letters stay literal
      {"%Hh%M%%", "HH'h'nn%"},                     //
      {"%Y\xE5\xB9\xB4%m", "yyyy\xE5\xB9\xB4MM"},  // bytes of other scripts pass through
      {"%H\t%M", "HH\tnn"},                        //
      {"%H%t%M", "HH\tnn"},                        //
      // Padding flags: "-" none, "0" zeros, "_" a blank; the last one counts.
      {"%0e.%0k", "dd.HH"},
      {"%_d.%_m", "d.M", true},
      {"%-_d|%_-d", "d|d", true},
      {"%^d %#m", "dd MM"},  // case flags do nothing to numbers
      {"%-H:%-M:%-S", "H:n:s"},
      {"%-I %0l %p", "h hh AMPM"},
      {"%0y %-Y", "yy yyyy"},
      // Quotes are literal text in a C-library format.
      {"%H\"%M", "HH'\"'nn"},
      {"\"%H\"", "'\"'HH'\"'"},
      {"it's %H", "'it'\"'s\" HH"},
      {"%H'%M", "HH\"'\"nn"},
      {"%H''%M", "HH\"''\"nn"},
      {"%Hh'\"%M", "HH'h'\"'\"'\"'nn"},
      // Conversions that would run into one pattern are kept apart.
      {"%-d%d", "d''dd"},
      {"%d%-d", "dd''d"},
      {"%y%Y", "yy''yyyy"},
      {"%D%y", "MM/dd/yy''yy"},
      {"%H%k", "HH''H", true},
      {"%M%S", "nnss"},
      {"%m%p %I", "MMAMPM hh"},
      {"%p%m %I", "AMPM''MM hh"},  // (not needed here, but harmless)
      // Refused: no counterpart in the patterns.
      {"%a %d %b %Y", ""},
      {"%d %B %Y", ""},
      {"%A", ""},
      {"%U", ""},
      {"%d.%m.%", ""},
      {"%d.%m.%-", ""},
      {"%Ec", ""},
      {"%d/%m/%Ey", ""},  // the year of the locale's era
      {"%EY", ""},
      {"%OC", ""},
      {"%Op", ""},
      {"%O-d", ""},
      {"%10d", ""},
      {"%d%n%m", ""},
      {"%H:%M %Z", ""},
      {"%C", ""},
      // Refused: a 12-hour hour without its AM/PM marker.
      {"%I:%M:%S", ""},
      {"%l.%M", ""},
      {"%-I", ""},
      // Refused: AM/PM in lower case or changed case, a year without its zero.
      {"%I:%M %P", ""},
      {"%I:%M %#p", ""},
      {"%I:%M %^p", ""},
      {"%^r", ""},
      {"%-y", ""},
      {"%_y", ""},
  };
  return cases;
}

TEST(PatternFromStrftimeTest, TranslatesExactlyOrRefuses) {
  for (const StrftimeCase& c : StrftimeCases()) {
    EXPECT_EQ(PatternFromStrftime(c.strftime_format), c.pattern) << c.strftime_format;
  }
}

std::string WithoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A translated pattern writes what strftime writes for the same time, in the
// morning and in the afternoon, with one-digit and two-digit numbers.
TEST(PatternFromStrftimeTest, TranslatedPatternsFormatLikeStrftime) {
  struct Moment {
    int year, month, day, hour, minute, second;
  };
  const std::vector<Moment> moments = {
      {2004, 1, 4, 13, 5, 9}, {2047, 11, 24, 9, 35, 46}, {1999, 12, 31, 0, 0, 0}};
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  const FormatSettings fs = FormatSettings::Default();  // "AM" and "PM", as the "C" locale's %p
  for (const StrftimeCase& c : StrftimeCases()) {
    if (*c.pattern == '\0') continue;
    for (const Moment& m : moments) {
      std::tm tm{};
      tm.tm_year = m.year - 1900;
      tm.tm_mon = m.month - 1;
      tm.tm_mday = m.day;
      tm.tm_hour = m.hour;
      tm.tm_min = m.minute;
      tm.tm_sec = m.second;
      char expected[128];
      ASSERT_GT(std::strftime(expected, sizeof expected, c.strftime_format, &tm), 0u) << c.strftime_format;
      FormatSettings with_pattern = fs;
      with_pattern.ShortDateFormat = PatternFromStrftime(c.strftime_format);  // DateToStr writes any pattern
      const std::string written =
          DateToStr(EncodeDateTime(m.year, m.month, m.day, m.hour, m.minute, m.second, 0), with_pattern);
      if (c.blank_padded) {
        EXPECT_EQ(WithoutBlanks(written), WithoutBlanks(expected))
            << c.strftime_format << " at " << m.hour << "h";
      } else {
        EXPECT_EQ(written, expected) << c.strftime_format << " at " << m.hour << "h";
      }
    }
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace tarvo::text
