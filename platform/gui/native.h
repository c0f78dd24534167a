// The window system's side of the controls, for the backends only (the window
// code in ui/ never includes this). Each control of controls.h holds one
// NativeControl, made by the backend of the system it runs on (*_qt.cpp over
// Qt Widgets, *_win32.cpp over the native Windows controls), and keeps every
// rule that does not depend on the window system itself: the backends only
// show what the control says and report what the user did through
// NativeEvents.
//
// A native object may outlive its window system object (a child goes with its
// parent's); then Exists() is false and every call does nothing.
//
// The kinds' interfaces share NativeControl as a virtual base, so that a
// backend's common base implements it once for all of its kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/color.h"
#include "platform/gui/shortcut.h"

namespace tarvo::gui {

class Application;
class Button;
class CheckBox;
class ComboBox;
class Container;
class Control;
class Edit;
class Form;
class Label;
class Memo;
class Panel;
class ProgressBar;
class Bevel;
class StatusBar;
class Table;
class Timer;
class TrackBar;

struct Size {
  int width = 0;
  int height = 0;
};

// What every kind of native control does. Each kind adds its own interface
// below, with what that kind uses and nothing else; every function is pure, so
// that a backend that leaves one out does not build. A backend's common base
// (QtControl, Win32Control) implements these once for its kinds.
class NativeControl {
 public:
  NativeControl() = default;
  virtual ~NativeControl() = default;
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;

  virtual bool Exists() const = 0;
  // The control is going: nothing is reported to it from here on.
  virtual void Release() = 0;
  // In the parent's client area; a window takes width and height as the size
  // of its client area and keeps its place on the screen.
  virtual void SetGeometry(int left, int top, int width, int height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // What assistive technology announces; the text shown stays as it is.
  virtual void SetAccessibleName(const std::string& name) = 0;
  virtual void SetAccessibleDescription(const std::string& description) = 0;
  // The hint shown while the mouse rests on the control (a tool tip); empty
  // shows none.
  virtual void SetHint(const std::string& hint) = 0;
};

// The top-level window of a form.
class NativeWindow : public virtual NativeControl {
 public:
  // The window's title.
  virtual void SetText(const std::string& text) = 0;
  virtual void SetColor(Color background) = 0;
  // A window's font is its children's too, unless they have one of their own.
  virtual void SetFont(const Font& font) = 0;
  virtual void SetIcon(int width, int height, const std::uint32_t* argb) = 0;
  // Moves a window of this outer size to the middle of its screen's work area.
  virtual void CenterOnScreen(int width, int height) = 0;
  // Shows, raises and activates the window.
  virtual void Show() = 0;
  // Closes the window as the user would; it reports Closed.
  virtual void Close() = 0;
  // While the window is active, the key combination is reported as
  // ShortcutPressed with `id`, whichever of its controls has the focus; the
  // same id again gives it a new combination.
  virtual void SetShortcut(int id, const Shortcut& shortcut) = 0;
};

class NativeLabel : public virtual NativeControl {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual void SetColor(Color background) = 0;
  virtual void SetFont(const Font& font) = 0;
  virtual void SetWordWrap(bool wrap) = 0;
  // The size the caption needs on one line in the label's font (nothing when
  // it cannot be measured).
  virtual std::optional<Size> TextSize() const = 0;
  // The control that the label names to assistive technology, or null.
  virtual void SetFocusControl(const Control* control) = 0;
};

// A panel or a bevel: nothing beyond what every control does.
class NativePanel : public virtual NativeControl {};
class NativeBevel : public virtual NativeControl {};

class NativeCheckBox : public virtual NativeControl {
 public:
  virtual void SetText(const std::string& text) = 0;
  // From code: not reported back as the user's toggle.
  virtual void SetChecked(bool checked) = 0;
};

class NativeButton : public virtual NativeControl {
 public:
  // '&' marks the access key ("&&" is a plain '&').
  virtual void SetText(const std::string& text) = 0;
  virtual void SetDefault(bool is_default) = 0;
};

class NativeComboBox : public virtual NativeControl {
 public:
  // From code: not reported back as the user's typing.
  virtual void SetText(const std::string& text) = 0;
  // The list, with the text kept as it is.
  virtual void SetItems(const std::vector<std::string>& items, const std::string& text) = 0;
  // What the user does, driven through the native control so that it reports
  // back as the user's own action would (TextEdited, Picked).
  virtual void UserType(const std::string& text) = 0;
  virtual void UserPick(int index) = 0;
  virtual void SetItemHeight(int height) = 0;
};

class NativeEdit : public virtual NativeControl {
 public:
  virtual void SetText(const std::string& text) = 0;
};

// A read-only text of several lines that wraps at word ends, scrolls, and
// takes the focus by Tab (and gives it on by Tab).
class NativeMemo : public virtual NativeControl {
 public:
  // Lines end with '\n'.
  virtual void SetText(const std::string& text) = 0;
};

class NativeTrackBar : public virtual NativeControl {
 public:
  // From code: not reported back as the user's move.
  virtual void SetRange(int min, int max) = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetTickFrequency(int frequency) = 0;
  virtual void SetThumbLength(int length) = 0;
};

class NativeProgressBar : public virtual NativeControl {
 public:
  virtual void SetRange(int min, int max) = 0;
  virtual void SetPosition(int position) = 0;
};

class NativeStatusBar : public virtual NativeControl {
 public:
  // The panels' widths (the last reaches the right edge) and texts.
  virtual void SetPanels(const std::vector<int>& widths, const std::vector<std::string>& texts) = 0;
  virtual void SetPanelText(int index, const std::string& text) = 0;
};

// A read-only table: titled columns, rows of cell texts, one selected row (or
// none) that the user moves with the mouse and the arrow keys.
class NativeTable : public virtual NativeControl {
 public:
  // The columns' titles and widths in pixels; the rows go.
  virtual void SetColumns(const std::vector<std::string>& titles, const std::vector<int>& widths) = 0;
  // Every row, each with a text per column; the selection goes with the old ones.
  virtual void SetRows(const std::vector<std::vector<std::string>>& rows) = 0;
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  // The selected row, or -1 for none; from code: not reported back as the
  // user's choice.
  virtual void SetSelectedRow(int row) = 0;
};

// The backend's makers, one per kind; `owner` is the control being made (not
// yet complete: the maker only keeps the reference), `parent` its container.
std::unique_ptr<NativeWindow> MakeNativeWindow(Form& owner);
std::unique_ptr<NativeLabel> MakeNativeLabel(Container& parent, Label& owner);
std::unique_ptr<NativePanel> MakeNativePanel(Container& parent, Panel& owner);
std::unique_ptr<NativeBevel> MakeNativeBevel(Container& parent, Bevel& owner);
std::unique_ptr<NativeCheckBox> MakeNativeCheckBox(Container& parent, CheckBox& owner);
std::unique_ptr<NativeButton> MakeNativeButton(Container& parent, Button& owner);
std::unique_ptr<NativeComboBox> MakeNativeComboBox(Container& parent, ComboBox& owner);
std::unique_ptr<NativeEdit> MakeNativeEdit(Container& parent, Edit& owner);
std::unique_ptr<NativeMemo> MakeNativeMemo(Container& parent, Memo& owner);
std::unique_ptr<NativeTrackBar> MakeNativeTrackBar(Container& parent, TrackBar& owner);
std::unique_ptr<NativeStatusBar> MakeNativeStatusBar(Container& parent, StatusBar& owner);
std::unique_ptr<NativeProgressBar> MakeNativeProgressBar(Container& parent, ProgressBar& owner);
std::unique_ptr<NativeTable> MakeNativeTable(Container& parent, Table& owner);

// A repeating toolkit timer.
class NativeTimer {
 public:
  NativeTimer() = default;
  virtual ~NativeTimer() = default;
  NativeTimer(const NativeTimer&) = delete;
  NativeTimer& operator=(const NativeTimer&) = delete;

  // Expires every `milliseconds` (1 to kLongestTimerPiece) from now on, until
  // Stop or the next Start. Without a running toolkit it may stay stopped.
  virtual void Start(std::uint32_t milliseconds) = 0;
  virtual void Stop() = 0;
  // Milliseconds to the next expiry, or -1 when stopped.
  virtual std::int64_t Remaining() const = 0;
};
std::unique_ptr<NativeTimer> MakeNativeTimer(Timer& owner);

// The longest period a toolkit timer is asked for (about 11.5 days); longer
// intervals are counted in pieces.
inline constexpr std::uint32_t kLongestTimerPiece = 1'000'000'000;

// The toolkit's application: its message loop.
class NativeApplication {
 public:
  NativeApplication() = default;
  virtual ~NativeApplication() = default;
  NativeApplication(const NativeApplication&) = delete;
  NativeApplication& operator=(const NativeApplication&) = delete;

  // Runs the message loop until Quit (also one asked for while it ran a
  // handler).
  virtual void Run() = 0;
  virtual void Quit() = 0;
  // Handles every pending message, then returns.
  virtual void ProcessMessages() = 0;
  // The desktop entry's id, where the system matches windows to one.
  virtual void SetDesktopFileName(const std::string& id) = 0;
};
// `program_name` is argv[0], the only argument the toolkit is given;
// `headless` runs it without showing anything; `platform` names the toolkit's
// platform to start on (FindDisplay's choice), if any.
std::unique_ptr<NativeApplication> MakeNativeApplication(const std::string& program_name, bool headless,
                                                         const std::string& platform);

// The dialogs are plain functions of the backend (one left out does not link).
// The modal message box, with `title`, over the main form when it is shown.
// Runs a message loop of its own until the user closes it.
void NativeShowMessage(const std::string& title, const std::string& text);
// The save dialog: the filter as the class library writes it ("Text
// files|*.txt|..." or a bare pattern), `file_name` the default and, on true,
// the name chosen. An existing file is not questioned. Modal, and over
// `owner` while it is on screen (none, or one not shown: the main form when
// it is shown).
bool NativeSaveDialog(const std::string& filter, std::string& file_name, const Form* owner);

// What the window system reports, passed on to the controls' own rules.
class NativeEvents {
 public:
  static void Toggled(CheckBox& box, bool checked);
  static void Clicked(Button& button);
  // The combo box's text changed: by the user (TextEdited, raising OnChange),
  // or by anything else that changes what it shows (TextShown).
  static void TextEdited(ComboBox& combo, const std::string& text);
  static void TextShown(ComboBox& combo, const std::string& text);
  static void Picked(ComboBox& combo, const std::string& item);
  static void TextChanged(Edit& edit, const std::string& text);
  static void Moved(TrackBar& bar, int position);
  // The user (or the system) changed the window's client area.
  static void Resized(Form& form, int client_width, int client_height);
  static void Closed(Form& form);
  // Enter in the window: `focused` is the control that has the focus, or null.
  // True when a button took it.
  static bool EnterPressed(Form& form, const Control* focused);
  // The key combination the form gave `id` (SetShortcut) was pressed.
  static void ShortcutPressed(Form& form, int id);
  // The user selected a row of the table (-1: none).
  static void RowSelected(Table& table, int row);
  static void Expired(Timer& timer);
};

}  // namespace tarvo::gui
