// What assistive technology (a screen reader, through Microsoft Active
// Accessibility) reads for a window of the Win32 backend: the name, the
// description and, for kinds the system does not know, the role of the
// window's client object. A window that is given none of them keeps what the
// system says of it (a button its caption, and so on).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace tarvo::gui::win32 {

// The name or description of `hwnd` (null: nothing happens). The texts are
// the program's own single-byte (ANSI) texts, as its captions are. An empty
// text gives the system's own back. A change is announced to screen readers,
// and an object that one of them holds already reads the new text.
void SetWindowAccessibleName(HWND hwnd, const std::string& name);
void SetWindowAccessibleDescription(HWND hwnd, const std::string& description);
// `role` is one of oleacc.h's ROLE_SYSTEM_* values.
void SetWindowAccessibleRole(HWND hwnd, long role);

// How many of the accessible objects that the windows hand out are still
// alive (held by a client): for tests of their reference counts.
std::size_t LiveAccessibleObjects();

}  // namespace tarvo::gui::win32
