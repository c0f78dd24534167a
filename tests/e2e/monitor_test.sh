#!/usr/bin/env bash
# The monitor as a real process: lines on standard output, the metrics file,
# the clean end on SIGTERM and SIGINT (also in the middle of a long wait), and
# the status and message of a bad value or an unwritable folder.
#   monitor_test.sh PROGRAM
set -u
program="$1"
work="$(mktemp -d)"
children=()
cleanup() {
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# No display is needed: the monitor never starts the toolkit.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$program" "$@"; }

# Waits up to $2 seconds until file $1 has at least $3 lines.
wait_for_lines() {
  local deadline=$((SECONDS + $2))
  while [ "$( (wc -l <"$1") 2>/dev/null || echo 0)" -lt "$3" ]; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Waits up to $2 seconds for process $1 to end; its status goes to $status.
wait_for_end() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      status=timeout
      return 1
    fi
    sleep 0.05
  done
  wait "$1"
  status=$?
}

# A count: that many lines, status 0, every line a text sample.
run --monitor --period 0.2 --count 3 >"$work/text.txt" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "--count 3 ended with status $status: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/text.txt")" -eq 3 ] || fail "--count 3 wrote $(wc -l <"$work/text.txt") lines"
grep -qvE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+[+-][0-9]{2}:[0-9]{2}  counter [0-9,.]+ MHz' "$work/text.txt" &&
  fail "a text line has another shape: $(head -1 "$work/text.txt")"

# CSV: the header and one row per sample, each with as many cells as the header.
run --monitor --period 0.2 --count 2 --format csv >"$work/lines.csv" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "csv ended with status $status"
[ "$(wc -l <"$work/lines.csv")" -eq 3 ] || fail "csv wrote $(wc -l <"$work/lines.csv") lines, not a header and 2 rows"
head -1 "$work/lines.csv" | grep -q '^time,unix_time,interval_seconds,counter_hz,' || fail "csv header: $(head -1 "$work/lines.csv")"
cells=$(awk -F, '{print NF}' "$work/lines.csv" | sort -u | wc -l)
[ "$cells" -eq 1 ] || fail "csv rows and header differ in cells"

# SIGTERM and SIGINT while sampling, and two SIGTERMs at once (as a supervisor
# may send one to the process and one to its group): status 0, whole lines
# only, and the metrics file complete. The program runs without a `timeout`
# in between, so its own status is seen; the cleanup kills it if it hangs.
# The file's option under its name and under its earlier one, --openmetrics-file.
for signal in TERM INT TERM-TWICE; do
  rm -f "$work/json.txt" "$work/cpu.prom"
  option=--metrics-file
  [ "$signal" = INT ] && option=--openmetrics-file
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --monitor --period 0.2 --format json \
    "$option" "$work/cpu.prom" >"$work/json.txt" 2>"$work/err.txt" &
  pid=$!
  children+=("$pid")
  if ! wait_for_lines "$work/json.txt" 30 2; then
    fail "SIG$signal: no two samples within 30 s"
    continue
  fi
  if [ "$signal" = TERM-TWICE ]; then
    kill -s TERM "$pid"
    kill -s TERM "$pid"
  else
    kill -s "$signal" "$pid"
  fi
  wait_for_end "$pid" 10
  [ "$status" = 0 ] || fail "SIG$signal while sampling: status $status: $(cat "$work/err.txt")"
  grep -qv '^{"time":"[^"]*Z",.*]}$' "$work/json.txt" && fail "SIG$signal: a line is not a whole JSON object"
  [ -z "$(cat "$work/err.txt")" ] || fail "SIG$signal: messages: $(cat "$work/err.txt")"
  if command -v promtool >/dev/null; then
    promtool check metrics <"$work/cpu.prom" >"$work/promtool.txt" 2>&1 ||
      fail "SIG$signal: the metrics file does not pass promtool: $(cat "$work/promtool.txt")"
  fi
  grep -q '^tarvo_cpu_tsc_hertz [0-9]' "$work/cpu.prom" || fail "SIG$signal: no counter rate in the metrics file"
  ls -A "$work" | grep -q '^\.cpu\.prom\.' && fail "SIG$signal: a temporary file was left behind"
done

# A stop in the middle of a one-minute wait ends the wait at once.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --monitor --period 60 >"$work/long.txt" 2>"$work/err.txt" &
pid=$!
children+=("$pid")
sleep 1.5
started=$SECONDS
kill -TERM "$pid"
wait_for_end "$pid" 10
[ "$status" = 0 ] || fail "SIGTERM during the wait: status $status"
[ $((SECONDS - started)) -le 5 ] || fail "SIGTERM during the wait took $((SECONDS - started)) s"
[ ! -s "$work/long.txt" ] || fail "a sample before the first period was over: $(cat "$work/long.txt")"

# Bad values: status 2, the value named, a pointer to --help, no sample taken.
check_refused() {
  local expected="$1"
  shift
  run "$@" >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ "$status" -eq 2 ] || fail "$* ended with status $status, not 2"
  grep -qF -- "$expected" "$work/err.txt" || fail "$*: no '$expected' in: $(cat "$work/err.txt")"
  grep -qF -- "--help" "$work/err.txt" || fail "$*: no pointer to --help"
  [ ! -s "$work/out.txt" ] || fail "$*: wrote to standard output"
}
check_refused "--period takes a number of seconds from 0.1 to 86400, not '0'" --monitor --period 0
check_refused "--count takes a whole number of samples from 1 up, not 'many'" --monitor --count many
check_refused "--format takes text, csv or json, not 'xml'" --monitor --format xml
check_refused "--period" --monitor --period
check_refused "--metrics-file and --openmetrics-file are one option" --monitor --metrics-file a.prom \
  --openmetrics-file a.prom

# A folder that cannot be written: status 1 at once, the path and the reason named.
run --monitor --count 1 --metrics-file "$work/missing/cpu.prom" >"$work/out.txt" 2>"$work/err.txt"
status=$?
[ "$status" -eq 1 ] || fail "an unwritable folder ended with status $status, not 1"
grep -qF "cannot write the metrics file '$work/missing/cpu.prom'" "$work/err.txt" ||
  fail "the unwritable folder's message: $(cat "$work/err.txt")"
[ ! -s "$work/out.txt" ] || fail "a sample was taken although the folder cannot be written"

if [ "$failures" -eq 0 ]; then
  echo "monitor: all checks passed"
  exit 0
fi
exit 1
