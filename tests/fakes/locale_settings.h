// Format settings of two kinds of user, built explicitly so that tests never
// depend on the locales a machine has installed.
#pragma once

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

}  // namespace tarvo::testing
