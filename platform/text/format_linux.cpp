// The format settings of the process locale on Linux: localeconv for the
// separators, nl_langinfo for the date and time formats.
#include <langinfo.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/format.h"

namespace tarvo::text {

namespace {

bool IsCLocaleName(const char* name) {
  if (name == nullptr) return true;
  const std::string_view n = name;
  return n == "C" || n == "POSIX" || n.substr(0, 2) == "C.";
}

}  // namespace

FormatSettings FormatSettings::FromProcessLocale() {
  FormatSettings fs = Default();

  // Numbers. Only single-byte separators fit the program's single-byte text:
  // a multi-byte thousands separator (a no-break space in UTF-8, for one) is
  // written as a plain blank. An empty thousands separator (the "C" locale and
  // a few others) takes the class library's default, or '.' when the decimal
  // separator is already ','.
  if (const std::lconv* conv = std::localeconv(); conv != nullptr) {
    const char* point = conv->decimal_point;
    if (point != nullptr && std::strlen(point) == 1) fs.DecimalSeparator = point[0];
    const char* sep = conv->thousands_sep;
    const std::size_t sep_length = sep == nullptr ? 0 : std::strlen(sep);
    if (sep_length == 1) {
      fs.ThousandSeparator = sep[0];
    } else if (sep_length > 1) {
      fs.ThousandSeparator = ' ';
    } else {
      fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
    }
    if (fs.ThousandSeparator == fs.DecimalSeparator) {
      fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
    }
  }

  // Dates and times: the "C" locale keeps the class library's patterns; any
  // other locale's strftime formats are translated, and a format that does
  // not translate keeps the default pattern.
  if (!IsCLocaleName(std::setlocale(LC_TIME, nullptr))) {
    const std::string date = PatternFromStrftime(nl_langinfo(D_FMT));
    if (!date.empty()) fs.ShortDateFormat = date;
    std::string time_format = nl_langinfo(T_FMT);
    if (time_format.empty()) time_format = nl_langinfo(T_FMT_AMPM);
    const std::string time = PatternFromStrftime(time_format);
    if (!time.empty()) fs.LongTimeFormat = time;
    const std::string am = nl_langinfo(AM_STR);
    const std::string pm = nl_langinfo(PM_STR);
    if (!am.empty() && !pm.empty()) {
      fs.TimeAMString = am;
      fs.TimePMString = pm;
    }
  }
  return fs;
}

namespace {
std::atomic<bool> ascii_plus_minus{false};
}  // namespace

std::string PlusMinusSign() { return ascii_plus_minus ? std::string("+/-") : std::string("\u00B1"); }

void UseAsciiPlusMinus() { ascii_plus_minus = true; }

}  // namespace tarvo::text
