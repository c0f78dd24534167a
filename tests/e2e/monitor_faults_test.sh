#!/usr/bin/env bash
# The monitor rides out a metrics file it cannot write, as a real process:
#   monitor_faults_test.sh PROGRAM
# Its folder on a small tmpfs of its own (so it needs root) is filled up, then
# freed; removed, then made again; remounted read-only, then read-write. Each
# time the monitor keeps running and its endpoint keeps answering, the reason
# is said once on standard error, the failed writes are counted in
# tarvo_cpu_speed_metrics_file_write_failures_total, and once the folder takes
# a file again the file is written again (a newer sample) and that is said.
set -u
program="$1"
if [ "$(id -u)" -ne 0 ]; then
  echo "FAIL: needs root to mount a tmpfs"
  exit 1
fi
work="$(mktemp -d)"
mnt="$work/mnt"
mkdir -p "$mnt"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  mountpoint -q "$mnt" && umount "$mnt"
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$1"; then passed=$((passed + 1)); else fail "$2"; fi; }

mount -t tmpfs -o size=256k tmpfs "$mnt" || { echo "FAIL: cannot mount a tmpfs"; exit 1; }
folder="$mnt/metrics"
mkdir "$folder"
file="$folder/cpu.prom"

# wait_for SECONDS CONDITION: true once CONDITION holds (checked every 0.1 s); a hang guard only.
wait_for() {
  local tenths=$(($1 * 10))
  for _ in $(seq "$tenths"); do
    eval "$2" && return 0
    sleep 0.1
  done
  return 1
}
stamp() { grep '^tarvo_cpu_last_sample_timestamp_seconds' "$file" 2>/dev/null; }
served_failures() {
  curl -s --max-time 10 "http://127.0.0.1:$port/metrics" |
    awk '$1 == "tarvo_cpu_speed_metrics_file_write_failures_total" {print $2}'
}

for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 30000))
  env -u DISPLAY "$program" --monitor --period 0.2 --metrics-file "$file" --listen "127.0.0.1:$port" \
    >/dev/null 2>>"$work/err.txt" &
  pid=$!
  wait_for 30 '[ -s "$file" ] || ! kill -0 $pid 2>/dev/null'
  kill -0 "$pid" 2>/dev/null && break
  wait "$pid" 2>/dev/null
  pid=""
done
[ -n "$pid" ] || { echo "FAIL: the monitor did not start: $(cat "$work/err.txt")"; exit 1; }

# Each fault: NAME, BREAK (a command that makes the folder take no file),
# MESSAGE (a text the report holds) and MEND (a command that undoes it).
faults=(
  "a full file system|dd if=/dev/zero of=$mnt/filler bs=4k 2>/dev/null; true|No space left on device|rm -f $mnt/filler"
  "the folder removed, then made again|rm -rf $folder|No such file or directory|mkdir $folder"
  "a read-only file system|mount -o remount,ro $mnt|Read-only file system|mount -o remount,rw $mnt"
)
for entry in "${faults[@]}"; do
  IFS='|' read -r name break message mend <<<"$entry"
  : >"$work/err.txt" # opened for appending: truncated, it starts again from its beginning
  before_failures="$(served_failures)"
  eval "$break"
  # Several periods of failures.
  wait_for 30 '[ "$(served_failures)" -ge $((before_failures + 3)) ]'
  check 'kill -0 "$pid" 2>/dev/null' "$name: the monitor ended: $(cat "$work/err.txt")"
  check '[ "$(served_failures)" -ge $((before_failures + 3)) ]' \
    "$name: the endpoint does not count the failures (before $before_failures, now $(served_failures))"
  check '[ "$(grep -c "cannot write the metrics file" "$work/err.txt")" = 1 ] && grep -qF "$message" "$work/err.txt"' \
    "$name: not one report with '$message': $(cat "$work/err.txt")"
  old="$(stamp)"
  eval "$mend"
  wait_for 30 '[ -s "$file" ] && [ "$(stamp)" != "$old" ] && grep -q "is written again" "$work/err.txt"'
  check '[ "$(stamp)" != "$old" ] && [ -n "$(stamp)" ]' "$name: the file is not written again (still '$old')"
  check 'grep -q "^[^:]*: the metrics file .* is written again, after [0-9]* failed writes$" "$work/err.txt"' \
    "$name: the recovery is not said: $(cat "$work/err.txt")"
  check 'grep -q "^tarvo_cpu_speed_metrics_file_write_failures_total [1-9]" "$file"' \
    "$name: the file does not count the failures"
  check '[ -z "$(find "$folder" -name ".cpu.prom.*")" ]' "$name: temporary files left: $(ls -a "$folder")"
done

kill -TERM "$pid"
wait "$pid"
code=$?
pid=""
check '[ "$code" = 0 ]' "SIGTERM after the faults: status $code"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
