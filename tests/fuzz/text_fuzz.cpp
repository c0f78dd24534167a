// Fuzz target: the text parsers. Each input is given to every one of them:
//   - StrToFloat, under English and German settings;
//   - Format, as the format, with an integer, a real and a text to use;
//   - DateToStr and TimeToStr, as the pattern;
//   - PatternFromStrftime, as a C-library format: a format that it translates
//     must write what strftime writes (in the "C" locale, up to the blanks
//     that strftime pads some numbers with), at two moments of the day;
//   - SplitCommandLine, as a command line.
// The only failure any of them may report is EConvertError, where documented;
// anything else (another exception, a crash, undefined behaviour, a
// translation that changes the meaning) stops the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/process_linux.h"
#include "platform/text/exception.h"
#include "platform/text/format.h"

namespace {

using tarvo::text::FormatSettings;

FormatSettings English() { return FormatSettings::Default(); }

FormatSettings German() {
  FormatSettings fs = FormatSettings::Default();
  fs.ThousandSeparator = '.';
  fs.DecimalSeparator = ',';
  fs.ShortDateFormat = "dd.MM.yyyy";
  fs.LongTimeFormat = "HH:nn:ss";
  return fs;
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

[[noreturn]] void Fail(const char* what, std::string_view input, std::string_view got,
                       std::string_view expected) {
  std::fprintf(stderr, "text fuzz: %s\ninput: [%.*s]\ngot: [%.*s]\nexpected: [%.*s]\n", what,
               static_cast<int>(input.size()), input.data(), static_cast<int>(got.size()), got.data(),
               static_cast<int>(expected.size()), expected.data());
  std::abort();
}

void CheckStrftimeTranslation(std::string_view input) {
  const std::string format(input.substr(0, input.find('\0')));  // strftime stops at a NUL
  const std::string pattern = tarvo::text::PatternFromStrftime(format);
  if (pattern.empty()) return;  // refused: the caller keeps its fixed pattern
  struct Moment {
    int year, month, day, hour, minute, second;
  };
  for (const Moment& m : {Moment{2004, 1, 4, 13, 5, 9}, Moment{2047, 11, 24, 9, 35, 46}}) {
    std::tm tm{};
    tm.tm_year = m.year - 1900;
    tm.tm_mon = m.month - 1;
    tm.tm_mday = m.day;
    tm.tm_hour = m.hour;
    tm.tm_min = m.minute;
    tm.tm_sec = m.second;
    static char expected[1 << 16];
    if (std::strftime(expected, sizeof expected, format.c_str(), &tm) == 0) continue;  // too long, or empty
    FormatSettings fs = FormatSettings::Default();  // "AM" and "PM", as the "C" locale's %p
    fs.ShortDateFormat = pattern;
    const std::string written = tarvo::text::DateToStr(
        tarvo::text::EncodeDateTime(m.year, m.month, m.day, m.hour, m.minute, m.second, 0), fs);
    if (WithoutBlanks(written) != WithoutBlanks(expected)) {
      Fail("a translated C-library format writes something else", format, written, expected);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const FormatSettings& fs : {English(), German()}) {
    try {
      tarvo::text::StrToFloat(input, fs);
    } catch (const tarvo::EConvertError&) {
    }
    try {
      tarvo::text::Format(input, {std::int64_t{-1234567}, 1234.5L, std::string("text")}, fs);
    } catch (const tarvo::EConvertError&) {
    }
    FormatSettings patterns = fs;
    patterns.ShortDateFormat = std::string(input);
    patterns.LongTimeFormat = std::string(input);
    for (const double date_time : {0.0, 38000.5123456019, -1.25, 2958465.99999999}) {
      tarvo::text::DateToStr(date_time, patterns);
      tarvo::text::TimeToStr(date_time, patterns);
    }
  }
  CheckStrftimeTranslation(input);
  tarvo::os::SplitCommandLine(input);
  return 0;
}
