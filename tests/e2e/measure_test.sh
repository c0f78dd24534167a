#!/usr/bin/env bash
# The "--" options end to end, without a display: --measure --json probes every
# CPU this process may run on, gives each a core clock with its uncertainty and
# stall share or says why not, and ends with status 0 when any CPU gave one;
# it needs well under a second of processor time (ulimit -t 1); output that
# cannot be written ends a run with status 1; --help and --version go to
# standard output; a wrong option ends with status 2.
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
[ ! -s "$work/err.txt" ] || fail "--measure --json wrote to standard error: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.json")" -eq 1 ] || fail "--measure --json did not write one line"
allowed="$(nproc)"
# Every CPU this process may run on is probed with both chains. A CPU's figure
# is withheld only when the addition chain ran faster than the multiplications
# allow on every round: the run says so, and ends with status 1 only when no
# CPU gave a figure.
measured="$(grep -o '"status":"measured",' "$work/out.json" | wc -l)"
[ "$measured" -eq "$allowed" ] || fail "$measured of $allowed CPUs were probed: $(cat "$work/out.json")"
chains="$(grep -o '"addition":{"hz":[1-9][0-9]*,"spread":[0-9.e-]*,"windows":[0-9]*},"multiplication":{"hz":[1-9]' "$work/out.json" | wc -l)"
[ "$chains" -eq "$allowed" ] || fail "$chains of $allowed CPUs have both chain figures: $(cat "$work/out.json")"
figures="$(grep -o '"status":"measured","hz":[1-9]' "$work/out.json" | wc -l)"
withheld="$(grep -o '"status":"measured","hz":null,[^}]*"outcome":"disagreement"' "$work/out.json" | wc -l)"
with_error="$(grep -o '"status":"measured","hz":[1-9][0-9]*,"uncertainty":0\.[0-9e-]*[1-9][0-9e-]*,"stall_share":[0-9.e-]*,' "$work/out.json" | wc -l)"
[ "$with_error" -eq "$figures" ] || fail "a figure without an uncertainty and a stall share: $(cat "$work/out.json")"
[ $((figures + withheld)) -eq "$allowed" ] || fail "a CPU has neither a figure nor a disagreement: $(cat "$work/out.json")"
if [ "$figures" -ge 1 ]; then
  [ "$status" -eq 0 ] || fail "--measure --json ended with status $status: $(cat "$work/err.txt")"
else
  [ "$status" -eq 1 ] || fail "--measure --json without any figure ended with status $status"
fi
[ "$figures" -eq "$allowed" ] || echo "NOTE: $figures of $allowed CPUs gave a core clock; the chains disagreed on the others"
grep -q '"counter":{"hz":[1-9][0-9]*,' "$work/out.json" || fail "no counter rate: $(cat "$work/out.json")"
grep -q '"core_clock":{"cpus_with_figure":'"$figures"',' "$work/out.json" || fail "the summary is not over the $figures CPUs with a figure"

run --measure >"$work/out.txt" 2>"$work/err.txt"
status=$?
[ "$status" -le 1 ] || fail "--measure ended with status $status"
grep -q '^Counter rate: ' "$work/out.txt" || fail "--measure printed no counter rate"
[ "$(grep -c '^  CPU [0-9]*: \([0-9.,]* MHz ± [0-9.,]* %\|no figure: the chains disagree\)' "$work/out.txt")" -eq "$allowed" ] ||
  fail "--measure: $(cat "$work/out.txt")"

# The whole run within a second of processor time: the counter's rate comes
# from readings around a sleep, not from a spinning core.
(ulimit -t 1 && run --measure --json) >"$work/out.json" 2>"$work/err.txt"
status=$?
[ "$status" -le 1 ] && [ -s "$work/out.json" ] || fail "--measure under ulimit -t 1 ended with status $status"

# Output that is lost is a failure, said on standard error.
for option in --measure "--measure --json" --help --version; do
  # shellcheck disable=SC2086
  LC_ALL=C run $option >/dev/full 2>"$work/err.txt"
  status=$?
  [ "$status" -eq 1 ] && grep -q 'cannot write to standard output: No space left on device$' "$work/err.txt" ||
    fail "$option >/dev/full ended with status $status: $(cat "$work/err.txt")"
  # shellcheck disable=SC2086
  LC_ALL=C run $option >&- 2>"$work/err.txt"
  status=$?
  [ "$status" -eq 1 ] && grep -q 'cannot write to standard output: Bad file descriptor$' "$work/err.txt" ||
    fail "$option with standard output closed ended with status $status: $(cat "$work/err.txt")"
done

run --version >"$work/out.txt" 2>&1
[ $? -eq 0 ] && grep -q "^$(basename "$program") (TARVO CPU Speed) [0-9]" "$work/out.txt" || fail "--version: $(cat "$work/out.txt")"
run --help >"$work/out.txt" 2>"$work/err.txt"
[ $? -eq 0 ] && grep -q -- '--measure \[--json\]' "$work/out.txt" && [ ! -s "$work/err.txt" ] || fail "--help"
run --no-such-option >"$work/out.txt" 2>"$work/err.txt"
[ $? -eq 2 ] && grep -q "unknown option '--no-such-option'" "$work/err.txt" && [ ! -s "$work/out.txt" ] ||
  fail "--no-such-option: $(cat "$work/err.txt")"

if [ "$failures" -eq 0 ]; then echo "all passed"; fi
[ "$failures" -eq 0 ]
