// Windows date and time formats in the program's pattern language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/format.h"

namespace tarvo::text {
namespace {

TEST(PatternFromWindowsTest, TranslatesTheFormatsThatLocalesUse) {
  struct Case {
    const char* windows_format;
    const char* pattern;
  };
  const std::vector<Case> cases = {
      {"M/d/yyyy", "M/d/yyyy"},                // en-US short date
      {"h:mm:ss tt", "h:nn:ss AMPM"},          // en-US long time
      {"dd.MM.yyyy", "dd.MM.yyyy"},            // de-DE
      {"HH:mm:ss", "HH:nn:ss"},                //
      {"dd/MM/yyyy", "dd/MM/yyyy"},            // en-GB, fr-FR
      {"yyyy-MM-dd", "yyyy-MM-dd"},            // sv-SE
      {"d.M.yy", "d.M.yy"},                    //
      {"yyyyy/M/d", "yyyy/M/d"},               // five y are four
      {"tt hh:mm:ss", "AMPM hh:nn:ss"},        // ko-KR
      {"H:mm:ss", "H:nn:ss"},                  // ja-JP
      {"HH 'h' mm", "HH 'h' nn"},              // quoted text stays literal
      {"HH' h 'mm' min'", "HH 'h' nn 'min'"},  //
      {"H.mm.ss", "H.nn.ss"},                  //
      {"HH:mm:ss 'Uhr'", "HH:nn:ss 'Uhr'"},    //
      {"d 'de' M", "d 'de' M"},                //
      {"'It''s' H", "'It'\"'s\" H"},           // '' is a quote
      {"H \"x\"", "H '\"x\"'"},                // double quotes go in single ones
      {"dd/MM/yyyy z", "dd/MM/yyyy 'z'"},      // unquoted letters stay literal
      {"d.M.yyyy '\xE3.'", "d.M.yyyy \xE3."},  // bytes of other scripts pass through
      {"'open", "'open'"},                     // an open quote runs to the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatternFromWindows(c.windows_format), c.pattern) << c.windows_format;
  }
}

TEST(PatternFromWindowsTest, GivesNothingForElementsWithoutAnExactCounterpart) {
  for (const char* windows_format :
       {"dddd, MMMM d, yyyy", "ddd d", "d MMM yyyy", "M/d/y", "M/d/yyy", "gg yyyy", "h:mm:ss t", "h:mm:ss",
        "hh:mm", "HHH:mm", "mmm", "sss", "tttt h"}) {
    EXPECT_EQ(PatternFromWindows(windows_format), "") << windows_format;
  }
}

// Each translation writes what the Windows format means.
TEST(PatternFromWindowsTest, TranslatedPatternsWriteTheDateAndTime) {
  FormatSettings fs = FormatSettings::Default();
  fs.TimeAMString = "vorm.";
  fs.TimePMString = "nachm.";
  const double afternoon = EncodeDateTime(2004, 1, 4, 13, 5, 9, 0);
  const double morning = EncodeDateTime(1999, 12, 31, 0, 7, 3, 0);
  struct Case {
    const char* windows_format;
    double date_time;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"M/d/yyyy", afternoon, "1/4/2004"},
      {"dd.MM.yy", afternoon, "04.01.04"},
      {"h:mm:ss tt", afternoon, "1:05:09 nachm."},
      {"hh:mm:ss tt", morning, "12:07:03 vorm."},
      {"H:m:s", morning, "0:7:3"},
      {"HH 'h' mm 'min' ss 's'", afternoon, "13 h 05 min 09 s"},
      {"'It''s' H", afternoon, "It's 13"},
  };
  for (const Case& c : cases) {
    fs.LongTimeFormat = PatternFromWindows(c.windows_format);
    EXPECT_EQ(TimeToStr(c.date_time, fs), c.text) << c.windows_format;
  }
}

}  // namespace
}  // namespace tarvo::text
