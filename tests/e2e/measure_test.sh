#!/usr/bin/env bash
# The "--" options end to end, without a display: --measure --json gives a
# core clock for every CPU this process may run on and ends with status 0;
# --help and --version go to standard output; a wrong option ends with status 2.
#   measure_test.sh PROGRAM
set -u
program="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }

run --measure --json >"$work/out.json" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "--measure --json ended with status $status: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "--measure --json wrote to standard error: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.json")" -eq 1 ] || fail "--measure --json did not write one line"
allowed="$(nproc)"
measured="$(grep -o '"status":"measured","hz":[0-9]' "$work/out.json" | wc -l)"
[ "$measured" -eq "$allowed" ] || fail "$measured of $allowed CPUs have a core clock: $(cat "$work/out.json")"
grep -q '"counter":{"hz":[1-9][0-9]*,' "$work/out.json" || fail "no counter rate: $(cat "$work/out.json")"
grep -q '"core_clock":{"cpus_with_figure":'"$allowed"',' "$work/out.json" || fail "no summary over $allowed CPUs"

run --measure >"$work/out.txt" 2>"$work/err.txt"
[ $? -eq 0 ] || fail "--measure ended with status $?"
grep -q '^Counter rate: ' "$work/out.txt" || fail "--measure printed no counter rate"
[ "$(grep -c '^  CPU [0-9]*: [0-9.]* MHz' "$work/out.txt")" -eq "$allowed" ] || fail "--measure: $(cat "$work/out.txt")"

run --version >"$work/out.txt" 2>&1
[ $? -eq 0 ] && grep -q '^CPUSpeed (TARVO CPU Speed) [0-9]' "$work/out.txt" || fail "--version: $(cat "$work/out.txt")"
run --help >"$work/out.txt" 2>"$work/err.txt"
[ $? -eq 0 ] && grep -q -- '--measure \[--json\]' "$work/out.txt" && [ ! -s "$work/err.txt" ] || fail "--help"
run --no-such-option >"$work/out.txt" 2>"$work/err.txt"
[ $? -eq 2 ] && grep -q "unknown option '--no-such-option'" "$work/err.txt" && [ ! -s "$work/out.txt" ] ||
  fail "--no-such-option: $(cat "$work/err.txt")"

if [ "$failures" -eq 0 ]; then echo "all passed"; fi
[ "$failures" -eq 0 ]
