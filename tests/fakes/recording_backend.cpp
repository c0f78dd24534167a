// The recording backend (see recording_backend.h): every maker of native.h.
#include "tests/fakes/recording_backend.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace tarvo::gui::recording {

// --- Texts of arguments ------------------------------------------------------------

std::string Text(bool value) { return value ? "true" : "false"; }

std::string Text(int value) { return std::to_string(value); }

// Eight hexadecimal digits with leading zeros, so 255 becomes 0x000000FF; the ten characters and
// the terminator fit the buffer.
std::string ColorText(Color color) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(color));
  return text;
}

// For example Sans/11/0x00000000: name, pixel height, color.
std::string Text(const Font& font) {
  return std::string(font.name) + "/" + std::to_string(font.pixel_height) + "/" + ColorText(font.color);
}

namespace {

// The separator goes between items only: 100 and 200 give 100|200, and an empty list gives an
// empty text.
template <typename T>
std::string Joined(const std::vector<T>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += '|';
    if constexpr (std::is_same_v<T, std::string>) {
      text += items[i];
    } else {
      text += std::to_string(items[i]);
    }
  }
  return text;
}

}  // namespace

std::string Text(const std::vector<std::string>& items) { return Joined(items); }

std::string Text(const std::vector<int>& items) { return Joined(items); }

// GoogleTest picks up a PrintTo in the type's own namespace for its failure messages. A call reads
// like SetRange("0", "10").
void PrintTo(const Call& call, std::ostream* os) {
  *os << call.function << "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i)
    *os << (i > 0 ? ", " : "") << '"' << call.arguments[i] << '"';
  *os << ")";
}

void PrintTo(const Entry& entry, std::ostream* os) {
  *os << entry.object << ": ";
  PrintTo(entry.call, os);
}

void PrintTo(const Box& box, std::ostream* os) {
  *os << "(" << box.left << ", " << box.top << ", " << box.width << ", " << box.height << ")";
}

// --- Backend -------------------------------------------------------------------------

namespace {

std::optional<Size> DefaultMeasure(const std::string& text, const Font& font) {
  int lines = 1;
  int longest = 0;
  int current = 0;
  for (char c : text) {
    if (c == '\n') {
      ++lines;
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  // The 5 rounds to the nearest pixel, and the lower bound keeps very small fonts from measuring
  // zero wide.
  const int per_character = std::max(1, (font.pixel_height * 6 + 5) / 11);
  return Size{longest * per_character, lines * (font.pixel_height + 2)};
}

}  // namespace

// One backend for the whole process, built at first use. The second static runs its lambda once,
// so text can be measured even before the first Reset, while a later change to measure_text is
// left alone.
Backend& TheBackend() {
  static Backend backend;
  static const bool measured = [] {
    backend.measure_text = DefaultMeasure;
    return true;
  }();
  (void)measured;
  return backend;
}

// Puts the clock, the queue, the log and the scripted answers back to their starting values. The
// timer list, the serial counter and the current application are left alone, because living
// natives are still registered there. A timer that runs across a Reset keeps its old absolute
// deadline although the clock is back at 0.
void Backend::Reset() {
  now_ = 0;
  posted_.clear();
  log_.clear();
  message_boxes.clear();
  message_box_open_ms = 0;
  while_open = nullptr;
  save_requests.clear();
  save_answers_.clear();
  measure_text = DefaultMeasure;
  loop_time_limit_ms = 24LL * 3600 * 1000;
}

// The earliest deadline among running timers, or nothing when none runs. On a tie the value is the
// same whichever timer gave it.
std::optional<std::int64_t> Backend::NextExpiry() const {
  std::optional<std::int64_t> next;
  for (const RecordedTimer* timer : timers_) {
    if (timer->Running() && (!next || timer->Deadline() < *next)) next = timer->Deadline();
  }
  return next;
}

void Backend::ExpireNext() {
  const std::optional<std::int64_t> next = NextExpiry();
  if (!next) return;
  // A deadline can already lie behind the clock; the clock does not go back for it.
  now_ = std::max(now_, *next);
  // On a tie the timer added first goes first. Its deadline moves on by a period as it expires, so
  // the next call finds the others still due at the same time.
  for (RecordedTimer* timer : timers_) {
    if (timer->Running() && timer->Deadline() == *next) {
      timer->Expire();  // may change the list: one at a time
      return;
    }
  }
}

// Plays the time through event by event instead of jumping: with a 100 ms timer started at 0,
// advancing by 250 expires it at 100 and 200 and leaves the clock at 250. A negative span counts
// as 0, which still runs posted messages and timers already due.
void Backend::Advance(std::int64_t milliseconds) {
  const std::int64_t target = now_ + std::max<std::int64_t>(milliseconds, 0);
  while (true) {
    // Posted messages go before the next timer. They may start or stop timers, so the next expiry
    // is looked up afresh on each round.
    if (RunOnePosted()) continue;
    const std::optional<std::int64_t> next = NextExpiry();
    if (!next || *next > target) break;
    ExpireNext();
  }
  // A handler may open a message box, whose own Advance can carry the clock past this target; the
  // maximum keeps time from running backwards.
  now_ = std::max(now_, target);
}

void Backend::Post(std::function<void()> message) { posted_.push_back(std::move(message)); }

bool Backend::RunOnePosted() {
  if (posted_.empty()) return false;
  // Taken out of the queue before it runs: the message may post others, which can move the
  // vector's storage, or run a nested loop, which would otherwise run it a second time.
  const std::function<void()> message = std::move(posted_.front());
  posted_.erase(posted_.begin());
  // An empty function is used up like any other message and still counts as one run.
  if (message) message();
  return true;
}

// Answers are used up oldest first; with none left, the save dialog acts as cancelled.
std::optional<std::string> Backend::TakeSaveAnswer() {
  if (save_answers_.empty()) return std::nullopt;
  std::optional<std::string> answer = save_answers_.front();
  save_answers_.erase(save_answers_.begin());
  return answer;
}

// The list does not own its timers. A RecordedTimer adds itself when built and removes itself when
// destroyed.
void Backend::Add(RecordedTimer* timer) { timers_.push_back(timer); }

void Backend::Remove(RecordedTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

// --- Recorded --------------------------------------------------------------------------

Recorded::Recorded(const char* kind, Control& owner, Recorded* parent)
    : kind_(kind), serial_(++TheBackend().made_), owner_(owner), parent_(parent) {
  // A child made under a parent whose window is already gone starts without a window too.
  if (parent_ != nullptr) {
    parent_->children_.push_back(this);
    vanished_ = parent_->vanished_;
  }
}

// Children can outlive their parent's native. Clearing their parent pointer keeps their own
// destructors from reaching into this object once it is gone.
Recorded::~Recorded() {
  for (Recorded* child : children_) {
    child->parent_ = nullptr;
    child->Vanish();  // its window goes with this one's
  }
  // Leaves the parent's list, so that a later Vanish of the parent does not touch a destroyed
  // child.
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// One counter numbers all kinds together: a window made first and a label made next are "Window 1"
// and "Label 2". Reset does not restart it.
std::string Recorded::Name() const { return kind_ + " " + std::to_string(serial_); }

// Gives the arguments of the matching calls, oldest first; the name must match exactly.
std::vector<Arguments> Recorded::CallsOf(const std::string& function) const {
  std::vector<Arguments> found;
  for (const Call& call : calls_) {
    if (call.function == function) found.push_back(call.arguments);
  }
  return found;
}

int Recorded::CountOf(const std::string& function) const {
  return static_cast<int>(CallsOf(function).size());
}

// Searches from the newest call back. Nothing means no such call, whereas a call without arguments
// gives an empty list.
std::optional<Arguments> Recorded::Last(const std::string& function) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->function == function) return it->arguments;
  }
  return std::nullopt;
}

// Walks up the parents, so a shown label in a hidden panel counts as hidden. The walk stops at the
// topmost native without asking for its own flag, so a window not yet shown does not hide its
// controls.
bool Recorded::VisibleInWindow() const {
  for (const Recorded* r = this; r != nullptr && r->parent_ != nullptr; r = r->parent_) {
    if (!r->visible_) return false;
  }
  return true;
}

// Marks the whole subtree as having no window; the objects and their recorded calls stay readable.
void Recorded::Vanish() {
  vanished_ = true;
  for (Recorded* child : children_) child->Vanish();
}

// Stores the call twice: in the backend's log, which keeps the order across all controls, and in
// this native's own list. The log takes a copy first because the second store moves the call away.
void Recorded::Record(const std::string& function, Arguments arguments) {
  Call call{function, std::move(arguments)};
  TheBackend().log_.push_back({Name(), call});
  calls_.push_back(std::move(call));
}

// The simulated user actions call this first, so acting on a control whose window is gone fails
// the test instead of sending an event no real window could send. The setters do not check, and
// are recorded even after a release.
void Recorded::RequireWindow(const char* action) const {
  if (vanished_ || released_) {
    throw std::logic_error(std::string(action) + ": " + Name() + " has no window");
  }
}

// Marks this native alone; unlike Vanish it does not go down to the children.
void Recorded::Release() {
  Record("Release");
  released_ = true;
}

// Like the other setters with a stored value, this records the call first and then keeps the value
// for later queries.
void Recorded::SetGeometry(int left, int top, int width, int height) {
  Record("SetGeometry", {Text(left), Text(top), Text(width), Text(height)});
  geometry_ = {left, top, width, height};
}

void Recorded::SetVisible(bool visible) {
  Record("SetVisible", {Text(visible)});
  visible_ = visible;
}

void Recorded::SetEnabled(bool enabled) {
  Record("SetEnabled", {Text(enabled)});
  enabled_ = enabled;
}

void Recorded::SetAccessibleName(const std::string& name) { Record("SetAccessibleName", {name}); }

void Recorded::SetAccessibleDescription(const std::string& description) {
  Record("SetAccessibleDescription", {description});
}

void Recorded::SetHint(const std::string& hint) { Record("SetHint", {hint}); }

// A control hands out its native by the toolkit interface, and the cast crosses from there to the
// recording side. A control without a native ends in the same exception as one with a foreign
// native.
Recorded& Of(const Control& control) {
  auto* recorded = dynamic_cast<Recorded*>(control.Native());
  if (recorded == nullptr) throw std::logic_error("the control has no recording native");
  return *recorded;
}

// --- The kinds -------------------------------------------------------------------------

namespace {

// Gives null when the parent has no recording native; the new control then starts as the top of
// its own tree.
Recorded* ParentOf(Container& parent) { return dynamic_cast<Recorded*>(parent.Native()); }

// The root of a tree of natives. Calls from the form come in through the overrides and are
// recorded; the User methods go the other way and raise the events a window system would.
class RecordedWindow : public Recorded, public NativeWindow {
 public:
  explicit RecordedWindow(Form& owner) : Recorded("Window", owner, nullptr), form_(owner) {}

  void SetText(const std::string& text) override { Record("SetText", {text}); }
  void SetColor(Color background) override { Record("SetColor", {ColorText(background)}); }
  void SetFont(const Font& font) override { Record("SetFont", {Text(font)}); }
  // Only the size is recorded, as in 16x16; the pixels are ignored.
  void SetIcon(int width, int height, const std::uint32_t* /*argb*/) override {
    Record("SetIcon", {std::to_string(width) + "x" + std::to_string(height)});
  }
  void CenterOnScreen(int width, int height) override {
    Record("CenterOnScreen", {Text(width), Text(height)});
  }
  void Show() override { Record("Show"); }
  // As the window systems do: a closed window reports it.
  void Close() override {
    Record("Close");
    // The event is raised inside the call, after its record, so whatever the handler does to the
    // controls appears later in the log than Close.
    if (Exists() && !Released()) NativeEvents::Closed(form_);
  }

  void UserResize(int client_width, int client_height) {
    RequireWindow("resize");
    NativeEvents::Resized(form_, client_width, client_height);
  }
  void UserClose() {
    RequireWindow("close");
    NativeEvents::Closed(form_);
  }
  // Passes back what the event returned, so a test can see how the key was answered.
  bool UserEnter(const Control* focused) {
    RequireWindow("Enter");
    return NativeEvents::EnterPressed(form_, focused);
  }
  void SetShortcut(int id, const Shortcut& shortcut) override {
    Record("SetShortcut", {Text(id), shortcut.Text()});
    // An id holds one shortcut. Setting it again replaces the old keys in place, so they no longer
    // match.
    for (auto& [known_id, known] : shortcuts_) {
      if (known_id == id) {
        known = shortcut;
        return;
      }
    }
    shortcuts_.emplace_back(id, shortcut);
  }
  // The first id registered with these keys gets the event, and the search ends there. Without a
  // match no event is raised and the result is false.
  bool UserShortcut(const Shortcut& pressed) {
    RequireWindow("shortcut");
    for (const auto& [id, shortcut] : shortcuts_) {
      if (shortcut == pressed) {
        NativeEvents::ShortcutPressed(form_, id);
        return true;
      }
    }
    return false;
  }

 private:
  Form& form_;
  std::vector<std::pair<int, Shortcut>> shortcuts_;
};

// Keeps the latest text and font, because TextSize needs both whenever it is asked.
class RecordedLabel : public Recorded, public NativeLabel {
 public:
  RecordedLabel(Container& parent, Label& owner) : Recorded("Label", owner, ParentOf(parent)) {}

  void SetText(const std::string& text) override {
    Record("SetText", {text});
    text_ = text;
  }
  void SetColor(Color background) override { Record("SetColor", {ColorText(background)}); }
  void SetFont(const Font& font) override {
    Record("SetFont", {Text(font)});
    font_ = font;
  }
  void SetWordWrap(bool wrap) override { Record("SetWordWrap", {Text(wrap)}); }
  // Measures through the backend's hook, which a test may replace; with the hook cleared, the size
  // is unknown and nothing is returned.
  std::optional<Size> TextSize() const override {
    const auto& measure = TheBackend().measure_text;
    return measure ? measure(text_, font_) : std::nullopt;
  }
  // Recorded by the native's name, such as "Edit 4". A control without a recording native is
  // written as "none", just like a null pointer.
  void SetFocusControl(const Control* control) override {
    const auto* named = control != nullptr ? dynamic_cast<const Recorded*>(control->Native()) : nullptr;
    Record("SetFocusControl", {named != nullptr ? named->Name() : "none"});
  }

 private:
  std::string text_;
  Font font_;
};

// Adds only its kind name; geometry, visibility and the list of children are kept by Recorded.
class RecordedPanel : public Recorded, public NativePanel {
 public:
  RecordedPanel(Container& parent, Panel& owner) : Recorded("Panel", owner, ParentOf(parent)) {}
};

class RecordedBevel : public Recorded, public NativeBevel {
 public:
  RecordedBevel(Container& parent, Bevel& owner) : Recorded("Bevel", owner, ParentOf(parent)) {}
};

class RecordedCheckBox : public Recorded, public NativeCheckBox {
 public:
  RecordedCheckBox(Container& parent, CheckBox& owner)
      : Recorded("CheckBox", owner, ParentOf(parent)), box_(owner) {}

  void SetText(const std::string& text) override { Record("SetText", {text}); }
  // Changes the state without raising an event; only UserToggle reports a change, as the user's.
  void SetChecked(bool checked) override {
    Record("SetChecked", {Text(checked)});
    checked_ = checked;
  }

  void UserToggle() {
    RequireWindow("toggle");
    // Flipped before the event, so a handler that calls SetChecked has the last word.
    checked_ = !checked_;
    NativeEvents::Toggled(box_, checked_);
  }

 private:
  CheckBox& box_;
  bool checked_ = false;
};

class RecordedButton : public Recorded, public NativeButton {
 public:
  RecordedButton(Container& parent, Button& owner)
      : Recorded("Button", owner, ParentOf(parent)), button_(owner) {}

  void SetText(const std::string& text) override { Record("SetText", {text}); }
  void SetDefault(bool is_default) override { Record("SetDefault", {Text(is_default)}); }

  void UserClick() {
    RequireWindow("click");
    NativeEvents::Clicked(button_);
  }

 private:
  Button& button_;
};

class RecordedComboBox : public Recorded, public NativeComboBox {
 public:
  RecordedComboBox(Container& parent, ComboBox& owner)
      : Recorded("ComboBox", owner, ParentOf(parent)), combo_(owner) {}

  void SetText(const std::string& text) override { Record("SetText", {text}); }
  // The items are kept so that Pick can turn an index into its text.
  void SetItems(const std::vector<std::string>& items, const std::string& text) override {
    Record("SetItems", {Text(items), text});
    items_ = items;
  }
  // This way in, by the native interface, leaves a record before it acts. The free functions
  // UserType and UserPick call Type and Pick directly and leave none.
  void UserType(const std::string& text) override {
    Record("UserType", {text});
    Type(text);
  }
  void UserPick(int index) override {
    Record("UserPick", {Text(index)});
    Pick(index);
  }
  void SetItemHeight(int height) override { Record("SetItemHeight", {Text(height)}); }

  void Type(const std::string& text) {
    RequireWindow("type");
    NativeEvents::TextEdited(combo_, text);
  }
  void Pick(int index) {
    RequireWindow("pick");
    // An index outside the items throws: at() checks the upper end, and a negative index becomes a
    // huge one in the cast.
    NativeEvents::Picked(combo_, items_.at(static_cast<std::size_t>(index)));
  }

 private:
  ComboBox& combo_;
  std::vector<std::string> items_;
};

class RecordedEdit : public Recorded, public NativeEdit {
 public:
  RecordedEdit(Container& parent, Edit& owner) : Recorded("Edit", owner, ParentOf(parent)), edit_(owner) {}

  void SetText(const std::string& text) override { Record("SetText", {text}); }

  // Hands the text on in the event; nothing is recorded or kept here.
  void UserType(const std::string& text) {
    RequireWindow("type");
    NativeEvents::TextChanged(edit_, text);
  }

 private:
  Edit& edit_;
};

class RecordedMemo : public Recorded, public NativeMemo {
 public:
  RecordedMemo(Container& parent, Memo& owner) : Recorded("Memo", owner, ParentOf(parent)) {}

  void SetText(const std::string& text) override { Record("SetText", {text}); }
};

class RecordedTable : public Recorded, public NativeTable {
 public:
  RecordedTable(Container& parent, Table& owner)
      : Recorded("Table", owner, ParentOf(parent)), table_(owner) {}

  // Rows are recorded as their cells joined by '|', one argument each.
  void SetColumns(const std::vector<std::string>& titles, const std::vector<int>& widths) override {
    Record("SetColumns", {Text(titles), Text(widths)});
    // New columns empty the table, so until the next SetRows no row can be selected.
    rows_ = 0;
  }
  // Only the number of rows is kept, as the limit for UserSelect; the cells live on in the record
  // alone.
  void SetRows(const std::vector<std::vector<std::string>>& rows) override {
    Arguments arguments;
    for (const auto& row : rows) arguments.push_back(Text(row));
    Record("SetRows", arguments);
    rows_ = static_cast<int>(rows.size());
  }
  void SetCell(int row, int column, const std::string& text) override {
    Record("SetCell", {Text(row), Text(column), text});
  }
  void SetSelectedRow(int row) override { Record("SetSelectedRow", {Text(row)}); }

  void UserSelect(int row) {
    RequireWindow("select");
    // With 3 rows, -1 to 2 are accepted. -1 is the one value outside the rows that passes, even
    // for an empty table.
    if (row < -1 || row >= rows_) throw std::logic_error("no row " + std::to_string(row) + " to select");
    NativeEvents::RowSelected(table_, row);
  }

 private:
  Table& table_;
  int rows_ = 0;
};

class RecordedTrackBar : public Recorded, public NativeTrackBar {
 public:
  RecordedTrackBar(Container& parent, TrackBar& owner)
      : Recorded("TrackBar", owner, ParentOf(parent)), bar_(owner) {}

  void SetRange(int min, int max) override {
    Record("SetRange", {Text(min), Text(max)});
    min_ = min;
    max_ = max;
  }
  void SetPosition(int position) override { Record("SetPosition", {Text(position)}); }
  void SetTickFrequency(int frequency) override { Record("SetTickFrequency", {Text(frequency)}); }
  void SetThumbLength(int length) override { Record("SetThumbLength", {Text(length)}); }

  void UserSlide(int position) {
    RequireWindow("slide");
    // A slide past an end stops there: in a range of 0 to 10, 15 is reported as 10. std::clamp
    // needs its upper bound not to be below the lower, which the inner maximum ensures; a range of
    // 5 to 2 gives 5 for any position.
    NativeEvents::Moved(bar_, std::clamp(position, min_, std::max(min_, max_)));
  }

 private:
  TrackBar& bar_;
  // Before the first SetRange both ends are 0, so any slide reports 0.
  int min_ = 0, max_ = 0;
};

class RecordedProgressBar : public Recorded, public NativeProgressBar {
 public:
  RecordedProgressBar(Container& parent, ProgressBar& owner)
      : Recorded("ProgressBar", owner, ParentOf(parent)) {}
  void SetRange(int min, int max) override { Record("SetRange", {Text(min), Text(max)}); }
  void SetPosition(int position) override { Record("SetPosition", {Text(position)}); }
};

class RecordedStatusBar : public Recorded, public NativeStatusBar {
 public:
  RecordedStatusBar(Container& parent, StatusBar& owner) : Recorded("StatusBar", owner, ParentOf(parent)) {}

  // Each list becomes one argument joined by '|': widths of 100 and 200 are recorded as "100|200".
  void SetPanels(const std::vector<int>& widths, const std::vector<std::string>& texts) override {
    Record("SetPanels", {Text(widths), Text(texts)});
  }
  void SetPanelText(int index, const std::string& text) override {
    Record("SetPanelText", {Text(index), text});
  }
};

// Fails in two distinct ways: Of throws when there is no recording native, and this throws when
// the native belongs to another kind of control.
template <typename Kind>
Kind& As(const Control& control) {
  auto* kind = dynamic_cast<Kind*>(&Of(control));
  if (kind == nullptr) throw std::logic_error("the control's native is of another kind");
  return *kind;
}

}  // namespace

// --- The user's side -------------------------------------------------------------------

void UserClick(const Button& button) { As<RecordedButton>(button).UserClick(); }
void UserToggle(const CheckBox& box) { As<RecordedCheckBox>(box).UserToggle(); }
void UserType(const ComboBox& combo, const std::string& text) { As<RecordedComboBox>(combo).Type(text); }
void UserPick(const ComboBox& combo, int index) { As<RecordedComboBox>(combo).Pick(index); }
void UserType(const Edit& edit, const std::string& text) { As<RecordedEdit>(edit).UserType(text); }
void UserSlide(const TrackBar& bar, int position) { As<RecordedTrackBar>(bar).UserSlide(position); }
void UserResize(const Form& form, int client_width, int client_height) {
  As<RecordedWindow>(form).UserResize(client_width, client_height);
}
void UserClose(const Form& form) { As<RecordedWindow>(form).UserClose(); }
bool UserEnter(const Form& form, const Control* focused) {
  return As<RecordedWindow>(form).UserEnter(focused);
}
// The keys are parsed first, so the window compares Shortcut values and not spellings.
bool UserShortcut(const Form& form, const std::string& keys) {
  return As<RecordedWindow>(form).UserShortcut(Shortcut::Parse(keys));
}
void UserSelectRow(const Table& table, int row) { As<RecordedTable>(table).UserSelect(row); }

// --- Timers ------------------------------------------------------------------------------

namespace {

// Leads from a Timer to its native by the timer's address. The pointers are not owned; the
// constructor and destructor of RecordedTimer keep the list in step.
std::vector<std::pair<const Timer*, RecordedTimer*>>& TimerNatives() {
  static std::vector<std::pair<const Timer*, RecordedTimer*>> natives;
  return natives;
}

}  // namespace

// Registers in two places: with the backend, which expires timers, and in the list that Of
// searches. The destructor must undo both, or dangling pointers would stay behind.
RecordedTimer::RecordedTimer(Timer& owner) : owner_(owner) {
  TheBackend().Add(this);
  TimerNatives().emplace_back(&owner, this);
}

RecordedTimer::~RecordedTimer() {
  TheBackend().Remove(this);
  auto& natives = TimerNatives();
  natives.erase(
      std::remove_if(natives.begin(), natives.end(), [this](const auto& n) { return n.second == this; }),
      natives.end());
}

void RecordedTimer::Start(std::uint32_t milliseconds) {
  calls_.push_back({"Start", {std::to_string(milliseconds)}});
  // The refused call stays in the record, since it was noted first. A period of 0 could not move
  // the deadline on, and Advance would expire such a timer without end.
  if (milliseconds == 0 || milliseconds > kLongestTimerPiece) {
    throw std::logic_error("a toolkit timer of " + std::to_string(milliseconds) + " ms");
  }
  running_ = true;
  period_ = milliseconds;
  // Starting a running timer again counts the full time from now.
  deadline_ = TheBackend().Now() + milliseconds;
}

void RecordedTimer::Stop() {
  calls_.push_back({"Stop", {}});
  // The old deadline stays in place but no longer matters, as NextExpiry and ExpireNext look at
  // running timers only.
  running_ = false;
}

// -1 means stopped, 0 means due or overdue.
std::int64_t RecordedTimer::Remaining() const {
  return running_ ? std::max<std::int64_t>(deadline_ - TheBackend().Now(), 0) : -1;
}

// Repeats until stopped, counting from the previous deadline and not from the current time, so a
// 100 ms timer stays due at 100, 200, 300. The deadline moves before the event because the handler
// may stop, restart or destroy the timer; nothing here touches it afterwards.
void RecordedTimer::Expire() {
  deadline_ += period_;
  NativeEvents::Expired(owner_);
}

RecordedTimer& Of(const Timer& timer) {
  for (const auto& [owner, native] : TimerNatives()) {
    if (owner == &timer) return *native;
  }
  throw std::logic_error("the timer has no recording native");
}

// --- The application -----------------------------------------------------------------------

RecordedApplication::RecordedApplication(const std::string& program_name, bool headless,
                                         const std::string& platform) {
  calls_.push_back({"Made", {program_name, Text(headless), platform}});
  TheBackend().application_ = this;
}

RecordedApplication::~RecordedApplication() {
  // A newer application may have taken the place meanwhile, and then it stays.
  if (TheBackend().application_ == this) TheBackend().application_ = nullptr;
}

// Runs posted messages first, then jumps the clock to the next timer, so hours of scripted time
// pass without waiting. Besides Quit, two things end the loop: nothing left to do, recorded as
// "Idle", and the time limit, recorded as "TimeLimit".
void RecordedApplication::Run() {
  calls_.push_back({"Run", {}});
  Backend& backend = TheBackend();
  // Cleared at the start, so a Quit made before Run does not end this loop.
  quit_ = false;
  running_ = true;
  // Counted from the start of this Run. A repeating timer would otherwise keep the loop going for
  // good if the program did not quit.
  const std::int64_t limit = backend.Now() + backend.loop_time_limit_ms;
  while (!quit_) {
    if (backend.RunOnePosted()) continue;
    const std::optional<std::int64_t> next = backend.NextExpiry();
    if (!next) {
      calls_.push_back({"Idle", {}});
      break;
    }
    // Checked against the coming expiry, so a timer due after the limit is not expired and the
    // clock stays where it is.
    if (*next > limit) {
      calls_.push_back({"TimeLimit", {}});
      break;
    }
    backend.ExpireNext();
  }
  running_ = false;
}

// Only sets a flag: the handler that called it finishes, then the loop stops. Messages still
// posted stay in the queue.
void RecordedApplication::Quit() {
  calls_.push_back({"Quit", {}});
  quit_ = true;
}

void RecordedApplication::ProcessMessages() {
  calls_.push_back({"ProcessMessages", {}});
  // Also runs messages that these messages post, until the queue is empty. Timers are not expired
  // and the clock does not move.
  while (TheBackend().RunOnePosted()) {
  }
}

void RecordedApplication::SetDesktopFileName(const std::string& id) {
  calls_.push_back({"SetDesktopFileName", {id}});
}

}  // namespace tarvo::gui::recording

// --- The makers ------------------------------------------------------------------------------

namespace tarvo::gui {

using namespace recording;  // NOLINT: the kinds of this file

// The makers hand the new native to the caller as its sole owner. A program can hold one
// definition of each, so linking this backend excludes a toolkit's own makers.
std::unique_ptr<NativeWindow> MakeNativeWindow(Form& owner) {
  return std::make_unique<RecordedWindow>(owner);
}
std::unique_ptr<NativeLabel> MakeNativeLabel(Container& parent, Label& owner) {
  return std::make_unique<RecordedLabel>(parent, owner);
}
std::unique_ptr<NativePanel> MakeNativePanel(Container& parent, Panel& owner) {
  return std::make_unique<RecordedPanel>(parent, owner);
}
std::unique_ptr<NativeBevel> MakeNativeBevel(Container& parent, Bevel& owner) {
  return std::make_unique<RecordedBevel>(parent, owner);
}
std::unique_ptr<NativeCheckBox> MakeNativeCheckBox(Container& parent, CheckBox& owner) {
  return std::make_unique<RecordedCheckBox>(parent, owner);
}
std::unique_ptr<NativeButton> MakeNativeButton(Container& parent, Button& owner) {
  return std::make_unique<RecordedButton>(parent, owner);
}
std::unique_ptr<NativeComboBox> MakeNativeComboBox(Container& parent, ComboBox& owner) {
  return std::make_unique<RecordedComboBox>(parent, owner);
}
std::unique_ptr<NativeEdit> MakeNativeEdit(Container& parent, Edit& owner) {
  return std::make_unique<RecordedEdit>(parent, owner);
}
std::unique_ptr<NativeProgressBar> MakeNativeProgressBar(Container& parent, ProgressBar& owner) {
  return std::make_unique<RecordedProgressBar>(parent, owner);
}
std::unique_ptr<NativeTrackBar> MakeNativeTrackBar(Container& parent, TrackBar& owner) {
  return std::make_unique<RecordedTrackBar>(parent, owner);
}
std::unique_ptr<NativeMemo> MakeNativeMemo(Container& parent, Memo& owner) {
  return std::make_unique<RecordedMemo>(parent, owner);
}
std::unique_ptr<NativeTable> MakeNativeTable(Container& parent, Table& owner) {
  return std::make_unique<RecordedTable>(parent, owner);
}
std::unique_ptr<NativeStatusBar> MakeNativeStatusBar(Container& parent, StatusBar& owner) {
  return std::make_unique<RecordedStatusBar>(parent, owner);
}
// A timer has no parent container; it finds its place through the backend's list instead.
std::unique_ptr<NativeTimer> MakeNativeTimer(Timer& owner) { return std::make_unique<RecordedTimer>(owner); }

std::unique_ptr<NativeApplication> MakeNativeApplication(const std::string& program_name, bool headless,
                                                         const std::string& platform) {
  return std::make_unique<RecordedApplication>(program_name, headless, platform);
}

void NativeShowMessage(const std::string& title, const std::string& text) {
  Backend& backend = TheBackend();
  const Backend::MessageBox box{title, text};
  // Listed before the hook runs, so the hook already finds the box there. The hook gets the local
  // copy, because opening a further box inside it could move the vector's elements.
  backend.message_boxes.push_back(box);
  if (backend.while_open) backend.while_open(box);
  // Its own loop runs the timers and messages while it stands open.
  if (backend.message_box_open_ms > 0) backend.Advance(backend.message_box_open_ms);
}

bool NativeSaveDialog(const std::string& filter, std::string& file_name, const Form* owner) {
  Backend& backend = TheBackend();
  // Noted before the answer overwrites file_name, so the request shows the name the program
  // proposed.
  backend.save_requests.push_back({filter, file_name, owner});
  const std::optional<std::string> answer = backend.TakeSaveAnswer();
  // Cancelled: the caller's file_name keeps its value.
  if (!answer) return false;
  file_name = *answer;
  return true;
}

}  // namespace tarvo::gui
