// Settings and helpers shared by the text service tests.
#pragma once

#include <clocale>
#include <functional>
#include <string>

#include "platform/text/exception.h"
#include "platform/text/format.h"

namespace tarvo::text::testing {

// Comma thousands, point decimals, as an English-speaking user has them.
inline FormatSettings EnglishSettings() {
  FormatSettings fs;
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  fs.ShortDateFormat = "dd/MM/yyyy";
  fs.LongTimeFormat = "HH:nn:ss";
  return fs;
}

// Point thousands, comma decimals, as a German-speaking user has them.
inline FormatSettings GermanSettings() {
  FormatSettings fs;
  fs.ThousandSeparator = '.';
  fs.DecimalSeparator = ',';
  fs.ShortDateFormat = "dd.MM.yyyy";
  fs.LongTimeFormat = "HH:nn:ss";
  return fs;
}

// What the program runs with under the "C" locale.
inline FormatSettings CLocaleSettings() {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  FormatSettings fs = FormatSettings::FromProcessLocale();
  std::setlocale(LC_ALL, saved.c_str());
  return fs;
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
