#!/usr/bin/env bash
# The headless program in a Windows console's terms (under Wine):
#   console_win32_test.sh PROGRAM RUN_UNDER_WINE WINE64 WINESERVER PREFIX
# "/?" shows the help, which speaks of Ctrl+C and the Windows exporter's
# textfile folder, not of signals or the node exporter; --measure's text,
# redirected to a file, says "+/-" (no byte of a code page a reader would have
# to guess); --listen, which this build has not, ends the run with status 1
# and says so.
set -u
program="$1"
wine=("$2" "$3" "$4" "$5")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$1"; then passed=$((passed + 1)); else fail "$2"; fi; }
cp "$program" "$work/cpuspeed-monitor.exe"
run() { (cd "$work" && timeout 120 "${wine[@]}" "$work/cpuspeed-monitor.exe" "$@") >"$work/out.txt" 2>"$work/err.txt"; }

run '/?'
status=$?
tr -d '\r' <"$work/out.txt" >"$work/help.txt"
check '[ "$status" = 0 ] && grep -q "^Usage: cpuspeed-monitor.exe --measure" "$work/help.txt"' \
  "/? did not show the help: status $status: $(head -3 "$work/help.txt") $(cat "$work/err.txt")"
check 'grep -q "Ctrl+C" "$work/help.txt" && ! grep -q "SIGINT\|SIGTERM" "$work/help.txt"' \
  "the help does not speak of Ctrl+C, or speaks of signals: $(grep -i "until" "$work/help.txt")"
check 'grep -qF "textfile_inputs" "$work/help.txt" && grep -q "Windows exporter" "$work/help.txt" && ! grep -q "node exporter" "$work/help.txt"' \
  "the help does not name the Windows exporter's folder: $(cat "$work/help.txt")"
run --help
check '[ -s "$work/help.txt" ] && tr -d "\r" <"$work/out.txt" | cmp -s - "$work/help.txt"' "/? and --help differ"

run --measure
status=$?
check '[ "$status" = 0 ] && grep -qF "+/-" "$work/out.txt"' \
  "--measure redirected has no +/-: status $status: $(head -5 "$work/out.txt") $(cat "$work/err.txt")"
check '[ -s "$work/out.txt" ] && ! LC_ALL=C grep -q "[^[:print:][:space:]]" "$work/out.txt"' \
  "--measure redirected holds bytes outside ASCII: $(LC_ALL=C grep -n "[^[:print:][:space:]]" "$work/out.txt" | head -3 | od -c | head -5)"

run --monitor --count 1 --listen 127.0.0.1:9101
status=$?
check '[ "$status" = 1 ] && grep -qF "cannot listen at 127.0.0.1:9101: this Windows build has no HTTP endpoint" "$work/err.txt"' \
  "--listen on Windows: status $status: $(cat "$work/err.txt")"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
