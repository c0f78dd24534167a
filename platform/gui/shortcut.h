// A key combination that runs a form's handler while the form is active
// (Form::AddShortcut): Ctrl, Shift and Alt with one key, a letter, a digit, F1
// to F12 or Esc.
#pragma once

#include <string>

namespace tarvo::gui {

struct Shortcut {
  // Letters are 'A' to 'Z', digits '0' to '9'; the other keys are these.
  static constexpr int kF1 = 0x100;  // F1 to F12 follow each other
  static constexpr int kF12 = kF1 + 11;
  static constexpr int kEscape = 0x120;

  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  int key = 0;

  // "Ctrl+K", "ctrl+shift+f5", "Alt+1", "Esc": the modifiers in any order and
  // case, each once, joined by '+', the key last. A letter or a digit needs
  // Ctrl or Alt (alone, or with Shift only, it is typing). Anything else
  // throws std::invalid_argument.
  static Shortcut Parse(const std::string& text);
  // As menus write it: "Ctrl+Shift+K", "F5", "Esc".
  std::string Text() const;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

}  // namespace tarvo::gui
