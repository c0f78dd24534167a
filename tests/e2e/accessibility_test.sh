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

# A display of our own.
. "$here/virtual_display.sh"
if ! start_virtual_display "$work"; then
  echo "FAIL: no virtual display could be started"
  exit 1
fi
pids+=("$virtual_display_pid")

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
