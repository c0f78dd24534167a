// Windows date and time formats in the program's pattern language.
#include <string>
#include <string_view>

#include "platform/text/format.h"

namespace tarvo::text {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Collects literal text and writes it so that the pattern copies it as it is:
// letters and quote marks inside quotes of the kind the text does not hold.
class Literal {
 public:
  explicit Literal(std::string& out) : out_(out) {}
  void Add(char c) { text_ += c; }
  void Flush() {
    std::string plain;
    for (const char c : text_) {
      if (IsAsciiLetter(c) || c == '\'' || c == '"') {
        plain += c;
        continue;
      }
      Quote(plain);
      plain.clear();
      out_ += c;
    }
    Quote(plain);
    text_.clear();
  }

 private:
  void Quote(const std::string& text) {
    std::string run;
    char quote = '\0';
    for (const char c : text) {
      // A run in single quotes may not hold one, a run in double quotes not a double one.
      const char needed = c == '\'' ? '"' : c == '"' ? '\'' : quote;
      if (quote != '\0' && needed != quote) {
        out_ += quote + run + quote;
        run.clear();
      }
      quote = needed == '\0' ? '\'' : needed;
      run += c;
    }
    if (!run.empty()) out_ += quote + run + quote;
  }

  std::string& out_;
  std::string text_;
};

}  // namespace

std::string PatternFromWindows(std::string_view windows_format) {
  std::string out;
  Literal literal(out);
  bool twelve_hour = false;
  bool am_pm = false;
  std::size_t i = 0;
  while (i < windows_format.size()) {
    const char c = windows_format[i];
    if (c == '\'') {
      // Quoted text, '' standing for one quote; an open quote runs to the end.
      ++i;
      while (i < windows_format.size()) {
        if (windows_format[i] == '\'') {
          if (i + 1 < windows_format.size() && windows_format[i + 1] == '\'') {
            literal.Add('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal.Add(windows_format[i++]);
      }
      continue;
    }
    std::size_t run = 1;
    while (i + run < windows_format.size() && windows_format[i + run] == c) ++run;
    std::string element;
    switch (c) {
      case 'd':
      case 'M':
      case 'H':
      case 's':
        if (run > 2) return {};  // names of days and months; no longer forms
        element.assign(run, c);
        break;
      case 'h':
        if (run > 2) return {};
        element.assign(run, c);
        twelve_hour = true;
        break;
      case 'm':
        if (run > 2) return {};
        element.assign(run, 'n');
        break;
      case 'y':
        if (run == 2) {
          element = "yy";
        } else if (run == 4 || run == 5) {
          element = "yyyy";
        } else {
          return {};  // the last digit alone, or no such form
        }
        break;
      case 't':
        if (run != 2) return {};  // the one-letter mark has no counterpart
        element = "AMPM";
        am_pm = true;
        break;
      case 'g':
        return {};  // eras
      default:
        for (std::size_t k = 0; k < run; ++k) literal.Add(c);
        i += run;
        continue;
    }
    literal.Flush();
    out += element;
    i += run;
  }
  literal.Flush();
  // Without the mark the pattern's h is the 24-hour hour; Windows' is not.
  if (twelve_hour && !am_pm) return {};
  return out;
}

}  // namespace tarvo::text
