// Format settings of two kinds of user, built explicitly so that tests never
// depend on the locales a machine has installed.
#pragma once

#include <string>

#include "platform/text/format.h"

namespace tarvo::testing {

// Comma thousands, point decimals, day/month/year dates, 24-hour times.
inline text::FormatSettings EnglishSettings() {
  text::FormatSettings fs;
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  fs.ShortDateFormat = "dd/MM/yyyy";
  fs.LongTimeFormat = "HH:nn:ss";
  return fs;
}

// Point thousands, comma decimals, day.month.year dates, 24-hour times.
inline text::FormatSettings GermanSettings() {
  text::FormatSettings fs;
  fs.ThousandSeparator = '.';
  fs.DecimalSeparator = ',';
  fs.ShortDateFormat = "dd.MM.yyyy";
  fs.LongTimeFormat = "HH:nn:ss";
  return fs;
}

// An expected text written in UTF-8 as this system writes it: the
// plus-minus sign in the system's narrow text (text::PlusMinusSign).
inline std::string Narrow(std::string text) {
  const std::string sign = "\u00B1";
  for (std::size_t at = text.find(sign); at != std::string::npos; at = text.find(sign, at)) {
    text.replace(at, sign.size(), text::PlusMinusSign());
    at += text::PlusMinusSign().size();
  }
  return text;
}

}  // namespace tarvo::testing
