// Settings and helpers shared by the text service tests.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "platform/text/exception.h"
#include "platform/text/format.h"
#include "tests/fakes/locale_settings.h"

namespace tarvo::text::testing {

using tarvo::testing::EnglishSettings;
using tarvo::testing::GermanSettings;

// What the program runs with under the "C" locale.
inline FormatSettings CLocaleSettings() {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  FormatSettings fs = FormatSettings::FromProcessLocale();
  std::setlocale(LC_ALL, saved.c_str());
  return fs;
}

// Every field that the locale sets is the same in both.
inline void ExpectSameSettings(const FormatSettings& actual, const FormatSettings& expected) {
  EXPECT_EQ(actual.ThousandSeparator, expected.ThousandSeparator);
  EXPECT_EQ(actual.DecimalSeparator, expected.DecimalSeparator);
  EXPECT_EQ(actual.ShortDateFormat, expected.ShortDateFormat);
  EXPECT_EQ(actual.LongTimeFormat, expected.LongTimeFormat);
  EXPECT_EQ(actual.TimeAMString, expected.TimeAMString);
  EXPECT_EQ(actual.TimePMString, expected.TimePMString);
}

// The message of the exception of type E that `action` raises, or a text that
// cannot match any expected message when it raises none.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.Message;
  }
  return "<no exception>";
}

}  // namespace tarvo::text::testing
