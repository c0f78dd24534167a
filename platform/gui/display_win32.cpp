#include <windows.h>

#include "platform/gui/display.h"

namespace tarvo::gui {

DisplayState FindDisplay(int /*timeout_ms*/) {
  constexpr const char* kHint = "start it from a desktop session";
  // A service's session has a window station that no one sees.
  USEROBJECTFLAGS flags{};
  if (::GetUserObjectInformationA(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr) &&
      (flags.dwFlags & WSF_VISIBLE) == 0) {
    return {false, "the session has no desktop that a person sees", "", kHint};
  }
  // Where the system cannot make a window at all (Wine without an X display),
  // there is nothing to show either.
  const HWND probe = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       ::GetModuleHandleA(nullptr), nullptr);
  if (probe == nullptr) return {false, "no window can be made here", "", kHint};
  ::DestroyWindow(probe);
  return {true, "", "", ""};
}

}  // namespace tarvo::gui
