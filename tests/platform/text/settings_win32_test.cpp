// Settings from the user's regional settings on Windows. The tests change the
// settings as the control panel does (SetLocaleInfoW) and put them back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text/format.h"
#include "text_test_support.h"

// After our headers: the Windows headers define names as macros.
#include <windows.h>

namespace tarvo::text {
namespace {

// The user's settings of the given kinds, put back at the end of the scope.
class ScopedUserSettings {
 public:
  // Construct this before the first Set of a test: it records the values that are current at that
  // moment.
  ScopedUserSettings() {
    // These are the kinds that the tests change. A test that sets another kind has to add it here,
    // or the change outlives the test in the user's settings.
    for (const LCTYPE type : {LOCALE_STHOUSAND, LOCALE_SDECIMAL, LOCALE_SSHORTDATE, LOCALE_STIMEFORMAT,
                              LOCALE_S1159, LOCALE_S2359}) {
      wchar_t text[128] = {};
      ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 128);
      saved_.emplace_back(type, text);
    }
  }
  // Also runs when an ASSERT ends the test early, since that is an ordinary return from the test
  // body.
  ~ScopedUserSettings() {
    for (const auto& [type, text] : saved_) ::SetLocaleInfoW(LOCALE_USER_DEFAULT, type, text.c_str());
  }
  ScopedUserSettings(const ScopedUserSettings&) = delete;
  ScopedUserSettings& operator=(const ScopedUserSettings&) = delete;

  // Returns void because ASSERT macros need that. A refused setting ends only this function; the
  // calling test is marked as failed but goes on.
  static void Set(LCTYPE type, const std::wstring& text) {
    ASSERT_NE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, type, text.c_str()), FALSE)
        << "setting " << type << " refused, error " << ::GetLastError();
  }

 private:
  std::vector<std::pair<LCTYPE, std::wstring>> saved_;
};

TEST(UserSettingsTest, SeparatorsPatternsAndMarksComeFromTheUsersSettings) {
  ScopedUserSettings settings;
  ScopedUserSettings::Set(LOCALE_STHOUSAND, L".");
  ScopedUserSettings::Set(LOCALE_SDECIMAL, L",");
  ScopedUserSettings::Set(LOCALE_SSHORTDATE, L"dd.MM.yyyy");
  // Windows writes minutes as "mm" and the day half as "tt"; the expected pattern below has "nn"
  // and "AMPM" instead.
  ScopedUserSettings::Set(LOCALE_STIMEFORMAT, L"h:mm:ss tt");
  ScopedUserSettings::Set(LOCALE_S1159, L"vorm.");
  ScopedUserSettings::Set(LOCALE_S2359, L"nachm.");
  const FormatSettings fs = FormatSettings::FromProcessLocale();
  EXPECT_EQ(fs.ThousandSeparator, '.');
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "h:nn:ss AMPM");
  EXPECT_EQ(fs.TimeAMString, "vorm.");
  EXPECT_EQ(fs.TimePMString, "nachm.");
  EXPECT_EQ(FormatNumber(1234567.0L, fs), "1.234.567");
  // 13:05:09 tests the whole chain: the hour becomes an unpadded 1, minute and second keep their
  // zeros, and the afternoon mark is the user's own.
  EXPECT_EQ(TimeToStr(EncodeDateTime(2024, 3, 9, 13, 5, 9, 0), fs), "1:05:09 nachm.");
}

// ThousandSeparator is a single char, while Windows allows longer text and any Unicode character.
// Whatever does not fit becomes a blank, and a separator equal to the decimal one is swapped for
// the other of point and comma, so that the two stay distinct.
TEST(UserSettingsTest, ThousandsSeparatorsThatDoNotFitOneByte) {
  struct Case {
    const wchar_t* thousands;
    const wchar_t* decimal;
    char expected;
  };
  const std::vector<Case> cases = {
      {L"\u00a0", L",", '\xA0'},  // a no-break space is one byte of the ANSI code page
      {L"\u202f", L",", ' '},     // a narrow one is not: a blank
      {L"''", L".", ' '},         // two characters: a blank
      {L",", L",", '.'},          // the same as the decimal separator
      {L".", L".", ','},
  };
  // Checked before anything is changed. The first two rows depend on it: code page 1252 has the
  // no-break space at A0 but no byte for the narrow one.
  ASSERT_EQ(::GetACP(), 1252u) << "the cases assume the Western European code page";
  ScopedUserSettings settings;
  for (const Case& c : cases) {
    // Traced as a number because the blanks would be invisible in the output.
    SCOPED_TRACE(static_cast<int>(c.expected));
    // Both separators are set in each round, as the result depends on the pair: "," gives '.' only
    // beside a decimal ",".
    ScopedUserSettings::Set(LOCALE_STHOUSAND, c.thousands);
    ScopedUserSettings::Set(LOCALE_SDECIMAL, c.decimal);
    const FormatSettings fs = FormatSettings::FromProcessLocale();
    EXPECT_EQ(fs.ThousandSeparator, c.expected);
    EXPECT_EQ(fs.DecimalSeparator, static_cast<char>(c.decimal[0]));
  }
}

TEST(UserSettingsTest, FormatsWithoutATranslationKeepTheDefaultPatterns) {
  ScopedUserSettings settings;
  // Names of days and months have no counterpart in the patterns.
  ScopedUserSettings::Set(LOCALE_SSHORTDATE, L"ddd d MMM yyyy");
  // A 12-hour hour without "tt" would write 1:05 and 13:05 alike, so this is refused too and the
  // default pattern stays.
  ScopedUserSettings::Set(LOCALE_STIMEFORMAT, L"h:mm:ss");
  const FormatSettings fs = FormatSettings::FromProcessLocale();
  EXPECT_EQ(fs.ShortDateFormat, FormatSettings::Default().ShortDateFormat);
  EXPECT_EQ(fs.LongTimeFormat, FormatSettings::Default().LongTimeFormat);
}

// A translated format writes what the system writes for the same moment.
TEST(UserSettingsTest, TranslatedFormatsWriteWhatTheSystemWrites) {
  // Nothing is set here, so no ScopedUserSettings is needed. Taking the user's own settings gives
  // our side the same AM and PM marks that the system writes.
  const FormatSettings fs = FormatSettings::FromProcessLocale();
  // The first moment has one-digit numbers and an afternoon hour, which separates h from H and d
  // from dd. The second has a two-digit date and hour 0, which a 12-hour clock writes as 12.
  SYSTEMTIME moments[2] = {};
  moments[0].wYear = 2004;
  moments[0].wMonth = 1;
  moments[0].wDay = 4;
  moments[0].wHour = 13;
  moments[0].wMinute = 5;
  moments[0].wSecond = 9;
  moments[1].wYear = 1999;
  moments[1].wMonth = 12;
  moments[1].wDay = 31;
  moments[1].wHour = 0;
  moments[1].wMinute = 7;
  moments[1].wSecond = 3;
  for (const SYSTEMTIME& t : moments) {
    const double date_time = EncodeDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, 0);
    // The quoted parts must come out as literal text, and a doubled quote inside them as one:
    // 'It''s' d gives "It's 4" for the first moment.
    for (const char* format : {"M/d/yyyy", "dd.MM.yy", "yyyy-MM-dd", "d 'de' M", "'It''s' d"}) {
      char expected[128] = {};
      ASSERT_GT(::GetDateFormatA(LOCALE_USER_DEFAULT, 0, &t, format, expected, 128), 0) << format;
      FormatSettings with = fs;
      with.ShortDateFormat = PatternFromWindows(format);
      EXPECT_EQ(DateToStr(date_time, with), expected) << format;
    }
    for (const char* format : {"h:mm:ss tt", "hh:mm:ss tt", "H:m:s", "HH 'h' mm 'min'", "tt h.mm"}) {
      char expected[128] = {};
      ASSERT_GT(::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, format, expected, 128), 0) << format;
      FormatSettings with = fs;
      // Times go through LongTimeFormat and TimeToStr, the dates above through ShortDateFormat and
      // DateToStr.
      with.LongTimeFormat = PatternFromWindows(format);
      EXPECT_EQ(TimeToStr(date_time, with), expected) << format;
    }
  }
}

}  // namespace
}  // namespace tarvo::text
