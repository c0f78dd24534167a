/*
 * Sends message boxes and save dialogs to the newest live hook if there is one, to standard error
 * when no window can be shown, and otherwise to the window system. Hooks form a linked list headed
 * by one global pointer, which both entry points test first. Constructing a hook pushes it, and
 * destroying it unlinks it.
 */
#include "platform/gui/dialogs.h"

#include <cstdio>
#include <filesystem>

#include "platform/gui/application.h"
#include "platform/gui/native.h"

namespace tarvo::gui {

namespace {

DialogHook* current_hook = nullptr;

bool CanShowWindows() {
  Application* app = Application::Instance();
  return app != nullptr && !app->Headless();
}

// The message box's title: the application's, or else the program's file name.
std::string MessageTitle() {
  // Needs an application: ShowMessage calls this only after CanShowWindows has ruled out null.
  const Application* app = Application::Instance();
  if (!app->Title().empty()) return app->Title();
  return std::filesystem::path(app->ParamStr(0)).filename().string();
}

}  // namespace

void ShowMessage(const std::string& text) {
  if (DialogHook* hook = current_hook) {
    hook->messages.push_back(text);
    if (hook->on_message) hook->on_message(text);
    return;
  }
  if (!CanShowWindows()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    return;
  }
  NativeShowMessage(MessageTitle(), text);
}

bool SaveDialog::Execute() {
  if (DialogHook* hook = current_hook) {
    // Recorded before an answer is taken, so the request holds the default name and cancelled
    // dialogs are listed too.
    hook->save_requests.push_back({filter_, file_name_, owner_});
    if (hook->answers_.empty()) return false;
    const std::optional<std::string> answer = hook->answers_.front();
    hook->answers_.erase(hook->answers_.begin());
    if (!answer) return false;
    file_name_ = *answer;
    return true;
  }
  if (!CanShowWindows()) {
    std::fprintf(stderr, "No display: the save dialog for %s is cancelled.\n", file_name_.c_str());
    return false;
  }
  // Work on a copy, so that a cancelled dialog leaves FileName() unchanged.
  std::string chosen = file_name_;
  if (!NativeSaveDialog(filter_, chosen, owner_) || chosen.empty()) return false;
  file_name_ = chosen;
  return true;
}

DialogHook::DialogHook() : previous_(current_hook) { current_hook = this; }

DialogHook::~DialogHook() {
  if (current_hook == this) {
    current_hook = previous_;
    return;
  }
  // Not the newest: take it out of the chain.
  for (DialogHook* hook = current_hook; hook != nullptr; hook = hook->previous_) {
    // With A, B, C created in that order, destroying B links C to A.
    if (hook->previous_ == this) {
      hook->previous_ = previous_;
      break;
    }
  }
}

void DialogHook::AnswerSave(const std::string& file_name) { answers_.emplace_back(file_name); }

void DialogHook::CancelSave() { answers_.emplace_back(std::nullopt); }

}  // namespace tarvo::gui
