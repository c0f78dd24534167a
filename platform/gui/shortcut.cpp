/*
 * Turns the text of a key combination into a Shortcut and back. Parse capitalises the text, splits
 * it at each '+', and reads the last part as the key and those before it as modifiers. Text writes
 * the modifiers in a fixed order, so "shift+ctrl+k" comes back as "Ctrl+Shift+K".
 */
#include "platform/gui/shortcut.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace tarvo::gui {

namespace {

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> Parts(const std::string& text) {
  // Starting with one empty part keeps back() valid, even for empty text. "Ctrl+" ends in an empty
  // part, which KeyOf turns into 0 and Parse refuses.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '+') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The key of a part, or 0.
int KeyOf(const std::string& name) {
  if (name.size() == 1 && (std::isupper(static_cast<unsigned char>(name[0])) ||
                           std::isdigit(static_cast<unsigned char>(name[0])))) {
    return name[0];
  }
  if (name == "ESC" || name == "ESCAPE") return Shortcut::kEscape;
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
      number = number * 10 + (name[i] - '0');
    }
    // "F12" gives kF1 + 11; "F0", "F13" and, through the test of name[1], "F05" give 0.
    if (number >= 1 && number <= 12 && name[1] != '0') return Shortcut::kF1 + number - 1;
  }
  return 0;
}

}  // namespace

Shortcut Shortcut::Parse(const std::string& text) {
  const auto refuse = [&text](const char* why) {
    return std::invalid_argument("Shortcut \"" + text + "\": " + why);
  };
  const std::vector<std::string> parts = Parts(Upper(text));
  Shortcut shortcut;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    bool* modifier = parts[i] == "CTRL"    ? &shortcut.ctrl
                     : parts[i] == "SHIFT" ? &shortcut.shift
                     : parts[i] == "ALT"   ? &shortcut.alt
                                           : nullptr;
    if (modifier == nullptr) throw refuse("not a modifier (Ctrl, Shift, Alt)");
    if (*modifier) throw refuse("a modifier twice");
    *modifier = true;
  }
  shortcut.key = KeyOf(parts.back());
  if (shortcut.key == 0) throw refuse("not a key (a letter, a digit, F1 to F12, Esc)");
  // Letters and digits are character codes below kF1 (0x100); function keys and Esc lie at or
  // above it and may stand alone.
  const bool typed = shortcut.key < kF1;
  if (typed && !shortcut.ctrl && !shortcut.alt) throw refuse("a letter or digit needs Ctrl or Alt");
  return shortcut;
}

std::string Shortcut::Text() const {
  std::string text;
  if (ctrl) text += "Ctrl+";
  if (shift) text += "Shift+";
  if (alt) text += "Alt+";
  if (key == kEscape) {
    text += "Esc";
  } else if (key >= kF1 && key <= kF12) {
    text += "F" + std::to_string(key - kF1 + 1);
  } else {
    text += static_cast<char>(key);
  }
  return text;
}

}  // namespace tarvo::gui
