// Whether a person can see the program's windows, decided before the toolkit
// starts: the toolkit ends the program when it cannot reach a display, and an
// invisible one (offscreen, minimal) would leave a message box waiting for
// ever.
#pragma once

#include <string>

namespace tarvo::gui {

struct DisplayState {
  // A person can see a window.
  bool visible = false;
  // Why not, for messages, e.g. "the X display :77 cannot be reached".
  std::string reason;
  // The toolkit platform to start with; empty leaves the choice to the toolkit.
  std::string platform;
  // What the user can do about a missing display, for messages.
  std::string hint;
};

// On Linux, looks at QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY and asks the
// display server: an offscreen or minimal platform, no display named, or no
// server that accepts a connection within `timeout_ms` means that no person
// can see a window. Other platforms that the user chose (a frame buffer, a
// remote view) are taken as visible. On Windows, a session without a desktop
// that a person sees (a service's), or one where no window can be made (Wine
// without an X display), has none.
DisplayState FindDisplay(int timeout_ms = 3000);

}  // namespace tarvo::gui
