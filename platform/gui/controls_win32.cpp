// The controls on the native Windows controls (see controls_win32.h).
#include "platform/gui/controls_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gui/accessibility_win32.h"

namespace tarvo::gui::win32 {

namespace {

// The property that marks our controls' windows with their native control.
constexpr const char* kControlProperty = "TarvoControl";
// The property of a top-level window that holds its tool tip control.
constexpr const char* kTooltipProperty = "TarvoTooltip";
// Posted to a container for the child in lParam (PostDeferred).
constexpr UINT kDeferredMessage = WM_APP + 1;

// Passing null gives the handle of the program's own module. Window classes are registered, looked
// up and instantiated with this one handle, so RegisterOwnClass and CreateOwn agree on where a
// class lives.
HINSTANCE Module() { return ::GetModuleHandleA(nullptr); }

// Called by every Win32Control constructor, but the function-local static runs the registration
// once. The class bits cover the progress, track and status bars, the list view and the tool tip,
// none of which could be created before their classes are registered.
void EnsureCommonControls() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX init{};
    init.dwSize = sizeof init;
    init.dwICC = ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    return ::InitCommonControlsEx(&init) != FALSE;
  }();
  (void)done;
}

// Child window identifiers: unique, and above the dialog manager's IDOK/IDCANCEL.
UINT_PTR NextChildId() {
  // One counter serves all parents, so the first child gets 1000 and the next 1001. Notifications
  // are routed by window handle; the number matters where a message has to carry it, as in the
  // combo box's Notify.
  static UINT_PTR next = 1000;
  return next++;
}

// Reads the text in two steps. The reported length may exceed what is really copied, so the string
// is cut to the copied count at the end: for "abc" the length is 3, the buffer 4 with its
// terminator, and the result 3 characters. An empty or failed read gives an empty string.
std::string WindowText(HWND hwnd) {
  const int length = ::GetWindowTextLengthA(hwnd);
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  const int copied = ::GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

// Sets a window's text without its notifications counting as the user's.
void SetTextQuietly(HWND hwnd, const std::string& text, bool& changing) {
  // The control notifies its parent before SetWindowTextA returns, so the flag is still up when
  // Command runs. It is a plain bool and not a count: a quiet section that called another would
  // find the flag down again before its own end.
  changing = true;
  ::SetWindowTextA(hwnd, text.c_str());
  changing = false;
}

LONG_PTR Style(HWND hwnd) { return ::GetWindowLongPtrA(hwnd, GWL_STYLE); }

}  // namespace

// A top byte of 0xFF marks a system colour whose index is the low byte: 0xFF00000F asks
// GetSysColor for index 15, the button face. Other values already have the 0x00BBGGRR layout of a
// COLORREF, and the mask clears whatever the top byte holds.
COLORREF ToColorRef(Color color) {
  if ((color & 0xFF000000u) == 0xFF000000u) return ::GetSysColor(static_cast<int>(color & 0xFFu));
  return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

// Makes each name and height once and hands out the same handle afterwards. The cache keeps the
// fonts for the life of the process and windows share them, so a caller must not delete one. The
// name must not be null, as the key copies it into a string.
HFONT FontFor(const char* name, int pixel_height) {
  static std::map<std::pair<std::string, int>, HFONT> fonts;
  // Height 0 would ask the system for its default size, so the smallest height is 1. The minus
  // sign in the CreateFontA call makes it the height of the characters and not of the whole line
  // cell.
  const int height = std::max(pixel_height, 1);
  auto [it, added] = fonts.try_emplace({name, height}, nullptr);
  if (added) {
    it->second =
        ::CreateFontA(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name);
  }
  return it->second;
}

// One brush per colour, kept for the life of the process. A brush returned for a WM_CTLCOLOR
// message is used after the handler has returned, so it has to outlive the call, and callers must
// not delete it.
HBRUSH BrushFor(COLORREF colour) {
  static std::unordered_map<COLORREF, HBRUSH> brushes;
  auto [it, added] = brushes.try_emplace(colour, nullptr);
  if (added) it->second = ::CreateSolidBrush(colour);
  return it->second;
}

// Null when the control has no native part, when that part is not a Win32Control, or when its
// window has already gone and Detach has cleared the handle.
HWND WindowOf(const Control& control) {
  const auto* native = dynamic_cast<const Win32Control*>(control.Native());
  return native != nullptr ? native->Handle() : nullptr;
}

// --- Win32Control --------------------------------------------------------------------

Win32Control::Win32Control(Control& owner, Win32Control* parent) : owner_(owner), parent_(parent) {
  // The base constructor runs before the body of each kind's constructor, so the classes are
  // registered by the time CreateChild asks for one.
  EnsureCommonControls();
}

// DestroyWindow sends messages while it runs, and by now the derived part of the object is gone,
// so the links are cut first. Detach clears hwnd_, hence the copy. A null handle means that the
// window went earlier with its parent's, and nothing is left to destroy.
Win32Control::~Win32Control() {
  if (hwnd_ == nullptr) return;
  const HWND hwnd = hwnd_;
  Detach();  // nothing reaches the control from here on
  ::DestroyWindow(hwnd);
}

// Climbs from the window to the nearest one that carries our property. The edit field inside a
// combo box has none, so a focus there resolves to the combo box itself. A null handle, or a chain
// without our windows, gives null.
Win32Control* Win32Control::FromHandle(HWND hwnd) {
  for (HWND h = hwnd; h != nullptr; h = ::GetParent(h)) {
    if (auto* native = static_cast<Win32Control*>(::GetPropA(h, kControlProperty))) return native;
  }
  return nullptr;
}

// Called from the body of each kind's constructor, once the window exists. ApplyFont ends in the
// virtual FontApplied, which at that point already reaches the kind's own override, so the members
// it reads must have their initial values by then. A null handle leaves a control without a
// window, which the setters have to allow for.
void Win32Control::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  if (hwnd_ == nullptr) return;
  ::SetPropA(hwnd_, kControlProperty, this);
  // Our own classes already arrive through WindowProc; a system control has to be subclassed to be
  // seen at all. The procedure and the id 1 together name the subclass, so Detach must pass the
  // same pair.
  if (!own_window_) ::SetWindowSubclass(hwnd_, ChildSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  ApplyFont();
}

// Reached both from the destructor and from WM_NCDESTROY, whichever comes first; the second call
// finds a null handle and returns. Afterwards neither the property, the user data nor the subclass
// leads from the window to this object.
void Win32Control::Detach() {
  if (hwnd_ == nullptr) return;
  ::RemovePropA(hwnd_, kControlProperty);
  // Must mirror the way the window was attached. With the user data at zero, WindowProc hands
  // further messages to the system's default procedure.
  if (own_window_) {
    ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  } else {
    ::RemoveWindowSubclass(hwnd_, ChildSubclassProc, 1);
  }
  hwnd_ = nullptr;
}

namespace {

// Where siblings overlap, the one made later is drawn on top (as with the
// class library and Qt), while Tab still visits the controls in the order
// they were made (Windows follows the stacking order for both). So a new
// child goes below every earlier sibling that Tab visits (a tab stop, or a
// container of them) and above every other: those stay above the rest, in
// the order they were made, and the rest lie below them, the newest on top.
void StackNewChild(HWND hwnd) {
  // The create functions pass on their result unchecked, so a failed creation ends here.
  if (hwnd == nullptr) return;
  // With no sibling that Tab visits, the new child goes on top of all the others.
  HWND after = HWND_TOP;
  // Walks from the top of the stack down, so the last match is the lowest sibling that Tab visits.
  // Made in the order edit, label A, button, label B, the stack from the top becomes edit, button,
  // label B, label A: Tab goes from edit to button, and label B covers label A.
  for (HWND sibling = ::GetWindow(hwnd, GW_HWNDFIRST); sibling != nullptr;
       sibling = ::GetWindow(sibling, GW_HWNDNEXT)) {
    if (sibling == hwnd) continue;
    const auto style = static_cast<DWORD>(::GetWindowLongPtrA(sibling, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrA(sibling, GWL_EXSTYLE));
    if ((style & WS_TABSTOP) != 0 || (ex_style & WS_EX_CONTROLPARENT) != 0) after = sibling;
  }
  ::SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

// Makes a system control of no size and not yet visible; SetGeometry and SetVisible do the rest.
// WS_CLIPSIBLINGS keeps overlapping siblings from painting over each other. The result has to go
// through Attach, since nothing here records the handle. Without a parent window it returns null.
HWND Win32Control::CreateChild(const char* window_class, DWORD style, DWORD ex_style, const char* text) {
  const HWND parent = ParentHandle();
  if (parent == nullptr) return nullptr;
  const HWND hwnd =
      ::CreateWindowExA(ex_style, window_class, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(NextChildId()), Module(), nullptr);
  StackNewChild(hwnd);
  return hwnd;
}

// Each panel, bevel and window calls this before it creates its window, so a class that exists is
// left as it is: the first caller's background stays. WM_ERASEBKGND is answered in Message, which
// is what normally fills these windows.
void Win32Control::RegisterOwnClass(const char* window_class, HBRUSH background) {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExA(Module(), window_class, &existing)) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = Module();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = window_class;
  ::RegisterClassExA(&wc);
}

HWND Win32Control::CreateOwn(const char* window_class, DWORD style, DWORD ex_style, HWND parent) {
  // Set before the window is created, because messages arrive during creation, and Attach and
  // Detach choose their way by this flag.
  own_window_ = true;
  // The same argument of CreateWindowExA is an identifier for a child window and a menu for a
  // top-level one, so a top-level window must get null there.
  const bool child = (style & WS_CHILD) != 0;
  if (child && parent == nullptr) return nullptr;
  // WindowProc takes `this` from the creation data and keeps the handle.
  const HWND hwnd =
      ::CreateWindowExA(ex_style, window_class, "", style, 0, 0, 0, 0, parent,
                        child ? reinterpret_cast<HMENU>(NextChildId()) : nullptr, Module(), this);
  // WindowProc stores the handle at WM_NCCREATE, before creation as a whole has succeeded. A later
  // failure must not leave that handle behind.
  if (hwnd == nullptr) hwnd_ = nullptr;
  if (child) StackNewChild(hwnd);
  return hwnd;
}

// Shared by the SetGeometry of the kinds. Negative sizes become 0, and SWP_NOZORDER keeps the
// stacking order that StackNewChild worked out, on which both Tab and overlap depend.
void Win32Control::Move(int left, int top, int width, int height) {
  if (hwnd_ == nullptr) return;
  ::SetWindowPos(hwnd_, nullptr, left, top, std::max(width, 0), std::max(height, 0),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Control::SetGeometry(int left, int top, int width, int height) { Move(left, top, width, height); }

// SW_SHOWNA shows the window without activating it, so a control that appears does not take the
// activation from the one in use.
void Win32Control::SetVisible(bool visible) {
  if (hwnd_ == nullptr) return;
  ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32Control::SetEnabled(bool enabled) {
  if (hwnd_ != nullptr) ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

namespace {

// The tool tip control of a top-level window, made with its first hint.
HWND TooltipOf(HWND root) {
  // One tool tip control serves all the controls of a top-level window. The property finds it
  // again, and as the window owns it, the system destroys it together with that window.
  if (auto tip = static_cast<HWND>(::GetPropA(root, kTooltipProperty))) return tip;
  const HWND tip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                     WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, root, nullptr, Module(), nullptr);
  if (tip == nullptr) return nullptr;
  // Long hints break into lines instead of running off the screen.
  ::SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 400);
  ::SetPropA(root, kTooltipProperty, tip);
  return tip;
}

}  // namespace

// hint_tool_ remembers whether the tool tip control knows this window. Setting "", "A", "B" and ""
// in turn does nothing, adds the tool, changes its text and deletes it. Without a window the text
// is kept and nothing more happens.
void Win32Control::SetHint(const std::string& hint) {
  hint_ = hint;
  if (hwnd_ == nullptr) return;
  const HWND root = ::GetAncestor(hwnd_, GA_ROOT);
  const HWND tip = TooltipOf(root != nullptr ? root : hwnd_);
  if (tip == nullptr) return;
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;  // what the common controls before version 6 take
  // TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tool tip watch that
  // window's mouse messages itself, so no relaying is needed. The pair hwnd and uId identifies the
  // tool, so adding, updating and deleting must all use the same two values.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = root;
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = hint_.data();
  if (hint_.empty()) {
    if (hint_tool_) ::SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    hint_tool_ = false;
  } else if (hint_tool_) {
    ::SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    // Recorded from the answer, so that after a failed add the next hint tries to add again and
    // does not update a tool that is not there.
    hint_tool_ = ::SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
  }
}

// Queues a call of Deferred for after the messages now being handled. The message carries the
// window handle and not the object's address: the parent looks the control up when the message
// arrives, and one that has gone meanwhile is simply not found.
void Win32Control::PostDeferred() {
  if (hwnd_ != nullptr && ParentHandle() != nullptr) {
    ::PostMessageA(ParentHandle(), kDeferredMessage, 0, reinterpret_cast<LPARAM>(hwnd_));
  }
}

void Win32Control::SetWindowCaption(const std::string& text) {
  if (hwnd_ != nullptr) SetTextQuietly(hwnd_, text, changing_);
}

void Win32Control::SetAccessibleName(const std::string& name) {
  accessible_name_ = name;
  SetWindowAccessibleName(hwnd_, name);
}

void Win32Control::SetAccessibleDescription(const std::string& description) {
  accessible_description_ = description;
  SetWindowAccessibleDescription(hwnd_, description);
}

// Nothing is pushed to the children. One without a colour of its own climbs to this value through
// EffectiveBackground when it next paints.
void Win32Control::SetBackground(Color background) {
  background_ = background;
  if (hwnd_ != nullptr) ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// The font has to be stored first, since ApplyFont reads it back through EffectiveFont, for this
// control and then for the children that inherit it.
void Win32Control::SetOwnFont(const Font& font) {
  font_ = font;
  ApplyFont();
  // Children without a font of their own take this one.
  ApplyFontToChildren();
}

// The font is looked up through the parents at each use and not copied down. A label without a
// font, in a panel without one, gets the form's; if no one on the way has a font, the default Font
// applies. The parent must therefore outlive its children's use of it.
Font Win32Control::EffectiveFont() const {
  if (font_) return *font_;
  if (parent_ != nullptr) return parent_->EffectiveFont();
  return Font{};
}

// The same climb for the background, ending in the system's button face when neither the control
// nor a parent sets one.
COLORREF Win32Control::EffectiveBackground() const {
  if (background_) return ToColorRef(*background_);
  if (parent_ != nullptr) return parent_->EffectiveBackground();
  return ::GetSysColor(COLOR_BTNFACE);
}

// The window borrows the cached font and does not own it. FontApplied comes last because the combo
// box measures its height and the table its titles, and both need the new font already in place.
void Win32Control::ApplyFont() {
  if (hwnd_ == nullptr) return;
  const Font font = EffectiveFont();
  ::SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(font.name, font.pixel_height)), TRUE);
  ::InvalidateRect(hwnd_, nullptr, TRUE);
  FontApplied();
}

void Win32Control::ApplyFontToChildren() {
  // Made by now: the owner is complete.
  auto* container = dynamic_cast<Container*>(&owner_);
  if (container == nullptr) return;
  for (Control* child : container->Children()) {
    auto* native = dynamic_cast<Win32Control*>(child->Native());
    // A child with its own font is skipped together with everything below it: its descendants
    // inherit from that child, so the change up here does not affect them.
    if (native == nullptr || native->font_) continue;
    native->ApplyFont();
    native->ApplyFontToChildren();
  }
}

// Answers a WM_CTLCOLOR message. Behind the letters the system uses the background colour set in
// the device context, and elsewhere the brush, so both come from one colour. An override that
// returns null leaves the system's own colours.
HBRUSH Win32Control::Colors(HDC dc) {
  const COLORREF background = EffectiveBackground();
  ::SetTextColor(dc, ToColorRef(EffectiveFont().color));
  ::SetBkColor(dc, background);
  return BrushFor(background);
}

// While handled stays false, WindowProc ignores the returned value and calls the system's default
// procedure. Children are found by the property on the window that the message names, so a window
// that is not ours is passed over.
LRESULT Win32Control::Message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // The container's part: notifications of the children go to their controls.
  switch (message) {
    // A child's notification has its window in lparam and its code in the high word of wparam.
    // Menus, accelerators and the dialog manager send 0 in lparam, which therefore names no
    // control.
    case WM_COMMAND:
      if (lparam != 0) {
        if (auto* child =
                static_cast<Win32Control*>(::GetPropA(reinterpret_cast<HWND>(lparam), kControlProperty))) {
          child->Command(HIWORD(wparam));
        }
      }
      handled = true;  // the dialog manager's IDOK and IDCANCEL come here too: nothing to do
      return 0;
    // A track bar reports its moves to its parent through this message. With 0 in lparam it would
    // concern a scroll bar of the window itself, and is left to the system.
    case WM_HSCROLL:
      if (lparam != 0) {
        if (auto* child =
                static_cast<Win32Control*>(::GetPropA(reinterpret_cast<HWND>(lparam), kControlProperty))) {
          child->HorizontalScroll();
          handled = true;
        }
      }
      return 0;
    // Read for information: handled stays false, so the answer to the sender remains the system's
    // default one.
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header != nullptr) {
        if (auto* child = static_cast<Win32Control*>(::GetPropA(header->hwndFrom, kControlProperty))) {
          child->Notified(*header);
        }
      }
      return 0;
    }
    case kDeferredMessage:
      if (auto* child =
              static_cast<Win32Control*>(::GetPropA(reinterpret_cast<HWND>(lparam), kControlProperty))) {
        child->Deferred();
      }
      handled = true;
      return 0;
    // A read-only edit control asks through WM_CTLCOLORSTATIC, so the memo, which keeps the base
    // Colors, takes the form's background. A null brush falls through to the default colours.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (auto* child =
              static_cast<Win32Control*>(::GetPropA(reinterpret_cast<HWND>(lparam), kControlProperty))) {
        if (HBRUSH brush = child->Colors(reinterpret_cast<HDC>(wparam))) {
          handled = true;
          return reinterpret_cast<LRESULT>(brush);
        }
      }
      return 0;
    // Erases with the inherited background and returns 1 to say that it is done. If it were left
    // to the default procedure, the class brush would be used and a colour set by SetBackground
    // would not show.
    case WM_ERASEBKGND: {
      RECT area;
      ::GetClientRect(hwnd_, &area);
      ::FillRect(reinterpret_cast<HDC>(wparam), &area, BrushFor(EffectiveBackground()));
      handled = true;
      return 1;
    }
    default:
      return 0;
  }
}

// Receives the messages of the windows of our own classes. The object arrives with WM_NCCREATE as
// the creation data and is kept in the user data; a message before that, or after Detach, finds no
// object and goes to the default procedure.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    auto* self = static_cast<Win32Control*>(create->lpCreateParams);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Stored at once, and not when CreateWindowExA returns, because handlers that run during
    // creation already use Handle().
    if (self != nullptr) self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<Win32Control*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcA(hwnd, message, wparam, lparam);
  // The last message a window gets. It also comes when a parent's destruction takes the window
  // along, and the object then lives on without one.
  if (message == WM_NCDESTROY) {
    self->Detach();
    return ::DefWindowProcA(hwnd, message, wparam, lparam);
  }
  // Both start out as "not handled", so if the guarded call ends before setting them, the message
  // still gets the default treatment.
  bool handled = false;
  LRESULT result = 0;
  Guarded([&] { result = self->Message(message, wparam, lparam, handled); });
  return handled ? result : ::DefWindowProcA(hwnd, message, wparam, lparam);
}

// Sits in front of a system control's own procedure, with the object passed as the subclass data.
// ChildMessage may take a message and supply its result; what it does not take continues to the
// control through DefSubclassProc.
LRESULT CALLBACK ChildSubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                                   DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32Control*>(data);
  if (message == WM_NCDESTROY) {
    // The window goes with its parent's: the control no longer has one.
    self->Detach();
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
  }
  LRESULT result = 0;
  bool taken = false;
  Guarded([&] { taken = self->ChildMessage(message, wparam, lparam, result); });
  return taken ? result : ::DefSubclassProc(hwnd, message, wparam, lparam);
}

namespace {

// The result is dereferenced without a check: the parent must already have a native control, and
// one of this backend.
Win32Control& ParentOf(Container& parent) { return *dynamic_cast<Win32Control*>(parent.Native()); }

// --- Kinds -----------------------------------------------------------------------------

class Win32Label : public Win32Control, public NativeLabel {
 public:
  // The kinds are built alike: the base gets the parent first, because CreateChild needs the
  // parent's window, and Attach then ties the new window to the object. SS_NOPREFIX shows an
  // ampersand as it is instead of underlining the next letter.
  Win32Label(Container& parent, Label& owner) : Win32Control(owner, &ParentOf(parent)) {
    Attach(CreateChild("STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX));
  }

  void SetText(const std::string& text) override { SetWindowCaption(text); }
  void SetColor(Color background) override { SetBackground(background); }
  void SetFont(const Font& font) override { SetOwnFont(font); }
  // The system names a control by the static text before it in the tab order,
  // as the form places its labels.
  void SetFocusControl(const Control* /*control*/) override {}

  // Replaces the type bits alone, so other style bits such as SS_NOPREFIX survive. The control
  // reads its style when it paints, hence the repaint.
  void SetWordWrap(bool wrap) override {
    if (Handle() == nullptr) return;
    // SS_LEFT wraps at word ends, SS_LEFTNOWORDWRAP does not: the type bits.
    const LONG_PTR style =
        (Style(Handle()) & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | (wrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
    ::SetWindowLongPtrA(Handle(), GWL_STYLE, style);
    ::InvalidateRect(Handle(), nullptr, TRUE);
  }

  // Measures the caption with DT_CALCRECT, which works out the rectangle and draws nothing. Since
  // no width limit is given, lines break where the text has line breaks: the width is that of the
  // longest line. An empty caption also gets the width of its one space. Without a window or
  // device context there is no size.
  std::optional<Size> TextSize() const override {
    if (Handle() == nullptr) return std::nullopt;
    const std::string caption = WindowText(Handle());
    // An empty caption is one line high.
    const std::string text = caption.empty() ? std::string(1, ' ') : caption;
    const HDC dc = ::GetDC(Handle());
    if (dc == nullptr) return std::nullopt;
    const Font font = EffectiveFont();
    // A device context starts with the system's font and not the window's, so the label's font is
    // selected for measuring, and the old one is put back before the context is released.
    const HGDIOBJ old = ::SelectObject(dc, FontFor(font.name, font.pixel_height));
    RECT area{0, 0, 0, 0};
    ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area,
                DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(Handle(), dc);
    return Size{area.right - area.left, area.bottom - area.top};
  }
};

// A raised one-pixel edge around the panel's area.
class Win32Panel : public Win32Control, public NativePanel {
 public:
  Win32Panel(Container& parent, Panel& owner) : Win32Control(owner, &ParentOf(parent)) {
    RegisterOwnClass("TarvoPanel");
    // WS_EX_CONTROLPARENT lets Tab go into the panel's children, and StackNewChild also looks for
    // it. WindowProc has stored the handle by the time this returns, which is why the result is
    // not used and Attach takes Handle().
    CreateOwn("TarvoPanel", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
              ParentHandle());
    Attach(Handle());
  }

 protected:
  LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
    // BeginPaint has the background erased first, through WM_ERASEBKGND in the base, so the edge
    // is drawn over the filled area.
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(Handle(), &paint);
      RECT area;
      ::GetClientRect(Handle(), &area);
      ::DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
      ::EndPaint(Handle(), &paint);
      handled = true;
      return 0;
    }
    return Win32Control::Message(message, wparam, lparam, handled);
  }
};

// A line at the left edge: the window is the line alone (two pixels wide, as
// high as the bevel), so that it covers nothing beside it.
class Win32Bevel : public Win32Control, public NativeBevel {
 public:
  static constexpr int kLineWidth = 2;

  Win32Bevel(Container& parent, Bevel& owner) : Win32Control(owner, &ParentOf(parent)) {
    RegisterOwnClass("TarvoBevel");
    CreateOwn("TarvoBevel", WS_CHILD | WS_CLIPSIBLINGS, 0, ParentHandle());
    Attach(Handle());
  }

  // Whatever width the layout gives, the window takes at most two pixels of it: 8 becomes 2, and 1
  // stays 1.
  void SetGeometry(int left, int top, int width, int height) override {
    Move(left, top, std::min(width, kLineWidth), height);
  }

 protected:
  LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(Handle(), &paint);
      RECT area;
      ::GetClientRect(Handle(), &area);
      // Right edges are exclusive, so dark fills column 0 and light column 1. The brushes belong
      // to the system and must not be deleted.
      RECT dark{0, 0, 1, area.bottom};
      RECT light{1, 0, 2, area.bottom};
      ::FillRect(dc, &dark, ::GetSysColorBrush(COLOR_BTNSHADOW));
      ::FillRect(dc, &light, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      ::EndPaint(Handle(), &paint);
      handled = true;
      return 0;
    }
    return Win32Control::Message(message, wparam, lparam, handled);
  }
};

class Win32CheckBox : public Win32Control, public NativeCheckBox {
 public:
  Win32CheckBox(Container& parent, CheckBox& owner) : Win32Control(owner, &ParentOf(parent)), box_(owner) {
    Attach(CreateChild("BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP));
  }

  void SetText(const std::string& text) override { SetWindowCaption(text); }

  // The flag keeps a change made by code from being reported as the user's.
  void SetChecked(bool checked) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    ::SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    changing_ = false;
  }

  void Command(WORD code) override {
    // BS_AUTOCHECKBOX has already switched the mark when BN_CLICKED arrives, so the state read
    // below is the new one.
    if (code != BN_CLICKED || changing_) return;
    NativeEvents::Toggled(box_, ::SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED);
  }

 private:
  CheckBox& box_;
};

class Win32Button : public Win32Control, public NativeButton {
 public:
  Win32Button(Container& parent, Button& owner) : Win32Control(owner, &ParentOf(parent)), button_(owner) {
    Attach(CreateChild("BUTTON", BS_PUSHBUTTON | WS_TABSTOP));
  }

  void SetText(const std::string& text) override { SetWindowCaption(text); }

  // Changes the button's look. What Enter does is asked of the form first, in HandleEnter.
  void SetDefault(bool is_default) override {
    if (Handle() != nullptr) {
      ::SendMessageA(Handle(), BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }

  void Command(WORD code) override {
    if (code == BN_CLICKED) NativeEvents::Clicked(button_);
  }

 private:
  Button& button_;
};

// An editable drop-down combo box. Its window is as high as the closed box;
// the list drops below it.
class Win32ComboBox : public Win32Control, public NativeComboBox {
 public:
  static constexpr int kListHeight = 200;

  Win32ComboBox(Container& parent, ComboBox& owner) : Win32Control(owner, &ParentOf(parent)), combo_(owner) {
    Attach(CreateChild("COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP));
  }

  void SetText(const std::string& text) override { SetWindowCaption(text); }

  // The height is kept because a new font or row height alters the closed box later, and
  // FitClosedHeight then needs the wanted value. For a height of 21 the window is asked to be 221
  // high, 200 of it for the list, and the closed part is then fitted to 21.
  void SetGeometry(int left, int top, int width, int height) override {
    height_ = height;
    // The window's height given here is the dropped-down one.
    Move(left, top, width, height + kListHeight);
    FitClosedHeight();
  }

  // Clearing the list clears the edit field as well, so the text is set after the items are in.
  // The flag stays up throughout, and the refill is not reported as typing or picking.
  void SetItems(const std::vector<std::string>& items, const std::string& text) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    ::SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
      ::SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    ::SetWindowTextA(Handle(), text.c_str());
    changing_ = false;
  }

  // Sets the text with reports held back and then sends the one notification itself.
  // SetTextQuietly has lowered the flag by then, as it must, since Command ignores everything
  // while it is up.
  void UserType(const std::string& text) override {
    if (Handle() == nullptr) return;
    SetTextQuietly(Handle(), text, changing_);
    Notify(CBN_EDITCHANGE);  // what typing delivers
  }

  // CB_SETCURSEL does not notify the parent, so the notification is sent by hand once the flag is
  // down. An index outside the list removes the selection; Command then reads CB_ERR and reports
  // nothing.
  void UserPick(int index) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    ::SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    changing_ = false;
    Notify(CBN_SELCHANGE);  // what picking from the list delivers
  }

  // The list's rows (Wine keeps its own height for a list it draws itself).
  void SetItemHeight(int height) override {
    if (Handle() == nullptr) return;
    ::SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, height);
    // Component 0 in the call above stands for the list's rows; FitClosedHeight works on component
    // -1, the selection field.
    FitClosedHeight();
  }

  // A new font gives the box the height of its text again.
  void FontApplied() override { FitClosedHeight(); }

  void Command(WORD code) override {
    if (changing_) return;
    if (code == CBN_EDITCHANGE) {
      NativeEvents::TextEdited(combo_, WindowText(Handle()));
    } else if (code == CBN_SELCHANGE) {
      // At CBN_SELCHANGE the edit field may still show the old text, so the picked item is read
      // from the list itself.
      const LRESULT index = ::SendMessageA(Handle(), CB_GETCURSEL, 0, 0);
      if (index == CB_ERR) return;
      const LRESULT length = ::SendMessageA(Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
      // One character more than the length, for the terminator that CB_GETLBTEXT writes. It is cut
      // off again below, and a failed length counts as 0.
      std::string item(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
      ::SendMessageA(Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
      NativeEvents::Picked(combo_, item);
    }
  }

  // The box's own white, as the system draws it.
  HBRUSH Colors(HDC /*dc*/) override { return nullptr; }

 private:
  // Sends what the system would send for a real action, so the simulated one takes the same way
  // through the parent's Message to Command. SendMessageA returns after the handlers have run.
  void Notify(WORD code) {
    ::SendMessageA(ParentHandle(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(Handle()), code),
                   reinterpret_cast<LPARAM>(Handle()));
  }

  // The closed box takes the height the form gives it: its selection field
  // grows or shrinks by the difference. (Systems count the field's height
  // differently, so the result is measured, and corrected once more if need be.)
  void FitClosedHeight() {
    // height_ is 0 until SetGeometry has been called, so the call made through FontApplied during
    // construction does nothing.
    if (Handle() == nullptr || height_ <= 0) return;
    LRESULT field = ::SendMessageA(Handle(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    if (field == CB_ERR) return;
    for (int attempt = 0; attempt < 3; ++attempt) {
      RECT area;
      ::GetWindowRect(Handle(), &area);
      const int closed = area.bottom - area.top;
      if (closed == height_) return;
      // Adds the measured difference to the field. With 21 wanted, 24 measured and a field of 16,
      // the new field is 16 + (21 - 24) = 13; the next round measures again and stops if the box
      // is now 21. The field never goes below 1, and three corrections are the limit.
      field = std::max<LRESULT>(field + (height_ - closed), 1);
      ::SendMessageA(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
  }

  ComboBox& combo_;
  int height_ = 0;
};

class Win32Edit : public Win32Control, public NativeEdit {
 public:
  Win32Edit(Container& parent, Edit& owner) : Win32Control(owner, &ParentOf(parent)), edit_(owner) {
    Attach(CreateChild("EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE));
  }

  void SetText(const std::string& text) override { SetWindowCaption(text); }

  // Unlike the combo box, this does not look at changing_, so SetText also ends in a TextChanged
  // event, before it returns.
  void Command(WORD code) override {
    // Every change, from code too, keeps the model's text.
    if (code == EN_CHANGE) NativeEvents::TextChanged(edit_, WindowText(Handle()));
  }

  HBRUSH Colors(HDC /*dc*/) override { return nullptr; }

 private:
  Edit& edit_;
};

// A read-only edit control of several lines. Tab leaves it (a multi-line edit
// control would keep it), Enter goes on to the form; its lines end with CR LF.
class Win32Memo : public Win32Control, public NativeMemo {
 public:
  Win32Memo(Container& parent, Memo& owner) : Win32Control(owner, &ParentOf(parent)) {
    Attach(CreateChild("EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                       WS_EX_CLIENTEDGE));
  }

  // Brings both kinds of line end to CR LF by dropping each CR and writing a new one before each
  // LF: "a\nb" and "a\r\nb" both give "a\r\nb". A CR without an LF disappears.
  void SetText(const std::string& text) override {
    std::string lines;
    for (char c : text) {
      if (c == '\n') lines += '\r';
      if (c != '\r') lines += c;
    }
    SetWindowCaption(lines);
  }

 protected:
  // The dialog manager asks by WM_GETDLGCODE which keys the control wants. The control answers
  // first and two bits are then removed, so Tab and Enter pass on while the other wishes, such as
  // the arrow keys, remain.
  bool ChildMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    if (message != WM_GETDLGCODE) return false;
    result = ::DefSubclassProc(Handle(), message, wparam, lparam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    return true;
  }
};

class Win32TrackBar : public Win32Control, public NativeTrackBar {
 public:
  Win32TrackBar(Container& parent, TrackBar& owner) : Win32Control(owner, &ParentOf(parent)), bar_(owner) {
    // Ticks at the top, none drawn; the thumb's length is ours.
    Attach(CreateChild(TRACKBAR_CLASSA, TBS_HORZ | TBS_TOP | TBS_NOTICKS | TBS_FIXEDLENGTH | WS_TABSTOP));
  }

  // The first call does not redraw and the second does, so the bar is painted once with both
  // limits in place.
  void SetRange(int min, int max) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    ::SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min);
    ::SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max);
    changing_ = false;
  }

  void SetPosition(int position) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    ::SendMessageA(Handle(), TBM_SETPOS, TRUE, position);
    changing_ = false;
  }

  void SetTickFrequency(int frequency) override {
    if (Handle() != nullptr) ::SendMessageA(Handle(), TBM_SETTICFREQ, static_cast<WPARAM>(frequency), 0);
  }

  // Takes effect because the bar was created with TBS_FIXEDLENGTH.
  void SetThumbLength(int length) override {
    if (Handle() != nullptr) ::SendMessageA(Handle(), TBM_SETTHUMBLENGTH, static_cast<WPARAM>(length), 0);
  }

  // The position is asked of the bar, since the scroll message carries it for some kinds of
  // movement and not for others, such as the arrow keys.
  void HorizontalScroll() override {
    if (changing_) return;
    NativeEvents::Moved(bar_, static_cast<int>(::SendMessageA(Handle(), TBM_GETPOS, 0, 0)));
  }

 private:
  TrackBar& bar_;
};

class Win32ProgressBar : public Win32Control, public NativeProgressBar {
 public:
  Win32ProgressBar(Container& parent, ProgressBar& owner) : Win32Control(owner, &ParentOf(parent)) {
    Attach(CreateChild(PROGRESS_CLASSA, PBS_SMOOTH));
  }

  // PBM_SETRANGE32 takes full integers, where the older range message packs both limits into 16
  // bits each.
  void SetRange(int min, int max) override {
    if (Handle() != nullptr) ::SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min), max);
  }
  void SetPosition(int position) override {
    if (Handle() != nullptr) ::SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
};

// The panels' right edges are the sums of the widths; the last reaches the
// window's right edge.
class Win32StatusBar : public Win32Control, public NativeStatusBar {
 public:
  Win32StatusBar(Container& parent, StatusBar& owner) : Win32Control(owner, &ParentOf(parent)) {
    // Our layout places it: no alignment of its own.
    Attach(CreateChild(STATUSCLASSNAMEA, SBARS_SIZEGRIP | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER));
  }

  // Turns widths into right edges: 100, 50 and 80 become 100, 150 and 230, and the last is then
  // replaced by -1, which the status bar takes as its own right border. The early return for an
  // empty list is needed because back() requires an element.
  void SetPanels(const std::vector<int>& widths, const std::vector<std::string>& texts) override {
    if (Handle() == nullptr || widths.empty()) return;
    std::vector<int> edges;
    int edge = 0;
    for (int width : widths) {
      edge += width;
      edges.push_back(edge);
    }
    edges.back() = -1;
    ::SendMessageA(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (std::size_t i = 0; i < texts.size(); ++i) SetPanelText(static_cast<int>(i), texts[i]);
  }

  void SetPanelText(int index, const std::string& text) override {
    if (Handle() == nullptr) return;
    ::SendMessageA(Handle(), SB_SETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
  }
};

// A list view in report mode: one row selected at a time, the whole row.
class Win32Table : public Win32Control, public NativeTable {
 public:
  Win32Table(Container& parent, Table& owner) : Win32Control(owner, &ParentOf(parent)), table_(owner) {
    Attach(CreateChild(WC_LISTVIEWA,
                       LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP,
                       WS_EX_CLIENTEDGE));
    // Extended list view styles cannot be given at creation; they are set by a message, with the
    // bits to change as the first argument.
    if (Handle() != nullptr) {
      ::SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    }
  }

  void SetColumns(const std::vector<std::string>& titles, const std::vector<int>& widths) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    ::SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
    // Deletes column 0 until the call fails, which happens when no column is left.
    while (::SendMessageA(Handle(), LVM_DELETECOLUMN, 0, 0) != FALSE) {
    }
    // Must come before the loop below, as ColumnWidth reads the titles and widths from these
    // members.
    titles_ = titles;
    widths_ = widths;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      LVCOLUMNA column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      column.pszText = const_cast<char*>(titles[i].c_str());
      column.cx = ColumnWidth(i);
      column.iSubItem = static_cast<int>(i);
      ::SendMessageA(Handle(), LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    changing_ = false;
  }

  // Replaces all rows with drawing switched off, so the table repaints once at the end. An item is
  // inserted with its first column's text and the other columns are filled in after it. A row
  // without cells still becomes an item, with empty text. The old selection goes with the old
  // items and is not reported.
  void SetRows(const std::vector<std::vector<std::string>>& rows) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    ::SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t row = 0; row < rows.size(); ++row) {
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(row);
      item.pszText = const_cast<char*>(rows[row].empty() ? "" : rows[row][0].c_str());
      ::SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
      for (std::size_t column = 1; column < rows[row].size(); ++column) {
        // Calls the helper and not SetCell, which would lower changing_ in the middle of the
        // refill.
        SetText(static_cast<int>(row), static_cast<int>(column), rows[row][column]);
      }
    }
    ::SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(Handle(), nullptr, TRUE);
    changing_ = false;
  }

  void SetCell(int row, int column, const std::string& text) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    SetText(row, column, text);
    changing_ = false;
  }

  // Clears the selection and focus of all rows first, so a negative row means no selection.
  // Otherwise the row is selected, focused and scrolled into view, and no event is raised.
  void SetSelectedRow(int row) override {
    if (Handle() == nullptr) return;
    changing_ = true;
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // -1: every row.
    ::SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    if (row >= 0) {
      item.state = LVIS_SELECTED | LVIS_FOCUSED;
      ::SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      ::SendMessageA(Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    }
    changing_ = false;
  }

  // Lets through changes of the selected bit; a row that merely gains or loses the focus is
  // ignored. When the selection moves from row 2 to row 5, row 5 is reported at once, while the
  // loss in row 2 is looked at later by Deferred.
  void Notified(const NMHDR& header) override {
    if (header.code != LVN_ITEMCHANGED || changing_) return;
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if ((change.uChanged & LVIF_STATE) == 0 || ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) == 0)
      return;
    if ((change.uNewState & LVIS_SELECTED) != 0) {
      NativeEvents::RowSelected(table_, change.iItem);
    } else {
      // A row lost the selection: another may take it in the same move, so
      // look once this move's notifications are through.
      PostDeferred();
    }
  }

  // Asks for the selected row as it is now. With none left the answer is -1, and that is reported
  // as the row. If another row has taken the selection, it is reported again here, so RowSelected
  // may come twice for one move.
  void Deferred() override {
    if (Handle() == nullptr) return;
    NativeEvents::RowSelected(
        table_,
        static_cast<int>(::SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
  }

  // The list's own colours, as the system draws them.
  HBRUSH Colors(HDC /*dc*/) override { return nullptr; }

  // The header's titles take the new font's room.
  void FontApplied() override {
    // During construction titles_ is still empty, so the call made by Attach does nothing.
    for (std::size_t i = 0; i < titles_.size(); ++i) {
      ::SendMessageA(Handle(), LVM_SETCOLUMNWIDTH, i, MAKELPARAM(ColumnWidth(i), 0));
    }
  }

 private:
  // A column as wide as it was asked to be, and at least as wide as its
  // title needs in the header's font, so that the title is never cut.
  int ColumnWidth(std::size_t column) const {
    // A title without a matching width counts as asked for 0 and so gets the width of its text.
    const int asked = column < widths_.size() ? widths_[column] : 0;
    return std::max(asked, TitleWidth(titles_[column]));
  }

  // What a title takes in the header: its text in the header's font, and the
  // header's margin on either side of it (three edges each, as the header
  // draws it) and the divider's.
  int TitleWidth(const std::string& title) const {
    if (title.empty()) return 0;
    const auto header = reinterpret_cast<HWND>(::SendMessageA(Handle(), LVM_GETHEADER, 0, 0));
    const HWND measured = header != nullptr ? header : Handle();
    // Null means that the window was never given a font. The header's font is tried first, then
    // the list's, then a stock font, so that there is something to measure with.
    auto font = reinterpret_cast<HFONT>(::SendMessageA(measured, WM_GETFONT, 0, 0));
    if (font == nullptr) font = reinterpret_cast<HFONT>(::SendMessageA(Handle(), WM_GETFONT, 0, 0));
    if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    const HDC dc = ::GetDC(measured);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(measured, dc);
    const int edge = ::GetSystemMetrics(SM_CXEDGE);
    // Three edges of margin on each side and two for the divider, eight in all: with an edge of 2
    // pixels, a text 40 wide needs 40 + 12 + 4 = 56.
    return static_cast<int>(size.cx) + 2 * 3 * edge + 2 * edge;
  }

  // Leaves changing_ alone; SetRows and SetCell raise the flag around it. The cast is needed
  // because the structure is also used for reading, while this message does not write to the text.
  void SetText(int row, int column, const std::string& text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    ::SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }

  Table& table_;
  // Kept because a new font means working out the column widths again, long after SetColumns.
  std::vector<std::string> titles_;  // the columns' titles, and the widths asked for
  std::vector<int> widths_;
};

// The top-level window; its geometry is its client area's size.
class Win32Window : public Win32Control, public NativeWindow {
 public:
  // Used both to create the window and to work out its frame in SetGeometry. The two must agree,
  // or the client area would come out at the wrong size.
  static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  static constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

  explicit Win32Window(Form& owner) : Win32Control(owner, nullptr), form_(owner) {
    RegisterOwnClass("TarvoForm");
    // Creating the window sends messages at once, while the form that owns it is still being
    // built. The flag keeps them from raising events on it.
    creating_ = true;
    CreateOwn("TarvoForm", kStyle, kExStyle, nullptr);
    creating_ = false;
    Attach(Handle());
  }

  ~Win32Window() override {
    for (HICON icon : icons_) ::DestroyIcon(icon);
  }

  // The size given is that of the client area, and the frame is added around it. If the frame
  // takes 8 pixels on each side and at the bottom and 31 at the top, 400 by 300 becomes a window
  // of 416 by 339. The position is ignored here; CenterOnScreen sets it.
  void SetGeometry(int /*left*/, int /*top*/, int width, int height) override {
    if (Handle() == nullptr) return;
    RECT outer{0, 0, width, height};
    ::AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    ::SetWindowPos(Handle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void SetVisible(bool visible) override {
    if (Handle() != nullptr) ::ShowWindow(Handle(), visible ? SW_SHOW : SW_HIDE);
  }

  void SetText(const std::string& text) override { SetWindowCaption(text); }
  void SetColor(Color background) override { SetBackground(background); }
  void SetFont(const Font& font) override { SetOwnFont(font); }

  void SetIcon(int width, int height, const std::uint32_t* argb) override {
    if (Handle() == nullptr) return;
    for (HICON icon : icons_) ::DestroyIcon(icon);
    icons_.clear();
    // A program that carries its icon as a resource (the same image, made from
    // the same pixels when it was built) shows that one at the sizes the
    // system wants; otherwise the window's icon is made from the pixels.
    const HINSTANCE module = Module();
    if (::FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */) != nullptr) {
      for (int which : {ICON_BIG, ICON_SMALL}) {
        // Each of the two icons is loaded at the size the system uses for it, instead of one being
        // scaled.
        const int size = ::GetSystemMetrics(which == ICON_BIG ? SM_CXICON : SM_CXSMICON);
        if (auto icon =
                static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, 0))) {
          icons_.push_back(icon);
          ::SendMessageA(Handle(), WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(icon));
        }
      }
      return;
    }
    if (HICON icon = IconFromPixels(width, height, argb)) {
      icons_.push_back(icon);
      ::SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      ::SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
  }

  // Centres the window by its measured outer size, so the size must have been set before. The work
  // area leaves out the task bar, and its left and top are added because a monitor need not start
  // at 0. In an area from 0 to 1920, a window 416 wide goes to 752.
  void CenterOnScreen(int /*width*/, int /*height*/) override {
    if (Handle() == nullptr) return;
    RECT window;
    ::GetWindowRect(Handle(), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoA(::MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& area = monitor.rcWork;
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    ::SetWindowPos(Handle(), nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void Show() override {
    if (Handle() == nullptr) return;
    ::ShowWindow(Handle(), SW_SHOW);
    ::SetForegroundWindow(Handle());
  }

  // Sends the same message as the user's close button and returns after the form has been told.
  void Close() override {
    if (Handle() != nullptr) ::SendMessageA(Handle(), WM_CLOSE, 0, 0);
  }

  // An id that is already known has its keys replaced and keeps its place. The order matters when
  // two ids have the same keys, as TakeShortcut stops at the first match.
  void SetShortcut(int id, const Shortcut& shortcut) override {
    for (auto& [known_id, known] : shortcuts_) {
      if (known_id == id) {
        known = shortcut;
        return;
      }
    }
    shortcuts_.emplace_back(id, shortcut);
  }

  // A key pressed within the window, with the modifiers held: true when it
  // was one of the form's shortcuts (which then ran).
  bool TakeShortcut(WPARAM key) {
    if (released_) return false;
    // The high bit tells whether the key is held. The three modifiers must match exactly, so
    // Ctrl+Shift+S does not run a shortcut for Ctrl+S.
    const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    for (const auto& [id, shortcut] : shortcuts_) {
      if (shortcut.ctrl == ctrl && shortcut.shift == shift && shortcut.alt == alt &&
          VirtualKeyOf(shortcut) == key) {
        // The id is copied out of the entry, because the handler may call SetShortcut, which can
        // move the entries. For the same reason the loop is left right after the call.
        const int taken = id;
        Guarded([&] { NativeEvents::ShortcutPressed(form_, taken); });
        return true;
      }
    }
    return false;
  }

  // From here on Message and TakeShortcut raise no more events on the form, though the window may
  // still exist.
  void Release() override { released_ = true; }

 protected:
  LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
    // Returning with handled still false leaves the message to the system's default procedure.
    // This also stops the routing of the children's notifications.
    if (creating_ || released_) return 0;
    switch (message) {
      case WM_SIZE:
        // A minimized window reports a size of zero, which must not reach the form's layout.
        if (wparam != SIZE_MINIMIZED) NativeEvents::Resized(form_, LOWORD(lparam), HIWORD(lparam));
        return 0;
      case WM_CLOSE:
        // Closing hides the window; the form decides what else happens.
        NativeEvents::Closed(form_);
        // Without this the default procedure would destroy the window on WM_CLOSE.
        handled = true;
        return 0;
      default:
        return Win32Control::Message(message, wparam, lparam, handled);
    }
  }

 private:
  // Makes an icon from width times height pixels of 32 bits each, alpha in the top byte, as the
  // four masks describe. Returns null when the bitmap cannot be made.
  static HICON IconFromPixels(int width, int height, const std::uint32_t* argb) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;  // top-down, as the pixels come
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = ::GetDC(nullptr);
    const HBITMAP colour =
        ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (colour == nullptr || bits == nullptr) return nullptr;
    // The cast comes before the multiplication, so the product is worked out in the wider type.
    // The pixel memory belongs to the bitmap and goes with it.
    std::copy(argb, argb + static_cast<std::ptrdiff_t>(width) * height, static_cast<std::uint32_t*>(bits));
    const HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    // The icon gets its own copies of both bitmaps, so they are deleted here whether or not it
    // succeeded.
    const HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(colour);
    return icon;
  }

  // Function keys are mapped by their distance from F1, so the constants from kF1 to kF12 must be
  // consecutive: F5 is VK_F1 + 4. Letters must be capitals, since a small s has the code 0x73,
  // which is the key F4.
  static WPARAM VirtualKeyOf(const Shortcut& shortcut) {
    if (shortcut.key == Shortcut::kEscape) return VK_ESCAPE;
    if (shortcut.key >= Shortcut::kF1 && shortcut.key <= Shortcut::kF12) {
      return static_cast<WPARAM>(VK_F1 + (shortcut.key - Shortcut::kF1));
    }
    return static_cast<WPARAM>(shortcut.key);  // the letters' and digits' keys are their characters
  }

  Form& form_;
  // Owned here, because WM_SETICON does not take the icons over. They are destroyed when new ones
  // are set and when the window object goes.
  std::vector<HICON> icons_;
  std::vector<std::pair<int, Shortcut>> shortcuts_;
  bool creating_ = false;
  bool released_ = false;  // the form is going
};

// --- Timers --------------------------------------------------------------------------

class Win32Timer;

// A message-only window of the thread that receives every timer's WM_TIMER,
// whichever loop (ours, a message box's, a dialog's) dispatches it.
class TimerWindow {
 public:
  // Made at the first use, on the thread that asks. WM_TIMER is delivered to that thread, so its
  // message loop has to run for the timers to expire.
  static TimerWindow& Instance() {
    static TimerWindow window;
    return window;
  }

  HWND Handle() const { return hwnd_; }
  // Numbers go up and are not used again, so a WM_TIMER still queued for a timer that has gone
  // finds no entry, and cannot reach a newer timer.
  UINT_PTR Add(Win32Timer* timer) {
    const UINT_PTR id = next_id_++;
    timers_[id] = timer;
    return id;
  }
  void Remove(UINT_PTR id) { timers_.erase(id); }

 private:
  TimerWindow() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = Module();
    wc.lpszClassName = "TarvoTimers";
    ::RegisterClassExA(&wc);
    // HWND_MESSAGE makes a window that is never shown and exists just to receive messages. If it
    // cannot be made, Start finds a null handle and does nothing.
    hwnd_ = ::CreateWindowExA(0, "TarvoTimers", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Module(), nullptr);
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND hwnd_ = nullptr;
  UINT_PTR next_id_ = 1;
  std::unordered_map<UINT_PTR, Win32Timer*> timers_;
};

class Win32Timer : public NativeTimer {
 public:
  explicit Win32Timer(Timer& owner) : owner_(owner), id_(TimerWindow::Instance().Add(this)) {}
  // Stops the system's timer first and then takes the address out of the map, so that no later
  // message can lead to the deleted object.
  ~Win32Timer() override {
    Stop();
    TimerWindow::Instance().Remove(id_);
  }

  // Setting a timer that already runs replaces it, as the window and id are the same, so the
  // interval starts anew. running_ stays false if the system refuses the timer.
  void Start(std::uint32_t milliseconds) override {
    const HWND window = TimerWindow::Instance().Handle();
    if (window == nullptr) return;
    interval_ = milliseconds;
    last_ = ::GetTickCount64();
    running_ = ::SetTimer(window, id_, milliseconds, nullptr) != 0;
  }

  void Stop() override {
    if (running_) ::KillTimer(TimerWindow::Instance().Handle(), id_);
    running_ = false;
  }

  // Gives -1 for a stopped timer. With an interval of 1000, 300 milliseconds after the start it
  // gives 700, and after 1200, when the expiry is late, it gives 0 and not a negative number.
  std::int64_t Remaining() const override {
    if (!running_) return -1;
    const auto elapsed = static_cast<std::int64_t>(::GetTickCount64() - last_);
    return std::max<std::int64_t>(static_cast<std::int64_t>(interval_) - elapsed, 0);
  }

  // The system's timer repeats until it is stopped, so the next interval is counted from here. The
  // time is noted before the event: the handler then sees a full interval remaining, and a Start
  // of its own is not overwritten afterwards.
  void Expired() {
    if (!running_) return;  // an expiry that was queued before Stop
    last_ = ::GetTickCount64();
    NativeEvents::Expired(owner_);
  }

 private:
  Timer& owner_;
  UINT_PTR id_;
  std::uint32_t interval_ = 0;
  ULONGLONG last_ = 0;
  bool running_ = false;
};

LRESULT CALLBACK TimerWindow::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Instance() may be called for WM_TIMER alone. The window's first messages arrive while
  // Instance() is still constructing the object, and calling it again then would re-enter an
  // unfinished initialisation.
  if (message == WM_TIMER) {
    auto& timers = Instance().timers_;
    if (const auto found = timers.find(wparam); found != timers.end()) {
      // Copied out of the map, because the handler may create or delete timers and so change the
      // map under the iterator.
      Win32Timer* timer = found->second;
      Guarded([&] { timer->Expired(); });
    }
    return 0;
  }
  return ::DefWindowProcA(hwnd, message, wparam, lparam);
}

// --- The loop's keys -------------------------------------------------------------------

// Enter in one of our forms: the form's buttons take it, unless an open
// drop-down list wants it to close.
bool HandleEnter(HWND target) {
  const HWND root = ::GetAncestor(target, GA_ROOT);
  // A message may be meant for any window within the form, so the form is found through the root
  // window. Other windows, such as a message box, give no form and keep their own handling of
  // Enter.
  Win32Control* window = Win32Control::FromHandle(root);
  auto* form = window != nullptr ? dynamic_cast<Form*>(&window->Owner()) : nullptr;
  if (form == nullptr) return false;
  // The focus is usually in the combo box's inner edit field; FromHandle climbs from there to the
  // combo box.
  Win32Control* focused = Win32Control::FromHandle(::GetFocus());
  if (focused != nullptr && dynamic_cast<ComboBox*>(&focused->Owner()) != nullptr &&
      ::SendMessageA(focused->Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0) {
    return false;
  }
  bool taken = false;
  Guarded(
      [&] { taken = NativeEvents::EnterPressed(*form, focused != nullptr ? &focused->Owner() : nullptr); });
  // False when the form did not want the key, and DispatchLoopMessage then goes on with it.
  return taken;
}

// A key pressed in one of our forms: the form's shortcuts take it, unless it
// is Esc and an open drop-down list wants it to close.
bool HandleShortcut(HWND target, WPARAM key) {
  const HWND root = ::GetAncestor(target, GA_ROOT);
  auto* window = dynamic_cast<Win32Window*>(Win32Control::FromHandle(root));
  if (window == nullptr) return false;
  if (key == VK_ESCAPE) {
    Win32Control* focused = Win32Control::FromHandle(::GetFocus());
    if (focused != nullptr && dynamic_cast<ComboBox*>(&focused->Owner()) != nullptr &&
        ::SendMessageA(focused->Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0) {
      return false;
    }
  }
  // Other keys go to the shortcuts even while a list is open; the exception above is for Esc
  // alone.
  return window->TakeShortcut(key);
}

}  // namespace

// Offers each message in a fixed order: shortcuts, Enter, the dialog manager, ordinary dispatch. A
// key taken by one of the first two goes no further, so TranslateMessage makes no character of it.
// WM_SYSKEYDOWN is included because keys pressed together with Alt arrive that way.
void DispatchLoopMessage(MSG& message) {
  if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && message.hwnd != nullptr &&
      HandleShortcut(message.hwnd, message.wParam)) {
    return;
  }
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd != nullptr &&
      HandleEnter(message.hwnd)) {
    return;
  }
  if (message.hwnd != nullptr) {
    const HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
    Win32Control* window = Win32Control::FromHandle(root);
    // The dialog manager moves the focus on Tab and the arrow keys. When it returns true it has
    // already dispatched the message, and going on would deliver it twice.
    if (window != nullptr && dynamic_cast<Form*>(&window->Owner()) != nullptr &&
        ::IsDialogMessageA(root, &message)) {
      return;
    }
  }
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
}

}  // namespace tarvo::gui::win32

namespace tarvo::gui {

using win32::Win32Bevel;
using win32::Win32Button;
using win32::Win32CheckBox;
using win32::Win32ComboBox;
using win32::Win32Edit;
using win32::Win32Label;
using win32::Win32Memo;
using win32::Win32Panel;
using win32::Win32ProgressBar;
using win32::Win32StatusBar;
using win32::Win32Table;
using win32::Win32Timer;
using win32::Win32TrackBar;
using win32::Win32Window;

// These functions are where the controls get this backend's objects. For the child kinds the
// parent must already have its native control, since the constructors take its window through
// ParentOf.
std::unique_ptr<NativeWindow> MakeNativeWindow(Form& owner) { return std::make_unique<Win32Window>(owner); }
std::unique_ptr<NativeLabel> MakeNativeLabel(Container& parent, Label& owner) {
  return std::make_unique<Win32Label>(parent, owner);
}
std::unique_ptr<NativePanel> MakeNativePanel(Container& parent, Panel& owner) {
  return std::make_unique<Win32Panel>(parent, owner);
}
std::unique_ptr<NativeBevel> MakeNativeBevel(Container& parent, Bevel& owner) {
  return std::make_unique<Win32Bevel>(parent, owner);
}
std::unique_ptr<NativeCheckBox> MakeNativeCheckBox(Container& parent, CheckBox& owner) {
  return std::make_unique<Win32CheckBox>(parent, owner);
}
std::unique_ptr<NativeButton> MakeNativeButton(Container& parent, Button& owner) {
  return std::make_unique<Win32Button>(parent, owner);
}
std::unique_ptr<NativeComboBox> MakeNativeComboBox(Container& parent, ComboBox& owner) {
  return std::make_unique<Win32ComboBox>(parent, owner);
}
std::unique_ptr<NativeEdit> MakeNativeEdit(Container& parent, Edit& owner) {
  return std::make_unique<Win32Edit>(parent, owner);
}
std::unique_ptr<NativeTrackBar> MakeNativeTrackBar(Container& parent, TrackBar& owner) {
  return std::make_unique<Win32TrackBar>(parent, owner);
}
std::unique_ptr<NativeProgressBar> MakeNativeProgressBar(Container& parent, ProgressBar& owner) {
  return std::make_unique<Win32ProgressBar>(parent, owner);
}
std::unique_ptr<NativeMemo> MakeNativeMemo(Container& parent, Memo& owner) {
  return std::make_unique<Win32Memo>(parent, owner);
}
std::unique_ptr<NativeTable> MakeNativeTable(Container& parent, Table& owner) {
  return std::make_unique<Win32Table>(parent, owner);
}
std::unique_ptr<NativeStatusBar> MakeNativeStatusBar(Container& parent, StatusBar& owner) {
  return std::make_unique<Win32StatusBar>(parent, owner);
}
// A timer needs no parent: its messages go to the shared TimerWindow.
std::unique_ptr<NativeTimer> MakeNativeTimer(Timer& owner) { return std::make_unique<Win32Timer>(owner); }

}  // namespace tarvo::gui
