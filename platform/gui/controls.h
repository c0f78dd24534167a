// Thin controls over Qt widgets with just the properties and events the window
// uses, and the class-library behaviours that Qt does not have:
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
//    shown in a message box with its message and the program goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/gui/color.h"

class QWidget;
class QTimer;

namespace tarvo::gui {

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

  QWidget* Widget() const { return widget_; }
  Container* Parent() const { return parent_; }

 protected:
  Control(Container* parent, QWidget* widget);
  // Called when the geometry changed; moves the widget.
  virtual void ApplyGeometry();

 private:
  friend class Container;
  void SetGeometryFromLayout(int left, int top, int width, int height);

  Container* parent_ = nullptr;
  QPointer<QWidget> widget_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  Align align_ = Align::None;
};

// A control that holds others and aligns them.
class Container : public Control {
 public:
  // Lay the aligned children out in the current client area.
  void Realign();
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }

 protected:
  using Control::Control;

 private:
  friend class Control;
  std::vector<Control*> children_;
};

class Label : public Control {
 public:
  explicit Label(Container& parent);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetWordWrap(bool wrap);
  void SetAutoSize(bool auto_size);
  void SetColor(Color background);
  void SetFont(const Font& font);
  Color FontColor() const { return font_.color; }
  void SetFontColor(Color color);

 private:
  std::string caption_;
  Font font_;
};

class Panel : public Container {
 public:
  explicit Panel(Container& parent);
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
  // What the user does: type a text or pick item `index`. Both raise OnChange.
  void UserSetText(const std::string& text);
  void UserPick(int index);
  Event OnChange;
};

class Edit : public Control {
 public:
  explicit Edit(Container& parent);
  std::string Text() const;
  void SetText(const std::string& text);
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
  void SetFrequency(int frequency);
  void SetThumbLength(int length);
  Event OnChange;

 private:
  int min_ = 0, max_ = 10, position_ = 0;
};

class StatusBar : public Control {
 public:
  explicit StatusBar(Container& parent);
  void AddPanel(int width, const std::string& text);
  std::string PanelText(int index) const;
  void SetPanelText(int index, const std::string& text);
  int PanelCount() const;

 private:
  std::vector<QWidget*> panels_;
};

// The top-level window. Its height and width include a frame (title bar and
// borders) of 27 and 8 pixels, so that the client area is what remains.
class Form : public Container {
 public:
  static constexpr int kFrameHeight = 27;
  static constexpr int kFrameWidth = 8;

  Form();
  ~Form() override;

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int ClientWidth() const override { return Width() - kFrameWidth; }
  int ClientHeight() const override { return Height() - kFrameHeight; }
  void SetColor(Color color);
  void SetFont(const Font& font);
  // A 32 x 32 (or other size) image, 0xAARRGGBB pixels row by row.
  void SetIcon(int width, int height, const std::uint32_t* argb);
  void CenterOnScreen();

  void Show();
  void Close();

  // Runs OnDestroy once (later calls do nothing). The owner calls it before the
  // controls go; the destructor of a derived form calls it too.
  void Destroy();

  Event OnCreate;
  Event OnDestroy;

 protected:
  void ApplyGeometry() override;

 private:
  std::string caption_;
  bool destroyed_ = false;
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
  Event OnTimer;

 private:
  void Update();

  std::unique_ptr<QTimer> timer_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = true;
};

}  // namespace tarvo::gui
