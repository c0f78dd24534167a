# Sourced by the end-to-end scripts: a virtual display of their own.
#   start_virtual_display FOLDER   starts Xvfb, exports DISPLAY and sets
#                                  virtual_display_pid; FOLDER keeps its log.
# The caller ends the server (kill, then wait: a server that is still going
# removes its socket on the way out, and the next one may have taken the same
# number).
#
# The number is one that nobody uses: neither a lock file here nor a listening
# socket in the network namespace (a display server of a neighbour with a /tmp
# of its own shows only there). A server that could not take its sockets is
# given up and another number tried. It does not reset when its last client
# goes: the program's own check of the display connects and goes, and a server
# in the middle of a reset refuses the next connection.
start_virtual_display() {
  local folder="$1" number attempt pid
  for attempt in 1 2 3 4 5 6 7 8; do
    number=$((RANDOM % 30000 + 1000))
    [ -e "/tmp/.X$number-lock" ] && continue
    grep -q "/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null && continue
    : >"$folder/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
      3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      { [ -s "$folder/display" ] || ! kill -0 "$pid" 2>/dev/null; } && break
      sleep 0.1
    done
    if [ -s "$folder/display" ] && kill -0 "$pid" 2>/dev/null &&
      ! grep -q "already running\|failed" "$folder/xvfb.log"; then
      virtual_display_pid="$pid"
      export DISPLAY=":$number"
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "display :$number (attempt $attempt) did not start: $(cat "$folder/xvfb.log")"
  done
  return 1
}
