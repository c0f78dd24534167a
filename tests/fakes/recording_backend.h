// A backend of the controls that shows nothing and needs no toolkit, for the
// tests of the controls' own rules (controls.h, application.h, dialogs.h):
// every native object it makes records each call made on it (the function and
// its arguments as text), tests play the user's side through the native
// objects as a window system reports it, timers run on a scripted clock, the
// message loop runs what tests post, and message boxes and save dialogs are
// answered at once.
//
//   gui::Form form;
//   gui::CheckBox box(form);
//   box.SetChecked(true);
//   EXPECT_EQ(Of(box).Last("SetChecked"), (Arguments{"true"}));
//   UserToggle(box);  // the user clears it: OnClick runs
//   TheBackend().Advance(1000);  // a second of scripted time: timers expire
//
// The natives follow the window system's rules that the controls rely on: a
// child's window goes with its container's (then Exists() is false), and a
// window reports Closed when it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gui/color.h"
#include "platform/gui/controls.h"
#include "platform/gui/native.h"

namespace tarvo::gui::recording {

using Arguments = std::vector<std::string>;

// One call on a native object: its function and its arguments as text.
// Numbers are in decimal, flags "true" or "false", colours 0xAABBGGRR as
// "0x00FFFF00" (eight hex digits), fonts "name/pixel height/colour", lists
// of texts or numbers joined by '|', a control by its native's Name() (or
// "none"), an icon by its size ("32x32").
struct Call {
  std::string function;
  Arguments arguments;
  friend bool operator==(const Call&, const Call&) = default;
};
void PrintTo(const Call& call, std::ostream* os);

// A call in the backend's log of every call, with the object it was made on.
struct Entry {
  std::string object;  // Recorded::Name()
  Call call;
  friend bool operator==(const Entry&, const Entry&) = default;
};
void PrintTo(const Entry& entry, std::ostream* os);

std::string Text(bool value);
std::string Text(int value);
std::string ColorText(Color color);
std::string Text(const Font& font);
std::string Text(const std::vector<std::string>& items);
std::string Text(const std::vector<int>& items);

struct Box {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};
void PrintTo(const Box& box, std::ostream* os);

// What every native object of this backend is: a record of its calls and what
// it was last told. The kinds (and the chart view's, recording_chart.h)
// derive from it.
class Recorded : public virtual NativeControl {
 public:
  // `owner` is the control it stands under, `parent` its container's native
  // (null for a window).
  Recorded(const char* kind, Control& owner, Recorded* parent);
  ~Recorded() override;

  const std::string& Kind() const { return kind_; }
  // The kind and the order in which the backend made it: "Label 3".
  std::string Name() const;
  Control& Owner() const { return owner_; }
  Recorded* ParentNative() const { return parent_; }

  const std::vector<Call>& Calls() const { return calls_; }
  // The arguments of each call of `function`, oldest first.
  std::vector<Arguments> CallsOf(const std::string& function) const;
  int CountOf(const std::string& function) const;
  // The arguments of the latest call of `function`, if any.
  std::optional<Arguments> Last(const std::string& function) const;
  void ClearCalls() { calls_.clear(); }

  // What it was last told.
  Box Geometry() const { return geometry_; }
  bool ShownFlag() const { return visible_; }
  bool EnabledFlag() const { return enabled_; }
  bool Released() const { return released_; }
  // Shown within its window (which may itself be hidden): it and every
  // container up to the window.
  bool VisibleInWindow() const;

  // The window system's object goes, as it does with its container's:
  // Exists() is false from here on, for the children too.
  void Vanish();

  bool Exists() const override { return !vanished_; }
  void Release() override;
  void SetGeometry(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetAccessibleName(const std::string& name) override;
  void SetAccessibleDescription(const std::string& description) override;
  void SetHint(const std::string& hint) override;

  // Records a call here and in the backend's log.
  void Record(const std::string& function, Arguments arguments = {});
  // What the user does needs the window: throws std::logic_error when it is
  // gone or the control released it.
  void RequireWindow(const char* action) const;

 private:
  std::string kind_;
  int serial_;
  Control& owner_;
  Recorded* parent_;
  std::vector<Recorded*> children_;
  std::vector<Call> calls_;
  Box geometry_;
  bool visible_ = false;
  bool enabled_ = true;
  bool released_ = false;
  bool vanished_ = false;
};

// The native of a control made on this backend (throws std::logic_error for
// one made elsewhere).
Recorded& Of(const Control& control);

// A timer on the scripted clock.
class RecordedTimer : public NativeTimer {
 public:
  explicit RecordedTimer(Timer& owner);
  ~RecordedTimer() override;

  // Start takes 1 to kLongestTimerPiece milliseconds (anything else throws
  // std::logic_error: the toolkits do not take it).
  void Start(std::uint32_t milliseconds) override;
  void Stop() override;
  std::int64_t Remaining() const override;

  Timer& Owner() const { return owner_; }
  const std::vector<Call>& Calls() const { return calls_; }
  bool Running() const { return running_; }
  std::int64_t Deadline() const { return deadline_; }
  std::uint32_t Period() const { return period_; }
  // The expiry is due: the next is one period on, and the owner hears of it.
  void Expire();

 private:
  Timer& owner_;
  std::vector<Call> calls_;
  bool running_ = false;
  std::uint32_t period_ = 0;
  std::int64_t deadline_ = 0;
};

RecordedTimer& Of(const Timer& timer);

// The message loop.
class RecordedApplication : public NativeApplication {
 public:
  RecordedApplication(const std::string& program_name, bool headless, const std::string& platform);
  ~RecordedApplication() override;

  // Runs posted messages and timer expiries, in time order, until Quit. With
  // nothing posted and no timer running a real loop would wait for the user:
  // this one records "Idle" and returns. It also returns, recording
  // "TimeLimit", once the scripted clock would pass loop_time_limit_ms.
  void Run() override;
  void Quit() override;
  // Runs every posted message (also those posted meanwhile); time stands still.
  void ProcessMessages() override;
  void SetDesktopFileName(const std::string& id) override;

  // "Made" (program name, headless, platform) first, then every call.
  const std::vector<Call>& Calls() const { return calls_; }
  bool LoopRunning() const { return running_; }

 private:
  std::vector<Call> calls_;
  bool quit_ = false;
  bool running_ = false;
};

// The backend's state, shared by its objects: the scripted clock, the posted
// messages, the dialogs' answers and the log of every call.
class Backend {
 public:
  // For a new test: the clock back to 0, no messages, dialogs or answers, an
  // empty log, the default text measure. Natives that live on stay.
  void Reset();

  // --- The scripted clock -----------------------------------------------------
  std::int64_t Now() const { return now_; }
  // Moves the clock on by `milliseconds`, delivering each timer expiry due on
  // the way at its own time (earliest first) and the messages posted meanwhile.
  void Advance(std::int64_t milliseconds);
  // The earliest expiry of a running timer, if any.
  std::optional<std::int64_t> NextExpiry() const;

  // --- The message queue ------------------------------------------------------
  void Post(std::function<void()> message);
  std::size_t Pending() const { return posted_.size(); }
  // Runs the oldest posted message; false when there is none.
  bool RunOnePosted();

  // --- What was called ----------------------------------------------------------
  const std::vector<Entry>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The application's native while one lives, else null.
  RecordedApplication* Application() const { return application_; }
  std::int64_t loop_time_limit_ms = 24LL * 3600 * 1000;

  // --- Message boxes: each is recorded and answered at once, after it stood open
  // for message_box_open_ms of scripted time (the timers go on behind it, as
  // the box's own loop runs them); while_open runs while it is open.
  struct MessageBox {
    std::string title;
    std::string text;
    friend bool operator==(const MessageBox&, const MessageBox&) = default;
  };
  std::vector<MessageBox> message_boxes;
  std::int64_t message_box_open_ms = 0;
  std::function<void(const MessageBox&)> while_open;

  // --- Save dialogs: each takes the next queued answer, a name or a cancel;
  // with none queued it is cancelled.
  struct SaveRequest {
    std::string filter;
    std::string file_name;
    const Form* owner = nullptr;
  };
  std::vector<SaveRequest> save_requests;
  void AnswerSave(const std::string& file_name) { save_answers_.emplace_back(file_name); }
  void CancelSave() { save_answers_.emplace_back(std::nullopt); }
  std::optional<std::string> TakeSaveAnswer();

  // --- How a label measures its caption on one line in its font: by default
  // 6 pixels a character at 11 pixels (in proportion to the font's height) and
  // a line as high as the font plus 2; nothing for "not measurable".
  std::function<std::optional<Size>(const std::string& text, const Font& font)> measure_text;

 private:
  friend class Recorded;
  friend class RecordedTimer;
  friend class RecordedApplication;
  void Add(RecordedTimer* timer);
  void Remove(RecordedTimer* timer);
  // Delivers the earliest expiry, moving the clock to it.
  void ExpireNext();

  std::int64_t now_ = 0;
  std::vector<std::function<void()>> posted_;
  std::vector<Entry> log_;
  std::vector<RecordedTimer*> timers_;  // in the order they were made
  RecordedApplication* application_ = nullptr;
  std::vector<std::optional<std::string>> save_answers_;
  int made_ = 0;
};

Backend& TheBackend();

// --- The user's side, through the native objects as the window system reports
// it. Each throws std::logic_error when the control's window is gone.
// A click on the button.
void UserClick(const Button& button);
// A click on the check box: what it shows flips, and it reports the new state.
void UserToggle(const CheckBox& box);
// Typing a text into the combo box, or picking item `index` of the list it
// was given.
void UserType(const ComboBox& combo, const std::string& text);
void UserPick(const ComboBox& combo, int index);
// Typing into the edit box.
void UserType(const Edit& edit, const std::string& text);
// Dragging the track bar's thumb: the native keeps it within its range.
void UserSlide(const TrackBar& bar, int position);
// Resizing the window to a client area of this size, or closing it.
void UserResize(const Form& form, int client_width, int client_height);
void UserClose(const Form& form);
// Enter in the window, with `focused` holding the focus (or none); whether a
// button took it.
bool UserEnter(const Form& form, const Control* focused);
// The key combination pressed while the window is active (as Shortcut::Parse
// reads it); whether the window had been given it.
bool UserShortcut(const Form& form, const std::string& keys);
// The user selects a row of the table (-1: none), with the mouse or the keys.
void UserSelectRow(const Table& table, int row);

}  // namespace tarvo::gui::recording
