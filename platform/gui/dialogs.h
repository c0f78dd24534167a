// The modal message box and the save dialog, with a test hook that records what
// was shown and answers it without blocking.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::gui {

class Form;

// Shows the modal message box (an OK button). Timers keep firing while it is
// open, because it runs a message loop of its own. In headless mode the text
// goes to standard error instead. A line of the text is broken only where it
// is wider than the box can be (with Qt: MessageLineLimit of controls_qt.h).
void ShowMessage(const std::string& text);

class SaveDialog {
 public:
  // A dialog of the main form.
  SaveDialog() = default;
  // A dialog of `owner` (a window beside the main form): modal to it and
  // shown over it while it is on screen, the main form's otherwise.
  explicit SaveDialog(const Form& owner) : owner_(&owner) {}

  // The form the dialog belongs to; none: the main form.
  const Form* Owner() const { return owner_; }
  std::string Filter() const { return filter_; }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  std::string FileName() const { return file_name_; }
  void SetFileName(const std::string& name) { file_name_ = name; }
  // Runs the dialog; true with FileName() set to the chosen name, false on cancel.
  // The filter is "*.txt" or the class library's "Text files|*.txt|..." pairs;
  // the file name is the default. Choosing an existing file replaces it without
  // a question, as the class library's dialog does by default. Headless (no
  // person to answer) it is cancelled, with a line on standard error.
  bool Execute();

 private:
  const Form* owner_ = nullptr;
  std::string filter_;
  std::string file_name_;
};

// While alive, message boxes and save dialogs are answered by this object
// instead of being shown: every message text is recorded, and each save dialog
// takes the next answer queued with AnswerSave (a name) or CancelSave; with
// nothing queued a save dialog is cancelled. Hooks nest; the newest one answers.
class DialogHook {
 public:
  DialogHook();
  ~DialogHook();
  DialogHook(const DialogHook&) = delete;
  DialogHook& operator=(const DialogHook&) = delete;

  void AnswerSave(const std::string& file_name);
  void CancelSave();
  // Called while a message box is "open", before it is answered (the hook can
  // look at the window in that state).
  std::function<void(const std::string&)> on_message;

  std::vector<std::string> messages;
  struct SaveRequest {
    std::string filter;
    std::string file_name;
    const Form* owner = nullptr;  // the dialog's (SaveDialog::Owner)
  };
  std::vector<SaveRequest> save_requests;

 private:
  friend void ShowMessage(const std::string&);
  friend class SaveDialog;
  std::vector<std::optional<std::string>> answers_;
  DialogHook* previous_ = nullptr;
};

}  // namespace tarvo::gui
