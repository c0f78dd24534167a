#!/usr/bin/env bash
# The window as assistive technology sees it: the real program on a virtual
# display of its own, with a session bus and an accessibility bus of its own,
# read and driven by accessibility_test.py through the bus.
#   accessibility_test.sh PROGRAM
set -u
if [ -z "${TARVO_A11Y_SESSION:-}" ]; then
  exec timeout -k 5 170 dbus-run-session -- env TARVO_A11Y_SESSION=1 "$0" "$@"
fi
program="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
pids=()
# The servers are waited for: a display server that is still going removes its
# socket on the way out, and the next one may have taken the same number.
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, at a number that nobody uses: neither a lock file
# here nor a listening socket in the network namespace (a display server of a
# neighbour with a /tmp of its own shows only there). A server that could not
# take its sockets is given up and another number tried. It does not reset
# when its last client goes: the program's own check of the display connects
# and goes, and a server in the middle of a reset refuses the next connection.
start_display() {
  local number attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    number=$((RANDOM % 30000 + 1000))
    [ -e "/tmp/.X$number-lock" ] && continue
    grep -q "/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null && continue
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
      { [ -s "$work/display" ] || ! kill -0 "$pid" 2>/dev/null; } && break
      sleep 0.1
    done
    if [ -s "$work/display" ] && kill -0 "$pid" 2>/dev/null && ! grep -q "already running\|failed" "$work/xvfb.log"; then
      pids+=("$pid")
      export DISPLAY=":$number"
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "display :$number (attempt $attempt) did not start: $(cat "$work/xvfb.log")"
  done
  return 1
}
if ! start_display; then
  echo "FAIL: no virtual display could be started"
  exit 1
fi

# The accessibility bus; the helper finds it through the session bus.
bus_launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$bus_launcher" ]; then
  echo "FAIL: $bus_launcher is missing (Debian package at-spi2-core)"
  exit 1
fi
"$bus_launcher" --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)

export TARVO_REGISTRY="$work/registry"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Numbers in the C locale's form, so that the chart's description can be read.
export LC_ALL=C.UTF-8
cd "$work" || exit 1
/usr/bin/python3 "$here/accessibility_test.py" "$program" || { echo "--- display $DISPLAY:"; cat "$work/xvfb.log"; exit 1; }
