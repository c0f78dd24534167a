// The message box and the save dialog of Windows.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls_win32.h"
#include "platform/gui/native.h"

namespace tarvo::gui {

namespace {

// The window that a dialog belongs to: its owner while it is on screen, or
// else the main form while that is.
HWND DialogOwner(const Form* owner = nullptr) {
  if (owner != nullptr) {
    if (const HWND hwnd = win32::WindowOf(*owner); hwnd != nullptr && ::IsWindowVisible(hwnd)) return hwnd;
  }
  Application* app = Application::Instance();
  if (app == nullptr || app->MainForm() == nullptr) return nullptr;
  const HWND hwnd = win32::WindowOf(*app->MainForm());
  return hwnd != nullptr && ::IsWindowVisible(hwnd) ? hwnd : nullptr;
}

// "Text files|*.txt|All files|*.*" (description, pattern, ...) becomes the
// dialog's "Text files\0*.txt\0All files\0*.*\0\0"; a filter without '|' is
// its own description.
std::vector<char> DialogFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (parts.size() < 2) parts = {filter, filter};
  std::vector<char> result;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    for (std::size_t j = i; j <= i + 1; ++j) {
      result.insert(result.end(), parts[j].begin(), parts[j].end());
      result.push_back('\0');
    }
  }
  result.push_back('\0');
  return result;
}

}  // namespace

void NativeShowMessage(const std::string& title, const std::string& text) {
  // Modal over the main form; its own loop keeps dispatching, so timers go on.
  ::MessageBoxA(DialogOwner(), text.c_str(), title.c_str(), MB_OK);
}

bool NativeSaveDialog(const std::string& filter, std::string& file_name, const Form* owner) {
  std::vector<char> name(32768, '\0');
  file_name.copy(name.data(), std::min(file_name.size(), name.size() - 1));
  const std::vector<char> filters = DialogFilter(filter);
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  // The owner is disabled while the dialog is open, which stands over it.
  dialog.hwndOwner = DialogOwner(owner);
  dialog.lpstrFilter = filter.empty() ? nullptr : filters.data();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  // The class library's defaults: no question before an existing file is replaced.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (!::GetSaveFileNameA(&dialog)) return false;
  file_name = name.data();
  return true;
}

}  // namespace tarvo::gui
