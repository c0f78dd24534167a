// The controls' own rules, the same on every window system; the backend's
// native controls (native.h) show what these say.
#include "platform/gui/controls.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/native.h"
#include "platform/text/exception.h"

namespace tarvo::gui {

// An empty handler is simply skipped, so callers need not test an event before raising it. Because
// nothing the handler throws gets past here, the caller's remaining steps still run: WidgetClosed,
// for instance, reaches Terminate even if OnClose threw.
void Guard(const Event& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const tarvo::Exception& e) {
    ShowMessage(e.Message);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  } catch (...) {
    ShowMessage("Unknown exception");
  }
}

// --- Control -------------------------------------------------------------------

Control::Control(Container* parent, std::unique_ptr<NativeControl> native)
    : parent_(parent), native_(std::move(native)) {
  if (parent_ != nullptr) {
    // The place in this list is the creation order that Realign and CollectDefaults follow. The
    // parent must therefore be alive here, and the list holds plain pointers that own nothing.
    parent_->children_.push_back(this);
    if (native_) {
      native_->SetGeometry(0, 0, 0, 0);
      native_->SetVisible(true);  // shown with its parent
    }
  } else {
    visible_ = false;  // a window starts hidden
  }
}

// Leaving the parent's list keeps a later Realign from touching a dead control. If the container
// went first, its destructor has already set parent_ to null and there is no list left to leave.
Control::~Control() {
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Members die in reverse order of declaration, so without this the strings declared after
  // native_ would be gone before the native control. The reset makes the native control go while
  // the rest of the control still stands.
  native_.reset();
}

bool Control::HasWindow() const { return native_ && native_->Exists(); }

void Control::SetBounds(int left, int top, int width, int height) {
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  // Only SetBounds records the design top. Layout moves top_ but not this, so repeated realigning
  // cannot change the order of bottom-aligned siblings.
  design_top_ = top;
  width_ = width;
  height_ = height;
  ApplyGeometry();
  // The control's own children are laid out first, for the size just given. The parent's layout
  // may then choose another size for an aligned control, and SetGeometryFromLayout calls Resized
  // again in that case.
  if (resized) Resized();
  ParentRealign();
}

void Control::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  ApplyGeometry();
  Resized();
  ParentRealign();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (native_) native_->SetVisible(visible);
  // Hidden controls take no space, so the siblings must close the gap or make room. The layout
  // also skips a hidden control, so one that reappears gets its up-to-date place from this call.
  ParentRealign();
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (native_) native_->SetEnabled(enabled);
}

void Control::SetAccessibleName(const std::string& name) {
  if (name == accessible_name_) return;  // a screen reader hears of changes only
  accessible_name_ = name;
  if (native_) native_->SetAccessibleName(name);
}

void Control::SetAccessibleDescription(const std::string& description) {
  if (description == accessible_description_) return;
  accessible_description_ = description;
  if (native_) native_->SetAccessibleDescription(description);
}

void Control::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  if (native_) native_->SetHint(hint);
}

void Control::SetAlign(Align align) {
  if (align == align_) return;
  align_ = align;
  // This calls the parent directly because ParentRealign does nothing for Align::None, and a
  // control that has just become None leaves space that its aligned siblings must fill.
  if (parent_ != nullptr) parent_->Realign();
}

void Control::ApplyGeometry() {
  // Only the native control sees the clamped size; the model keeps what it was given. A width of
  // -5 stays -5 in width_ while the native control gets 0.
  if (native_) native_->SetGeometry(left_, top_, std::max(width_, 0), std::max(height_, 0));
}

// There is no ApplyGeometry here, since the window system already has this size and only the model
// has to catch up.
void Control::TakeSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Resized();
  ParentRealign();
}

// Called by the parent's Realign, so it must not call ParentRealign: that would start the same
// layout again from within itself. It also leaves design_top_ alone. A container whose size
// changed still passes the change down through Resized.
void Control::SetGeometryFromLayout(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyGeometry();
  if (resized) Resized();
}

void Control::ParentRealign() {
  if (parent_ != nullptr && align_ != Align::None) parent_->Realign();
}

// --- Container -----------------------------------------------------------------

Container::~Container() {
  // Children that outlive their container lose it; their native controls went
  // with the container's.
  for (Control* child : children_) child->parent_ = nullptr;
}

// Works in three passes, since the client area is known only when both edges are taken. In a
// client area of 200 by 100, top controls 20 and 10 high move top to 30, a bottom one 15 high
// moves bottom to 85, and a client control gets (0, 30, 200, 55). Each control keeps its own
// height except the client-aligned one.
void Container::Realign() {
  const int width = std::max(ClientWidth(), 0);
  int top = 0;
  int bottom = std::max(ClientHeight(), 0);

  for (Control* child : children_) {
    if (child->align_ != Align::Top || !child->visible_) continue;
    child->SetGeometryFromLayout(0, top, width, child->height_);
    top += child->height_;
  }

  std::vector<Control*> bottoms;
  for (Control* child : children_) {
    if (child->align_ == Align::Bottom && child->visible_) bottoms.push_back(child);
  }
  // The greatest design top comes first and so lands lowest: of two controls designed at 300 and
  // 320, the one at 320 touches the bottom edge. With equal tops the stable sort keeps creation
  // order, so the one made first is lower.
  std::stable_sort(bottoms.begin(), bottoms.end(),
                   [](const Control* a, const Control* b) { return a->design_top_ > b->design_top_; });
  for (Control* child : bottoms) {
    bottom -= child->height_;
    child->SetGeometryFromLayout(0, bottom, width, child->height_);
  }

  // Neither edge moves in this pass, so several visible client-aligned controls would all get the
  // same rectangle. If the top and bottom ones overlap, the height becomes 0 rather than negative.
  for (Control* child : children_) {
    if (child->align_ != Align::Client || !child->visible_) continue;
    child->SetGeometryFromLayout(0, top, width, std::max(bottom - top, 0));
  }
}

// --- Label ---------------------------------------------------------------------

Label::Label(Container& parent)
    : Control(&parent, MakeNativeLabel(parent, *this)), native_(NativeAs<NativeLabel>()) {}

// The native_ used here is the label's own typed pointer, found by dynamic_cast and owned by
// Control. It is null when there is no native control of that kind, and the model is then updated
// alone; the other controls follow the same pattern.
void Label::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (native_ != nullptr) native_->SetText(caption);
  FitText();
}

void Label::SetFocusControl(Control* control) {
  focus_control_ = control;
  if (native_ != nullptr) native_->SetFocusControl(control);
}

void Label::SetWordWrap(bool wrap) {
  word_wrap_ = wrap;
  if (native_ != nullptr) native_->SetWordWrap(wrap);
  FitText();
}

void Label::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  FitText();
}

void Label::SetColor(Color background) {
  if (native_ != nullptr) native_->SetColor(background);
}

void Label::SetFont(const Font& font) {
  font_ = font;
  ApplyFont();
  FitText();
}

// A colour does not change the size of the text, so unlike SetFont this does not refit the label.
void Label::SetFontColor(Color color) {
  font_.color = color;
  ApplyFont();
}

void Label::ApplyFont() {
  if (native_ != nullptr) native_->SetFont(font_);
}

// Without a text size from the native control the label keeps the size it has. The same holds for
// a wrapping label and for one with auto size off.
void Label::FitText() {
  if (!auto_size_ || word_wrap_ || native_ == nullptr) return;
  const std::optional<Size> size = native_->TextSize();
  if (!size) return;
  // An aligned label takes only the height of its text, as its width belongs to the layout.
  // SetBounds would also store the laid-out top as the design top and could so reorder
  // bottom-aligned siblings.
  if (GetAlign() == Align::None) {
    SetBounds(Left(), Top(), size->width, size->height);
  } else {
    SetHeight(size->height);
  }
}

// --- Panel, Bevel ------------------------------------------------------------------

Panel::Panel(Container& parent) : Container(&parent, MakeNativePanel(parent, *this)) {}

Bevel::Bevel(Container& parent) : Control(&parent, MakeNativeBevel(parent, *this)) {}

// --- CheckBox ------------------------------------------------------------------------

CheckBox::CheckBox(Container& parent)
    : Control(&parent, MakeNativeCheckBox(parent, *this)), native_(NativeAs<NativeCheckBox>()) {}

void CheckBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (native_ != nullptr) native_->SetText(caption);
}

void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  // The state is stored before the native control hears of it. Should that control report the
  // change back through Toggled, the states are already equal and OnClick does not run twice.
  checked_ = checked;
  if (native_ != nullptr) native_->SetChecked(checked);
  // The handler runs from a copy, so it may assign a new OnClick or clear it without destroying
  // the function that is still running. The other events are raised the same way.
  const Event handler = OnClick;
  Guard(handler);
}

void CheckBox::Toggled(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  const Event handler = OnClick;
  Guard(handler);
}

// --- Button --------------------------------------------------------------------------

Button::Button(Container& parent)
    : Control(&parent, MakeNativeButton(parent, *this)), native_(NativeAs<NativeButton>()) {}

void Button::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (native_ != nullptr) native_->SetText(caption);
}

void Button::SetDefault(bool is_default) {
  default_ = is_default;
  if (native_ != nullptr) native_->SetDefault(is_default);
}

void Button::Click() {
  // Looks at the button's own flag only, not at the containers around it.
  if (!Enabled()) return;
  const Event handler = OnClick;
  Guard(handler);
}

// --- ComboBox ------------------------------------------------------------------------

ComboBox::ComboBox(Container& parent)
    : Control(&parent, MakeNativeComboBox(parent, *this)), native_(NativeAs<NativeComboBox>()) {}

std::string ComboBox::Text() const { return text_; }

void ComboBox::SetText(const std::string& text) {
  text_ = text;
  if (native_ != nullptr) native_->SetText(text);
}

void ComboBox::SetItems(const std::vector<std::string>& items) {
  items_ = items;
  // The text stays what it was, as it does in the class library.
  if (native_ != nullptr) native_->SetItems(items, text_);
}

std::vector<std::string> ComboBox::Items() const { return items_; }

void ComboBox::SetItemHeight(int height) {
  item_height_ = height;
  if (native_ != nullptr) native_->SetItemHeight(height);
}

void ComboBox::UserSetText(const std::string& text) {
  // With a live native control, text_ is not set here: the text comes back through
  // NativeEvents::TextEdited, which stores it and raises OnChange. Doing both here as well would
  // raise the event twice. Without one, this branch does the same two steps itself.
  if (native_ == nullptr || !native_->Exists()) {
    text_ = text;
    RaiseChange();
    return;
  }
  native_->UserType(text);  // reports back as typing does
}

void ComboBox::UserPick(int index) {
  // With an empty list every index is refused. The check comes before either branch, so a bad
  // index changes nothing and never reaches the native control.
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    throw std::out_of_range("ComboBox::UserPick: no item " + std::to_string(index));
  }
  if (native_ == nullptr || !native_->Exists()) {
    text_ = items_[static_cast<std::size_t>(index)];
    RaiseChange();
    return;
  }
  native_->UserPick(index);  // reports back as picking from the list does
}

void ComboBox::RaiseChange() {
  const Event handler = OnChange;
  Guard(handler);
}

// --- Edit ----------------------------------------------------------------------------

Edit::Edit(Container& parent)
    : Control(&parent, MakeNativeEdit(parent, *this)), native_(NativeAs<NativeEdit>()) {}

std::string Edit::Text() const { return text_; }

void Edit::SetText(const std::string& text) {
  text_ = text;
  if (native_ != nullptr) native_->SetText(text);
}

// --- Memo ----------------------------------------------------------------------------

Memo::Memo(Container& parent)
    : Control(&parent, MakeNativeMemo(parent, *this)), native_(NativeAs<NativeMemo>()) {}

void Memo::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (native_ != nullptr) native_->SetText(text);
}

// --- TrackBar ------------------------------------------------------------------------

TrackBar::TrackBar(Container& parent)
    : Control(&parent, MakeNativeTrackBar(parent, *this)), native_(NativeAs<NativeTrackBar>()) {
  if (native_ != nullptr) {
    native_->SetRange(min_, max_);
    native_->SetPosition(position_);
  }
}

void TrackBar::SetRange(int min, int max) {
  min_ = min;
  // std::clamp in MoveTo needs a minimum that is not above the maximum. SetRange(5, 3) therefore
  // gives the range 5 to 5, and a position of 0 then moves to 5 and raises OnChange.
  max_ = std::max(min, max);
  if (native_ != nullptr) native_->SetRange(min_, max_);
  MoveTo(position_);
}

void TrackBar::SetPosition(int position) { MoveTo(position); }

void TrackBar::MoveTo(int position) {
  position = std::clamp(position, min_, max_);
  // The native control gets the clamped position even when the model's does not change, so that
  // its thumb agrees with the model after a new range or a refused move.
  if (native_ != nullptr) native_->SetPosition(position);
  if (position == position_) return;
  position_ = position;
  const Event handler = OnChange;
  Guard(handler);
}

void TrackBar::SetFrequency(int frequency) {
  frequency_ = frequency;
  if (native_ != nullptr) native_->SetTickFrequency(frequency);
}

void TrackBar::SetThumbLength(int length) {
  thumb_length_ = length;
  if (native_ != nullptr) native_->SetThumbLength(length);
}

// --- ProgressBar -------------------------------------------------------------------

ProgressBar::ProgressBar(Container& parent)
    : Control(&parent, MakeNativeProgressBar(parent, *this)), native_(NativeAs<NativeProgressBar>()) {
  if (native_ != nullptr) {
    native_->SetRange(min_, max_);
    native_->SetPosition(position_);
  }
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  if (native_ != nullptr) native_->SetRange(min_, max_);
  // Pulls the position into the new range. With position 80, SetRange(0, 50) leaves it at 50; a
  // position that still fits is not sent to the native control again.
  SetPosition(position_);
}

void ProgressBar::SetPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  if (native_ != nullptr) native_->SetPosition(position);
}

// --- StatusBar ---------------------------------------------------------------------

StatusBar::StatusBar(Container& parent)
    : Control(&parent, MakeNativeStatusBar(parent, *this)), native_(NativeAs<NativeStatusBar>()) {}

void StatusBar::AddPanel(int width, const std::string& text) {
  // Texts and widths grow together, so one index serves both. The native control gets the full
  // lists each time; a negative width counts as 0.
  texts_.push_back(text);
  widths_.push_back(std::max(width, 0));
  if (native_ != nullptr) native_->SetPanels(widths_, texts_);
}

// A negative index becomes a huge unsigned number in the cast, so at() refuses it just as it does
// one past the end.
std::string StatusBar::PanelText(int index) const { return texts_.at(static_cast<std::size_t>(index)); }

void StatusBar::SetPanelText(int index, const std::string& text) {
  texts_.at(static_cast<std::size_t>(index)) = text;
  if (native_ != nullptr) native_->SetPanelText(index, text);
}

int StatusBar::PanelCount() const { return static_cast<int>(texts_.size()); }

// --- Table ---------------------------------------------------------------------------

Table::Table(Container& parent)
    : Control(&parent, MakeNativeTable(parent, *this)), native_(NativeAs<NativeTable>()) {}

void Table::SetColumns(const std::vector<Column>& columns) {
  columns_ = columns;
  rows_.clear();
  std::vector<std::string> titles;
  std::vector<int> widths;
  for (const Column& column : columns_) {
    titles.push_back(column.title);
    widths.push_back(std::max(column.width, 0));
  }
  if (native_ != nullptr) native_->SetColumns(titles, widths);
  // The native control is already without a selection, so this only updates the model. OnSelect
  // runs only if a row was selected before, and by then the handler sees the new columns and no
  // rows.
  Select(-1, true);  // the native's selection went with its rows
}

void Table::SetRows(const std::vector<std::vector<std::string>>& rows) {
  rows_ = rows;
  for (std::vector<std::string>& row : rows_) row.resize(columns_.size());
  if (native_ != nullptr) {
    native_->SetRows(rows_);
    // The native's selection went with its rows.
    if (selected_ >= 0 && selected_ < RowCount()) native_->SetSelectedRow(selected_);
  }
  Select(selected_ < RowCount() ? selected_ : -1, true);
}

const std::string& Table::Cell(int row, int column) const {
  return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

void Table::SetCell(int row, int column, const std::string& text) {
  std::string& cell = rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
  if (cell == text) return;
  cell = text;
  if (native_ != nullptr) native_->SetCell(row, column, text);
}

void Table::SetSelectedRow(int row) {
  if (row < -1 || row >= RowCount()) {
    throw std::out_of_range("Table::SetSelectedRow: no row " + std::to_string(row));
  }
  Select(row, false);
}

void Table::Select(int row, bool from_native) {
  if (row == selected_) return;
  // Stored before the native call, so an echo through RowSelected finds the same row and stops at
  // the check above. `from_native` avoids sending a selection back to the control it came from.
  selected_ = row;
  if (!from_native && native_ != nullptr) native_->SetSelectedRow(row);
  const Event handler = OnSelect;
  Guard(handler);
}

// --- Form ----------------------------------------------------------------------------

Form::Form() : Container(nullptr, MakeNativeWindow(*this)), native_(NativeAs<NativeWindow>()) {}

Form::~Form() {
  // This body runs before the destructors of Container and Control, so the native window still
  // exists here; Control destroys it last. The application may already be gone, hence the check on
  // its instance.
  if (native_ != nullptr) native_->Release();
  if (Application* app = Application::Instance()) app->ReleaseMainForm(*this);
}

void Form::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (native_ != nullptr) native_->SetText(caption);
}

void Form::SetColor(Color color) {
  if (native_ != nullptr) native_->SetColor(color);
}

void Form::SetFont(const Font& font) {
  if (native_ != nullptr) native_->SetFont(font);
}

void Form::SetIcon(int width, int height, const std::uint32_t* argb) {
  // An image without pixels is ignored and the icon stays as it was. Otherwise `argb` must hold
  // width times height values, 1024 for a 32 by 32 image.
  if (argb == nullptr || width <= 0 || height <= 0) return;
  if (native_ != nullptr) native_->SetIcon(width, height, argb);
}

void Form::CenterOnScreen() {
  center_on_show_ = true;
  if (native_ != nullptr) native_->CenterOnScreen(Width(), Height());
}

void Form::Show() {
  // shown_ is never cleared, so a form that was hidden and is shown again is not centred a second
  // time.
  if (!shown_ && center_on_show_) CenterOnScreen();
  shown_ = true;
  SetVisible(true);
  if (native_ != nullptr) native_->Show();
}

void Form::Close() {
  // Either branch ends in WidgetClosed, so OnClose and the end of the application do not depend on
  // there being a native window.
  if (native_ != nullptr && native_->Exists()) {
    native_->Close();  // reports back through WidgetClosed
  } else {
    WidgetClosed();
  }
}

void Form::AddShortcut(const std::string& keys, Event handler) {
  // Parse comes first: if it throws, the list of shortcuts is unchanged.
  const Shortcut shortcut = Shortcut::Parse(keys);
  for (auto& [known, known_handler] : shortcuts_) {
    if (known == shortcut) {
      // The entry keeps its index, and with it the id the native window knows, so nothing needs to
      // be registered again. Entries are never removed, which keeps all ids valid; the third
      // distinct combination has id 2.
      known_handler = std::move(handler);
      return;
    }
  }
  shortcuts_.emplace_back(shortcut, std::move(handler));
  if (native_ != nullptr) native_->SetShortcut(static_cast<int>(shortcuts_.size()) - 1, shortcut);
}

void Form::ShortcutPressed(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= shortcuts_.size()) return;
  // The copy also guards against the handler calling AddShortcut, which may move the vector's
  // elements while the handler runs.
  const Event handler = shortcuts_[static_cast<std::size_t>(id)].second;
  Guard(handler);
}

void Form::Destroy() {
  if (destroyed_) return;
  // Set before the handler runs, so a handler that itself calls Destroy does not start OnDestroy
  // again.
  destroyed_ = true;
  const Event handler = OnDestroy;
  Guard(handler);
}

// The native window is given its client size, not the size with the frame: a form of 408 by 327
// passes 400 by 300.
void Form::ApplyGeometry() {
  if (native_ != nullptr) {
    native_->SetGeometry(Left(), Top(), std::max(ClientWidth(), 0), std::max(ClientHeight(), 0));
  }
}

void Form::WidgetResized(int client_width, int client_height) {
  // Our own resizing comes back here with the size the model already has.
  if (client_width == std::max(ClientWidth(), 0) && client_height == std::max(ClientHeight(), 0)) return;
  // Adds the frame back, so a reported client area of 400 by 300 becomes a form of 408 by 327.
  // TakeSize then lays out the children. The comparison above clamps as ApplyGeometry does, so a
  // form 5 wide, with a client width of -3, is not changed by a report of 0.
  TakeSize(client_width + kFrameWidth, client_height + kFrameHeight);
}

void Form::WidgetClosed() {
  // Read before hiding, since SetVisible clears the flag. Closing a form that is already hidden
  // raises no OnClose, but a main form still ends the application, after its handler has run.
  const bool was_shown = Visible();
  SetVisible(false);
  if (was_shown) {
    const Event handler = OnClose;
    Guard(handler);
  }
  Application* app = Application::Instance();
  if (app != nullptr && app->MainForm() == this) app->Terminate();
}

namespace {

// Whether a control is shown within its window: it and every container up to
// the window are visible.
bool ShownInWindow(const Control& control) {
  // The loop ends at the control without a parent, the window itself, whose own flag is not
  // consulted.
  for (const Control* c = &control; c != nullptr && c->Parent() != nullptr; c = c->Parent()) {
    if (!c->Visible()) return false;
  }
  return true;
}

// The default buttons among a container's descendants, in creation order.
void CollectDefaults(const std::vector<Control*>& children, std::vector<Button*>& found) {
  // Goes depth first: the buttons inside a panel come before the siblings made after that panel,
  // even if those buttons were made later. EnterPressed takes the first usable one in this order.
  for (Control* child : children) {
    if (auto* button = dynamic_cast<Button*>(child); button != nullptr && button->Default()) {
      found.push_back(button);
    }
    if (auto* container = dynamic_cast<Container*>(child)) CollectDefaults(container->Children(), found);
  }
}

}  // namespace

bool Form::EnterPressed(const Control* focused) {
  // A focused button takes the key even when it is disabled, in which case Click does nothing and
  // no default button is tried. A null `focused` fails the cast and goes on to the defaults.
  if (const auto* button = dynamic_cast<const Button*>(focused)) {
    const_cast<Button*>(button)->Click();
    return true;
  }
  std::vector<Button*> defaults;
  CollectDefaults(Children(), defaults);
  for (Button* button : defaults) {
    if (button->Enabled() && ShownInWindow(*button)) {
      button->Click();
      // Returns right after the click, because the handler may have destroyed controls that the
      // list still points to.
      return true;
    }
  }
  return false;
}

// --- Timer ---------------------------------------------------------------------------

Timer::Timer() : timer_(MakeNativeTimer(*this)) { Update(); }

// Defined here and not in the header because NativeTimer is only declared there, and destroying
// the unique_ptr needs the complete type.
Timer::~Timer() = default;

void Timer::SetInterval(std::uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

bool Timer::Running() const { return enabled_ && interval_ > 0; }

bool Timer::Fire() {
  if (!Running()) return false;
  const Event handler = OnTimer;
  Guard(handler);
  return true;
}

std::int64_t Timer::RemainingTime() const {
  // The running piece and the pieces still to come add up to the whole wait. The sum is 64 bits
  // wide, as an unsigned 32-bit interval may exceed what a signed 32-bit number holds.
  const std::int64_t piece = timer_ ? timer_->Remaining() : -1;
  if (piece < 0) return -1;
  return piece + left_;
}

void Timer::Update() {
  // The old count is stopped first whatever follows, so switching the timer off or setting its
  // interval to 0 needs nothing more, and a change while running starts the full interval anew.
  if (timer_) timer_->Stop();
  left_ = 0;
  if (!Running() || !timer_) return;
  left_ = interval_;
  StartPiece();
}

// Needs a native timer, which Update checks before it calls this. If the longest piece were 1000,
// an interval of 2500 would run as 1000, 1000 and 500, with left_ at 1500, 500 and 0 after each
// start.
void Timer::StartPiece() {
  const std::uint32_t piece = std::min(left_, kLongestTimerPiece);
  left_ -= piece;
  timer_->Start(piece);
}

void Timer::Expired() {
  if (left_ > 0) {  // a piece of a long interval
    StartPiece();
    return;
  }
  // The next interval starts before OnTimer runs, so a handler that disables the timer or changes
  // its interval has the last word. An interval that fits in one piece is not started again here;
  // that relies on the native timer repeating.
  if (interval_ > kLongestTimerPiece) {  // the next long interval begins
    left_ = interval_;
    StartPiece();
  }
  Fire();
}

// --- What the window system reports ------------------------------------------------

void NativeEvents::Toggled(CheckBox& box, bool checked) { box.Toggled(checked); }

void NativeEvents::Clicked(Button& button) { button.Click(); }

void NativeEvents::TextEdited(ComboBox& combo, const std::string& text) {
  // The text is stored before the event, so an OnChange handler that reads Text() gets the new
  // one. Nothing is sent to the native control, which already shows it.
  combo.text_ = text;
  combo.RaiseChange();
}

// Brings the model up to date without raising OnChange, unlike TextEdited and Picked.
void NativeEvents::TextShown(ComboBox& combo, const std::string& text) { combo.text_ = text; }

void NativeEvents::Picked(ComboBox& combo, const std::string& item) {
  combo.text_ = item;
  combo.RaiseChange();
}

void NativeEvents::TextChanged(Edit& edit, const std::string& text) { edit.text_ = text; }

// Takes the same path as a move from code, so the position is clamped and OnChange runs only if it
// changed.
void NativeEvents::Moved(TrackBar& bar, int position) { bar.MoveTo(position); }

void NativeEvents::Resized(Form& form, int client_width, int client_height) {
  form.WidgetResized(client_width, client_height);
}

void NativeEvents::Closed(Form& form) { form.WidgetClosed(); }

bool NativeEvents::EnterPressed(Form& form, const Control* focused) { return form.EnterPressed(focused); }

void NativeEvents::ShortcutPressed(Form& form, int id) { form.ShortcutPressed(id); }

void NativeEvents::RowSelected(Table& table, int row) {
  // A row the model does not have counts as no selection: a report of row 5 in a table of three
  // rows selects -1.
  table.Select(row >= 0 && row < table.RowCount() ? row : -1, true);
}

void NativeEvents::Expired(Timer& timer) { timer.Expired(); }

}  // namespace tarvo::gui
