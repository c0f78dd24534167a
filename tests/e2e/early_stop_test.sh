#!/usr/bin/env bash
# A stop request ends the monitor with status 0 whenever it arrives, from the
# program's first instruction on:
#   - one sent before any library's or the program's initialiser runs (by a
#     preloaded library, RAISE_LIBRARY) is held until the monitor takes it up;
#   - one sent at any moment of the start-up after that (a table of delays,
#     counted from when the process shows SIGINT and SIGTERM blocked) too;
#   - the other commands keep the default: --measure dies by the signal.
#   early_stop_test.sh RAISE_LIBRARY PROGRAM...
set -u
library="$1"
shift
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passed=$((passed + 1)); }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A sanitizer's runtime wants to come first among the libraries; the order does
# not matter here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# describe STATUS: "status N" or "killed by SIGNAME".
describe() { if [ "$1" -gt 128 ]; then echo "killed by SIG$(kill -l $(($1 - 128)))"; else echo "status $1"; fi; }

for program in "$@"; do
  name="$(basename "$program")"
  for signal in TERM INT; do
    # env puts the library in the program's environment only.
    timeout -s KILL 60 env -u DISPLAY -u WAYLAND_DISPLAY LD_PRELOAD="$library" TARVO_RAISE_ON_LOAD="$signal" \
      "$program" --monitor --period 1 >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    if [ "$status" -eq 0 ] && [ ! -s "$work/out.txt" ] && [ ! -s "$work/err.txt" ]; then
      pass
    else
      fail "$name --monitor, SIG$signal before the initialisers: $(describe "$status"), $(cat "$work/out.txt" "$work/err.txt")"
    fi
  done
  timeout -s KILL 60 env -u DISPLAY -u WAYLAND_DISPLAY LD_PRELOAD="$library" TARVO_RAISE_ON_LOAD=TERM \
    "$program" --measure >/dev/null 2>&1
  status=$?
  if [ "$status" -eq $((128 + 15)) ]; then pass; else fail "$name --measure with SIGTERM: $(describe "$status"), not killed by it"; fi
done

# After the hold: every moment of the start-up (the options, the clock, the
# first probe of every CPU, the first wait).
program="$1"
python3 - "$program" <<'PYTHON' || failures=$((failures + 1))
import os, signal, sys, time
program = sys.argv[1]
delays = [0.0, 0.0005, 0.002, 0.005, 0.02, 0.05, 0.2]
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
bits = (1 << (signal.SIGINT - 1)) | (1 << (signal.SIGTERM - 1))
failed = 0
for stop in (signal.SIGTERM, signal.SIGINT):
    for delay in delays:
        null = os.open(os.devnull, os.O_RDWR)
        pid = os.posix_spawn(program, [program, "--monitor", "--period", "1"], env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)],
                             setsigdef=(signal.SIGINT, signal.SIGTERM), setsigmask=())
        os.close(null)
        held, deadline = False, time.monotonic() + 30
        while not held and time.monotonic() < deadline:
            try:
                with open("/proc/%d/status" % pid) as status:
                    blocked = [l for l in status if l.startswith("SigBlk:")]
                held = bool(blocked) and int(blocked[0].split()[1], 16) & bits == bits
            except OSError:
                break
        end = time.perf_counter() + delay
        while time.perf_counter() < end:
            pass
        os.kill(pid, stop)
        _, status = os.waitpid(pid, 0)
        if not held or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            failed += 1
            print("FAIL: %s %.1f ms after the hold (%s): %s" % (
                stop.name, delay * 1000, "seen" if held else "never seen",
                "status %d" % os.WEXITSTATUS(status) if os.WIFEXITED(status)
                else "killed by " + signal.Signals(os.WTERMSIG(status)).name))
print("after the hold: %d of %d runs ended with status 0" % (2 * len(delays) - failed, 2 * len(delays)))
sys.exit(1 if failed else 0)
PYTHON

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
