#!/usr/bin/env bash
# The command-line mode end to end on Windows (under Wine): the program in a
# folder with a stand-in ratio tool that records its arguments, and the
# system's own registry.
#   command_line_win32_test.sh PROGRAM STAND_IN RUN_UNDER_WINE WINE64 WINESERVER PREFIX
# (RUN_UNDER_WINE and the three after it: cmake/run-under-wine.sh and its
# arguments; STAND_IN: the stand-in tool's program). Each run is ended after
# two minutes at most, so that a run that waits for a person fails instead of
# hanging.
set -u
program="$1"
stand_in="$2"
wine=("$3" "$4" "$5" "$6")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$program" "$work/CPUSpeed.exe"
cp "$stand_in" "$work/ZedUvari.exe"

cpu_key='HKLM\HARDWARE\DESCRIPTION\System\CentralProcessor\0'
# "~Mhz" as the registry holds it, in decimal; empty when there is none.
registry_mhz() {
  local hex
  hex="$("${wine[@]}" reg query "$cpu_key" /v '~Mhz' 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *~M[Hh][Zz] *REG_DWORD *0x\([0-9a-fA-F]*\)$/\1/p')"
  [ -n "$hex" ] && echo $((16#$hex))
}

# A mark that no measurement gives, so that the value read afterwards is the
# program's.
"${wine[@]}" reg add "$cpu_key" /v '~Mhz' /t REG_DWORD /d 1 /f >/dev/null 2>&1 ||
  fail "could not set a mark in ~Mhz"

# A ratio change with a system log file ends by itself with status 0, and
# writes nothing on standard error.
(cd "$work" && timeout 120 "${wine[@]}" "$work/CPUSpeed.exe" cr 6 l result) >"$work/out.txt" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "cr 6 l result ended with status $status: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "cr 6 l result wrote on standard error: $(cat "$work/err.txt")"
# The stand-in was started minimised (show 2) with the ratio as its argument.
[ "$(tr -d '\r' <"$work/args.txt" 2>/dev/null)" = $'<6>\nshow=2' ] ||
  fail "the tool recorded $(printf %q "$(cat "$work/args.txt" 2>/dev/null)")"
if [ -f "$work/result.txt" ]; then
  line1="$(sed -n 1p "$work/result.txt")"
  line2="$(sed -n 2p "$work/result.txt")"
  [ "$line1" = $'Clock ratio has been changed.\r' ] || fail "line 1 is '$line1'"
  if [[ "$line2" =~ ^Start\ MHz\ =\ [0-9]+,\ end\ MHz\ =\ ([0-9]+)$'\r'$ ]]; then
    end_mhz="${BASH_REMATCH[1]}"
    # The figure written is the one measured after the change.
    [ "$(registry_mhz)" = "$end_mhz" ] || fail "~Mhz is '$(registry_mhz)', the end figure $end_mhz"
  else
    fail "line 2 is '$line2'"
  fi
  grep -q $'^OS Name: ' "$work/result.txt" || fail "no OS Name line"
else
  fail "result.txt was not written"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures; the program's output:"
  cat "$work/out.txt" "$work/err.txt"
  exit 1
fi
echo "cr 6 l result: result.txt as specified, ~Mhz = $(registry_mhz)"
