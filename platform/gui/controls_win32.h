// The Win32 backend of the controls: native common controls (static, button,
// combo box, edit, track bar, status bar) and windows of our own classes for
// the form, panels, the bevel and the chart. Shared by the backend's files and
// by the tests that look at the native controls through the Windows API.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/native.h"

namespace tarvo::gui::win32 {

// The Windows colour for a class-library colour: 0x00BBGGRR is already one,
// 0xFF0000nn is the system colour with index nn.
COLORREF ToColorRef(Color color);
// One shared font per face and pixel height (character height, as the class
// library's negative font heights are).
HFONT FontFor(const char* name, int pixel_height);
// One shared solid brush per colour.
HBRUSH BrushFor(COLORREF colour);

// The window of a control, or null when it has none (no display, or its
// window went with its parent's).
HWND WindowOf(const Control& control);

// The common part of every Win32 kind's native control (and the chart
// view's): the window, its font and colours, and the notifications its
// container passes on. The kinds derive from it and from their kind's
// interface.
class Win32Control : public virtual NativeControl {
 public:
  // `owner` is the control this stands under; `parent` the native control of
  // its container (null for a window). The owner is still being made: it is
  // only kept here, and used once it is complete.
  Win32Control(Control& owner, Win32Control* parent);
  // Destroys the window unless it has gone already.
  ~Win32Control() override;

  HWND Handle() const { return hwnd_; }
  Control& Owner() const { return owner_; }
  Win32Control* ParentNative() const { return parent_; }
  // The native control that a window belongs to (its own window, or the
  // nearest ancestor window that is one of ours), or null.
  static Win32Control* FromHandle(HWND hwnd);

  bool Exists() const override { return hwnd_ != nullptr; }
  // Nothing reaches the control once its window is detached (the destructor).
  void Release() override {}
  void SetGeometry(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  // Kept with the control, and handed to the system's accessibility
  // interface (accessibility_win32.h).
  void SetAccessibleName(const std::string& name) override;
  void SetAccessibleDescription(const std::string& description) override;
  const std::string& AccessibleName() const { return accessible_name_; }
  const std::string& AccessibleDescription() const { return accessible_description_; }
  // A tool of its window's tool tip control (one for each top-level window).
  void SetHint(const std::string& hint) override;

  // For the kinds that have them: the window's text (its notifications meanwhile
  // are not the user's), its own background and its own font (also its
  // descendants' that have none of their own).
  void SetWindowCaption(const std::string& text);
  void SetBackground(Color background);
  void SetOwnFont(const Font& font);

  // The font in force: its own, else its container's, else the system's
  // default GUI font face at 11 pixels.
  Font EffectiveFont() const;
  // The background colour in force: its own, else its container's, else the
  // button face.
  COLORREF EffectiveBackground() const;
  // Gives the window the font in force (after a change here or above).
  void ApplyFont();
  // After the window took a new font.
  virtual void FontApplied() {}
  // The same for the descendants that have no font of their own.
  void ApplyFontToChildren();

  // Notifications that the container's window procedure passes on.
  // WM_COMMAND from this control with its notification code.
  virtual void Command(WORD /*code*/) {}
  // WM_HSCROLL from this control (a track bar).
  virtual void HorizontalScroll() {}
  // WM_NOTIFY from this control (a list view).
  virtual void Notified(const NMHDR& /*header*/) {}
  // What the control asked for with PostDeferred, once the messages before it
  // have been handled.
  virtual void Deferred() {}
  // WM_CTLCOLOR*: sets the colours on `dc` and returns the background brush,
  // or null for the system's default.
  virtual HBRUSH Colors(HDC dc);

 protected:
  // Takes the window made for this control: marks it as ours and watches for
  // its end (a child's window goes with its parent's).
  void Attach(HWND hwnd);
  // The parent window for a child, or null.
  HWND ParentHandle() const { return parent_ != nullptr ? parent_->hwnd_ : nullptr; }
  // A new child window of a system class.
  HWND CreateChild(const char* window_class, DWORD style, DWORD ex_style = 0, const char* text = "");
  // A window of one of our own classes (see RegisterOwnClass).
  HWND CreateOwn(const char* window_class, DWORD style, DWORD ex_style, HWND parent);
  // Registers one of our window classes once; its windows run WindowProc.
  static void RegisterOwnClass(const char* window_class, HBRUSH background = nullptr);
  // The messages of our own windows; `handled` false passes them to the
  // system's default handling.
  virtual LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  // The window's own geometry call, for kinds that place their window
  // differently from the model (a combo box's list, a bevel's line).
  void Move(int left, int top, int width, int height);
  // A window of a system class: its messages before the class's own handling;
  // true with `result` set when the control took the message.
  virtual bool ChildMessage(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/, LRESULT& /*result*/) {
    return false;
  }
  // Asks for Deferred through the container's queue.
  void PostDeferred();
  // True while this control's window is being changed from code: the
  // notifications it sends meanwhile are not the user's.
  bool changing_ = false;

 private:
  friend LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK ChildSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void Detach();

  Control& owner_;
  Win32Control* parent_;
  HWND hwnd_ = nullptr;
  bool own_window_ = false;  // one of our classes (not subclassed)
  std::optional<Font> font_;
  std::optional<Color> background_;
  std::string accessible_name_;
  std::string accessible_description_;
  std::string hint_;
  bool hint_tool_ = false;  // the window's tool tip control has a tool for it
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ChildSubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                   DWORD_PTR data);

// Runs window-system code that calls into ours: an exception that leaves it
// is shown as a handler's is (Guard), never passed through the system.
template <typename Body>
void Guarded(Body&& body) {
  Guard([&] { body(); });
}

// Handles one message of the thread's queue as the application's loop does:
// Enter goes to the form's buttons (Form::EnterPressed), Tab and the arrows
// move the focus between controls, everything else is dispatched.
void DispatchLoopMessage(MSG& message);

}  // namespace tarvo::gui::win32
