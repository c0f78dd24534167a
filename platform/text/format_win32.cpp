// The format settings of the user's locale on Windows: the regional settings
// as GetLocaleInfoEx gives them (with the user's own changes), turned into the
// ANSI code page of the program's single-byte text.
#include <windows.h>

#include <optional>
#include <atomic>
#include <string>

#include "platform/text/format.h"

namespace tarvo::text {

namespace {

// A text of the user's locale; empty when the system has none.
std::wstring WideLocaleText(LCTYPE type) {
  wchar_t text[128] = {};
  const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 128);
  return length > 1 ? std::wstring(text, static_cast<std::size_t>(length - 1)) : std::wstring();
}

// The text in the ANSI code page; nullopt when a character of it has no place there.
std::optional<std::string> Ansi(const std::wstring& text) {
  if (text.empty()) return std::string();
  char narrow[512] = {};
  BOOL lost = FALSE;
  const int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                          static_cast<int>(text.size()), narrow, 512, nullptr, &lost);
  if (bytes <= 0 || lost != FALSE) return std::nullopt;
  return std::string(narrow, static_cast<std::size_t>(bytes));
}

std::optional<std::string> LocaleText(LCTYPE type) { return Ansi(WideLocaleText(type)); }

}  // namespace

FormatSettings FormatSettings::FromProcessLocale() {
  FormatSettings fs = Default();

  const std::optional<std::string> decimal = LocaleText(LOCALE_SDECIMAL);
  if (decimal && decimal->size() == 1) fs.DecimalSeparator = decimal->front();
  const std::wstring thousands = WideLocaleText(LOCALE_STHOUSAND);
  const std::optional<std::string> thousands_ansi = Ansi(thousands);
  if (thousands.empty()) {
    fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
  } else if (thousands_ansi && thousands_ansi->size() == 1) {
    fs.ThousandSeparator = thousands_ansi->front();
  } else {
    fs.ThousandSeparator = ' ';  // several bytes, or a character outside the code page
  }
  if (fs.ThousandSeparator == fs.DecimalSeparator) {
    fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
  }

  if (const auto date = LocaleText(LOCALE_SSHORTDATE)) {
    if (std::string pattern = PatternFromWindows(*date); !pattern.empty()) fs.ShortDateFormat = pattern;
  }
  if (const auto time = LocaleText(LOCALE_STIMEFORMAT)) {
    if (std::string pattern = PatternFromWindows(*time); !pattern.empty()) fs.LongTimeFormat = pattern;
  }
  const std::optional<std::string> am = LocaleText(LOCALE_S1159);
  const std::optional<std::string> pm = LocaleText(LOCALE_S2359);
  if (am && pm && !am->empty() && !pm->empty()) {
    fs.TimeAMString = *am;
    fs.TimePMString = *pm;
  }
  return fs;
}

namespace {
std::atomic<bool> ascii_plus_minus{false};
}  // namespace

std::string PlusMinusSign() {
  static const std::string sign = Ansi(L"\u00B1").value_or("+/-");
  return ascii_plus_minus ? std::string("+/-") : sign;
}

void UseAsciiPlusMinus() { ascii_plus_minus = true; }

}  // namespace tarvo::text
