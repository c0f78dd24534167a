#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gui/display.h"

namespace tarvo::gui {

namespace {

constexpr const char* kHint =
    "start it from a desktop session, or under a virtual display with xvfb-run -a ./run.sh";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Opens a connection to the X server named by `display` with the X protocol
// library, as the toolkit will (name parsing, socket, authorisation), and
// closes it again. The library is loaded here: a machine without it has no X
// display for the toolkit either. A server that does not answer (a remote
// host that drops the packets) is given up after `timeout_ms`; the attempt
// then ends in the background.
bool XServerAnswers(const std::string& display, int timeout_ms) {
  struct Attempt {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    bool answered = false;
  };
  auto attempt = std::make_shared<Attempt>();
  std::thread([attempt, display] {
    bool answered = false;
    if (void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL)) {
      using Connect = void* (*)(const char*, int*);
      using HasError = int (*)(void*);
      using Disconnect = void (*)(void*);
      auto* connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
      auto* has_error = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
      auto* disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
      if (connect != nullptr && has_error != nullptr && disconnect != nullptr) {
        // A failed connection is an object too, in an error state.
        void* connection = connect(display.c_str(), nullptr);
        answered = connection != nullptr && has_error(connection) == 0;
        if (connection != nullptr) disconnect(connection);
      }
      // The library stays loaded: the toolkit loads it again at once.
    }
    const std::lock_guard lock(attempt->mutex);
    attempt->answered = answered;
    attempt->done = true;
    attempt->done_signal.notify_all();
  }).detach();
  std::unique_lock lock(attempt->mutex);
  attempt->done_signal.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return attempt->done; });
  return attempt->done && attempt->answered;
}

// A Wayland compositor listens on a local socket: WAYLAND_DISPLAY names it,
// relative to XDG_RUNTIME_DIR unless it is a path. A local connection is
// accepted or refused at once; one that would wait (a compositor that has
// stopped taking connections) counts as refused.
bool WaylandAnswers(const std::string& display) {
  std::string path = display;
  if (path.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answered;
}

}  // namespace

DisplayState FindDisplay(int timeout_ms) {
  // "name:options", or a list of them separated by ';' that the toolkit tries
  // in order: the first one decides.
  const std::string requested = Environment("QT_QPA_PLATFORM");
  const std::string platform = requested.substr(0, requested.find_first_of(";:"));
  if (platform == "offscreen" || platform == "minimal" || platform == "minimalegl") {
    return {false, "QT_QPA_PLATFORM=" + requested + " shows no window", "", kHint};
  }
  const bool x_wanted = platform.empty() || platform == "xcb";
  const bool wayland_wanted = platform.empty() || platform.rfind("wayland", 0) == 0;
  if (!x_wanted && !wayland_wanted) return {true, "", "", ""};

  const std::string x_display = Environment("DISPLAY");
  const std::string wayland_display = Environment("WAYLAND_DISPLAY");
  if (x_wanted && !x_display.empty() && XServerAnswers(x_display, timeout_ms)) return {true, "", "", ""};
  if (wayland_wanted && !wayland_display.empty() && WaylandAnswers(wayland_display)) {
    // Without a platform chosen the toolkit may try X first, which cannot be
    // reached.
    return {true, "", platform.empty() ? "wayland" : "", ""};
  }

  // Why not: the platform that was asked for, and each display that was named.
  std::string reason;
  const auto add = [&reason](const std::string& part) { reason += (reason.empty() ? "" : "; ") + part; };
  if (!platform.empty()) add("QT_QPA_PLATFORM=" + requested);
  if (x_wanted && !x_display.empty()) add("the X display " + x_display + " cannot be reached");
  if (wayland_wanted && !wayland_display.empty()) {
    add("the Wayland display " + wayland_display + " cannot be reached");
  }
  if (x_wanted && x_display.empty() && (!wayland_wanted || !platform.empty())) add("DISPLAY is not set");
  if (wayland_wanted && wayland_display.empty() && !platform.empty()) add("WAYLAND_DISPLAY is not set");
  if (platform.empty() && x_display.empty() && wayland_display.empty()) {
    reason = "DISPLAY and WAYLAND_DISPLAY are not set";
  }
  return {false, reason, "", kHint};
}

}  // namespace tarvo::gui
