// Thin controls with just the properties and events the window uses, and the
// class-library behaviours that the window systems do not have. Each control
// stands on a native one that its backend makes (native.h): a Qt widget
// (*_qt.cpp) or, on Windows, a native control (*_win32.cpp); the rules below
// are the same on both (and tested once, on the tests' recording backend):
//  - geometry is the control's own (left, top, width, height); a container lays
//    out its aligned children the class-library way (top-aligned ones stack
//    from the top in order, bottom-aligned ones from the bottom by their design
//    position, a client-aligned one takes what is left, possibly 0);
//  - `Visible()` is the control's own flag, not whether it is on screen;
//  - a check box raises OnClick whenever its state changes, from code too, and
//    only then;
//  - a timer's interval is unsigned milliseconds, 0 does not run, and a new
//    interval restarts the count;
//  - every event handler runs inside `Guard`: an exception that leaves it is
//    shown in a message box with its message and the program goes on;
//  - a form that is not the application's main form only hides when it is
//    closed; a form's shortcuts work while its window is active.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/color.h"
#include "platform/gui/shortcut.h"

namespace tarvo::gui {

class NativeBevel;
class NativeButton;
class NativeCheckBox;
class NativeComboBox;
class NativeControl;
class NativeEdit;
class NativeEvents;
class NativeLabel;
class NativeMemo;
class NativePanel;
class NativeProgressBar;
class NativeStatusBar;
class NativeTable;
class NativeTimer;
class NativeTrackBar;
class NativeWindow;

using Event = std::function<void()>;

// Run a handler; an exception that leaves it is reported with ShowMessage
// (tarvo::Exception and std::exception by their message) and swallowed.
void Guard(const Event& handler);

enum class Align { None, Top, Bottom, Client };

class Container;

class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetHeight(int height);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  Align GetAlign() const { return align_; }
  void SetAlign(Align align);

  // What assistive technology (a screen reader, through the accessibility
  // bus) announces for the control: the name says what it is, the description
  // adds what the name does not. Neither changes a caption or a text; a
  // control without a name of its own is announced by its caption.
  const std::string& AccessibleName() const { return accessible_name_; }
  void SetAccessibleName(const std::string& name);
  const std::string& AccessibleDescription() const { return accessible_description_; }
  void SetAccessibleDescription(const std::string& description);
  // The hint shown while the mouse rests on the control (a tool tip); empty,
  // the default, shows none.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);

  Container* Parent() const { return parent_; }
  // The window system's control (its type is the backend's), or null.
  NativeControl* Native() const { return native_.get(); }
  // The same as the interface of its kind.
  template <typename Kind>
  Kind* NativeAs() const {
    return dynamic_cast<Kind*>(native_.get());
  }
  // Whether the window system's control exists: it goes with its parent's.
  bool HasWindow() const;

 protected:
  // Takes the native control that the derived class had its backend make, as
  // a child of the parent's (or as a window when `parent` is null). The native
  // control goes with the control.
  Control(Container* parent, std::unique_ptr<NativeControl> native);
  // Called when the geometry changed; moves the widget.
  virtual void ApplyGeometry();
  // Called after the size changed (from code, from the layout or from the
  // window system); a container realigns its children.
  virtual void Resized() {}
  // For a window whose size the user changed: take the new size into the model.
  void TakeSize(int width, int height);

 private:
  friend class Container;
  void SetGeometryFromLayout(int left, int top, int width, int height);
  void ParentRealign();

  Container* parent_ = nullptr;
  std::unique_ptr<NativeControl> native_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  // The top given by SetBounds: orders bottom-aligned siblings, the layout
  // does not change it.
  int design_top_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  Align align_ = Align::None;
  std::string accessible_name_;
  std::string accessible_description_;
  std::string hint_;
};

// A control that holds others and aligns them.
class Container : public Control {
 public:
  ~Container() override;
  // Lay the aligned children out in the current client area: top-aligned ones
  // stack from the top in the order they were made, bottom-aligned ones from
  // the bottom ordered by their design top (the greatest is lowest), hidden
  // ones take no space, a client-aligned one gets the rest (never below 0).
  // Aligned children are as wide as the client area.
  void Realign();
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }
  // The controls it holds, in the order they were made.
  const std::vector<Control*>& Children() const { return children_; }

 protected:
  using Control::Control;
  void Resized() override { Realign(); }

 private:
  friend class Control;
  std::vector<Control*> children_;
};

class Label : public Control {
 public:
  explicit Label(Container& parent);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // A label that does not wrap and sizes itself (the default) takes the size
  // of its text whenever its caption or font changes; a wrapping label keeps
  // the size it was given. So a form turns word wrap on before it sets the
  // caption of a wrapping label. A one-line text that is wider than a wrapping
  // label by less than a pixel is not broken (the stand-in faces are a
  // fraction wider than the form's).
  void SetWordWrap(bool wrap);
  bool WordWrap() const { return word_wrap_; }
  void SetAutoSize(bool auto_size);
  bool AutoSize() const { return auto_size_; }
  void SetColor(Color background);
  void SetFont(const Font& font);
  Color FontColor() const { return font_.color; }
  void SetFontColor(Color color);
  // The control that this label names (or none): assistive technology reads
  // the caption as the control's label. The caption is shown as it is.
  void SetFocusControl(Control* control);
  Control* FocusControl() const { return focus_control_; }

 private:
  void ApplyFont();
  void FitText();

  NativeLabel* const native_;
  std::string caption_;
  Font font_;
  bool word_wrap_ = false;
  bool auto_size_ = true;
  Control* focus_control_ = nullptr;
};

class Panel : public Container {
 public:
  explicit Panel(Container& parent);
  // A panel on a panel (not a copy).
  explicit Panel(Panel& parent) : Panel(static_cast<Container&>(parent)) {}
};

class Bevel : public Control {
 public:
  explicit Bevel(Container& parent);  // a line at its left edge
};

class CheckBox : public Control {
 public:
  explicit CheckBox(Container& parent);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Checked() const { return checked_; }
  // Raises OnClick when the state changes, also from code; not otherwise.
  void SetChecked(bool checked);
  Event OnClick;

 private:
  friend class NativeEvents;
  // The user changed the state.
  void Toggled(bool checked);

  NativeCheckBox* const native_;
  std::string caption_;
  bool checked_ = false;
};

class Button : public Control {
 public:
  explicit Button(Container& parent);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);  // '&' marks the access key
  bool Default() const { return default_; }
  void SetDefault(bool is_default);
  // What a press does: OnClick, guarded. Does nothing while disabled.
  void Click();
  Event OnClick;

 private:
  NativeButton* const native_;
  std::string caption_;
  bool default_ = false;
};

class ComboBox : public Control {
 public:
  explicit ComboBox(Container& parent);
  std::string Text() const;
  // From code: no OnChange (as the class library does it).
  void SetText(const std::string& text);
  void SetItems(const std::vector<std::string>& items);
  std::vector<std::string> Items() const;
  void SetItemHeight(int height);
  // The height of the list's rows where the window system lets it be set
  // (Windows); with Qt they follow the style's metrics and the value is kept.
  int ItemHeight() const { return item_height_; }
  // What the user does: type a text or pick item `index`. Both raise OnChange.
  void UserSetText(const std::string& text);
  void UserPick(int index);
  Event OnChange;

 private:
  friend class NativeEvents;
  void RaiseChange();

  NativeComboBox* const native_;
  std::string text_;
  std::vector<std::string> items_;
  int item_height_ = 0;
};

class Edit : public Control {
 public:
  explicit Edit(Container& parent);
  std::string Text() const;
  void SetText(const std::string& text);

 private:
  friend class NativeEvents;
  NativeEdit* const native_;
  std::string text_;
};

// A read-only text of several lines, for a paragraph of explanation: it wraps
// at word ends, scrolls when it is longer than the control, and takes the
// focus by Tab (and passes it on by Tab), so that the keyboard reaches it.
class Memo : public Control {
 public:
  explicit Memo(Container& parent);
  const std::string& Text() const { return text_; }
  // Lines end with '\n'.
  void SetText(const std::string& text);

 private:
  NativeMemo* const native_;
  std::string text_;
};

class TrackBar : public Control {
 public:
  explicit TrackBar(Container& parent);
  void SetRange(int min, int max);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // Clamped to the range; raises OnChange when the position changes.
  void SetPosition(int position);
  // Tick spacing; the program draws no tick marks, the value is kept.
  void SetFrequency(int frequency);
  int Frequency() const { return frequency_; }
  // The thumb follows the style's metrics; the value is kept.
  void SetThumbLength(int length);
  int ThumbLength() const { return thumb_length_; }
  Event OnChange;

 private:
  friend class NativeEvents;
  void MoveTo(int position);

  NativeTrackBar* const native_;
  int min_ = 0, max_ = 10, position_ = 0;
  int frequency_ = 1, thumb_length_ = 20;
};

// How far a long task has come: a bar between a minimum and a maximum.
class ProgressBar : public Control {
 public:
  explicit ProgressBar(Container& parent);
  void SetRange(int min, int max);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // Clamped to the range.
  void SetPosition(int position);

 private:
  NativeProgressBar* const native_;
  int min_ = 0, max_ = 100, position_ = 0;
};

class StatusBar : public Control {
 public:
  explicit StatusBar(Container& parent);
  // Panels are numbered from 0; an index out of range throws std::out_of_range.
  // Each panel is as wide as given, except the last, which reaches the right
  // edge (at least its width), as the class library's status bar does it.
  void AddPanel(int width, const std::string& text);
  std::string PanelText(int index) const;
  void SetPanelText(int index, const std::string& text);
  int PanelCount() const;

 private:
  NativeStatusBar* const native_;
  std::vector<std::string> texts_;
  std::vector<int> widths_;
};

// A read-only table: titled columns, rows of cell texts, and one selected row
// (or none) that the user moves with the mouse or the arrow keys.
class Table : public Control {
 public:
  struct Column {
    std::string title;
    int width = 0;  // pixels
  };

  explicit Table(Container& parent);
  // The columns; the rows go with the old ones (and so does the selection).
  void SetColumns(const std::vector<Column>& columns);
  const std::vector<Column>& Columns() const { return columns_; }
  // Every row at once, each with a text per column (missing ones are empty,
  // extra ones dropped). The selected row stays selected if it is still there.
  void SetRows(const std::vector<std::vector<std::string>>& rows);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // A row or a cell outside the table throws std::out_of_range.
  const std::string& Cell(int row, int column) const;
  // One cell; the native control hears of it only when its text changes.
  void SetCell(int row, int column, const std::string& text);
  // The selected row, or -1 for none.
  int SelectedRow() const { return selected_; }
  void SetSelectedRow(int row);
  // Whenever the selected row changes, by the user or from code, and only then.
  Event OnSelect;

 private:
  friend class NativeEvents;
  // Selects `row` (-1: none); `from_native` when the native control shows it.
  void Select(int row, bool from_native);

  NativeTable* const native_;
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
  int selected_ = -1;
};

// The top-level window. Its height and width include a frame (title bar and
// borders) of 27 and 8 pixels, so that the client area is what remains.
class Form : public Container {
 public:
  static constexpr int kFrameHeight = 27;
  static constexpr int kFrameWidth = 8;

  Form();
  // Does not run OnDestroy: its handler usually uses members of the derived
  // form that are gone by then, so the derived destructor calls Destroy.
  ~Form() override;

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int ClientWidth() const override { return Width() - kFrameWidth; }
  int ClientHeight() const override { return Height() - kFrameHeight; }
  void SetColor(Color color);
  void SetFont(const Font& font);
  // A 32 x 32 (or other size) image, 0xAARRGGBB pixels row by row.
  void SetIcon(int width, int height, const std::uint32_t* argb);
  // Centres the window on its screen now and again when it is first shown
  // (its size may change in between).
  void CenterOnScreen();

  // The window starts hidden (Visible() false). Show shows, raises and
  // activates it. Close hides it as the user's closing does (OnClose runs if
  // it was shown); closing the application's main form ends the application,
  // any other form only hides.
  void Show();
  void Close();

  // While the window is active, the key combination (Shortcut::Parse, e.g.
  // "Ctrl+K") runs `handler`, guarded, whichever control has the focus. The
  // same combination again gets the new handler. Throws std::invalid_argument
  // for a combination Parse refuses.
  void AddShortcut(const std::string& keys, Event handler);

  // Runs OnDestroy once (later calls do nothing). The owner calls it before the
  // controls go; the destructor of a derived form calls it too.
  void Destroy();

  Event OnCreate;
  Event OnDestroy;
  // After a shown form was closed, by the user or by Close, and hidden.
  Event OnClose;

 protected:
  void ApplyGeometry() override;

 private:
  friend class NativeEvents;
  void WidgetResized(int client_width, int client_height);
  void WidgetClosed();
  // Enter: a focused button is pressed, otherwise the default button if it is
  // enabled and shown. True when a button took the key.
  bool EnterPressed(const Control* focused);
  void ShortcutPressed(int id);

  NativeWindow* const native_;
  std::vector<std::pair<Shortcut, Event>> shortcuts_;  // the native's ids are the indices
  std::string caption_;
  bool destroyed_ = false;
  bool center_on_show_ = false;
  bool shown_ = false;
};

class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  std::uint32_t Interval() const { return interval_; }
  // A new interval restarts the count of a running timer.
  void SetInterval(std::uint32_t milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Running: enabled with an interval above 0.
  bool Running() const;
  // Deliver one expiry now, as the platform would: OnTimer runs (guarded) only
  // while the timer is running. Returns whether it ran. For tests and benchmarks.
  bool Fire();
  // Milliseconds until the next expiry, or -1 when the timer is not running.
  std::int64_t RemainingTime() const;
  Event OnTimer;

 private:
  friend class NativeEvents;
  void Update();
  void StartPiece();
  void Expired();

  std::unique_ptr<NativeTimer> timer_;
  // Intervals longer than the toolkit timer handles well run in pieces; this
  // much of the current interval is still to come after the running piece.
  std::uint32_t left_ = 0;
  std::uint32_t interval_ = 1000;
  bool enabled_ = true;
};

}  // namespace tarvo::gui
