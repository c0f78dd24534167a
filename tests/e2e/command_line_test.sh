#!/usr/bin/env bash
# The command-line mode end to end: the real program, a stand-in ratio tool
# that records its argument, and a private registry folder.
#   command_line_test.sh PROGRAM MODE    (MODE: headless or display)
set -u
program="$1"
mode="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$work/ZedUvari.exe" <<'TOOL'
#!/bin/sh
printf '%s\n' "$@" > tool-arguments.txt
TOOL
chmod +x "$work/ZedUvari.exe"
export TARVO_REGISTRY="$work/registry"

run() {
  if [ "$mode" = headless ]; then
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@")
  else
    (cd "$work" && env -u QT_QPA_PLATFORM xvfb-run -a "$program" "$@")
  fi
}

# A ratio change with a system log file ends by itself with status 0.
run cr 6 l result >"$work/out.txt" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "cr 6 l result ended with status $status: $(cat "$work/err.txt")"
[ "$(cat "$work/tool-arguments.txt" 2>/dev/null)" = "6" ] || fail "the tool did not receive 6"
if [ -f "$work/result.txt" ]; then
  line1="$(sed -n 1p "$work/result.txt")"
  line2="$(sed -n 2p "$work/result.txt")"
  [ "$line1" = $'Clock ratio has been changed.\r' ] || fail "line 1 is '$line1'"
  [[ "$line2" =~ ^Start\ MHz\ =\ [0-9]+,\ end\ MHz\ =\ [0-9]+$'\r'$ ]] || fail "line 2 is '$line2'"
  grep -q $'^OS Name: ' "$work/result.txt" || fail "no OS Name line"
else
  fail "result.txt was not written"
fi
grep -rq '"~Mhz"=dword:' "$work/registry" 2>/dev/null || fail "~Mhz was not written to the registry"

# A ratio that is not a number: the conversion error, the tool not run.
rm -f "$work/tool-arguments.txt"
if [ "$mode" = headless ]; then
  run cr abc >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ "$status" -ne 0 ] || fail "cr abc ended with status 0"
  grep -qF "'abc' is not a valid floating point value" "$work/err.txt" || fail "no conversion error on stderr"
  [ ! -f "$work/tool-arguments.txt" ] || fail "the tool ran for cr abc"

  # A log file that cannot be written is reported and fails the run.
  run cr 5.5 l missing-folder/result >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ "$status" -ne 0 ] || fail "an unwritable log file ended with status 0"
  grep -q "missing-folder/result" "$work/err.txt" || fail "the unwritable log file was not named on stderr"

  # No display and no arguments: one clear line, non-zero status.
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program") >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ "$status" -ne 0 ] || fail "no display and no arguments ended with status 0"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "expected one line on stderr, got: $(cat "$work/err.txt")"
  grep -qi "display" "$work/err.txt" || fail "the line does not mention the display"
fi

if [ "$failures" -eq 0 ]; then
  echo "command line ($mode): all checks passed"
  exit 0
fi
exit 1
