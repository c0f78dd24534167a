#!/usr/bin/env bash
# --load-test and --counter-check end to end, without a display: the load
# test's JSON has a step for each CPU alone and one for all of them, for each
# kind of load, each run with a figure and an uncertainty for every busy CPU or
# said not to run; a stop request (SIGINT) ends a load test early, with status
# 0 and what ran; the counter check names every pair of CPUs, a drift with its
# uncertainty, the kernel's figure (where this kernel states one) and our
# calibration, and the clock source. Steps are short (--seconds 0.2); the time
# limits are hang guards only.
#   load_test_test.sh PROGRAM
set -u
program="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 120 "$program" "$@"; }

run --load-test --seconds 0.2 --json >"$work/load.json" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "--load-test --json ended with status $status: $(cat "$work/err.txt")"
python3 - "$work/load.json" <<'PY' || fail "--load-test --json: $(cat "$work/load.json")"
import json, os, sys
result = json.load(open(sys.argv[1]))
allowed = sorted(os.sched_getaffinity(0))
loads = {entry["load"]: entry for entry in result["loads"]}
assert set(loads) == {"scalar", "avx2", "avx512"}, loads
assert loads["scalar"]["available"], loads
for kind, entry in loads.items():
    steps = [step for step in result["steps"] if step["load"] == kind]
    singles = {tuple(step["busy_cpus"]) for step in steps if len(step["busy_cpus"]) == 1}
    assert {(cpu,) for cpu in allowed} <= singles, (kind, singles)
    assert tuple(allowed) in {tuple(step["busy_cpus"]) for step in steps}, (kind, "no step with every CPU busy")
    for step in steps:
        if not entry["available"]:
            assert not step["ran"] and "not available" in step["why_not"], step
            continue
        assert step["ran"] and step["seconds"] > 0, step
        busy = [cpu for cpu in step["cpus"] if cpu["busy"]]
        assert sorted(cpu["cpu"] for cpu in busy) == step["busy_cpus"], step
        for cpu in step["cpus"]:
            if cpu["busy"]:
                assert cpu["hz"] > 1e8 and cpu["uncertainty"] > 0, cpu
                assert cpu["movement"]["figures"] >= 1 and 0 <= cpu["stall_share"] < 1, cpu
            assert set(cpu) >= {"cpu", "busy", "hz", "uncertainty", "movement", "stall_share"}, cpu
PY

run --load-test --seconds 0.2 >"$work/load.txt" 2>"$work/err.txt"
[ $? -eq 0 ] && grep -q '^scalar integer  0 ' "$work/load.txt" || fail "--load-test: $(cat "$work/load.txt" "$work/err.txt")"

# A stop request ends a long test early with what ran (status 0, or 1 when
# no step had ended yet). The program runs without a `timeout` in between, so
# that the signal reaches it as it is; a hang is ended after 30 s.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --load-test --seconds 60 --json \
  >"$work/stopped.json" 2>"$work/err.txt" &
pid=$!
# Once it holds SIGINT for itself (blocked, read as a stop request), and a
# moment into the first step.
for _ in $(seq 300); do
  blocked="$(awk '/^SigBlk:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)"
  [ -n "$blocked" ] && [ $((0x$blocked & 2)) -ne 0 ] && break
  sleep 0.1
done
sleep 1
kill -INT "$pid"
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  fail "a stopped --load-test was still running 30 s after SIGINT"
fi
wait "$pid"
status=$?
[ "$status" -le 1 ] || fail "a stopped --load-test ended with status $status"
python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); assert r["cancelled"] and any(s["why_not"]=="cancelled" for s in r["steps"]), r' \
  "$work/stopped.json" || fail "a stopped --load-test: $(cat "$work/stopped.json")"

run --counter-check --seconds 0.3 --json >"$work/check.json" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "--counter-check --json ended with status $status: $(cat "$work/err.txt")"
python3 - "$work/check.json" <<'PY' || fail "--counter-check --json: $(cat "$work/check.json")"
import itertools, json, os, sys
result = json.load(open(sys.argv[1]))
allowed = sorted(os.sched_getaffinity(0))
pairs = {(pair["from_cpu"], pair["to_cpu"]): pair for pair in result["pairs"]}
for pair in itertools.combinations(allowed, 2):
    entry = pairs[pair]
    assert entry["offset_seconds"] is not None and entry["uncertainty_seconds"] >= 0, entry
    assert entry["went_back"] in (True, False), entry
names = [source["name"] for source in result["sources"]]
assert "calibration" in names, names
assert result["drift_ppm"] is None or result["drift_uncertainty_ppm"] > 0, result
if "kernel" in names:
    assert result["drift_ppm"] is not None, result
if os.path.exists("/sys/devices/system/clocksource/clocksource0/current_clocksource"):
    assert result["clocksource"] == open("/sys/devices/system/clocksource/clocksource0/current_clocksource").read().strip()
assert result["invariant"] in (True, False, None)
PY
run --counter-check --seconds 0.2 >"$work/check.txt" 2>"$work/err.txt"
[ $? -eq 0 ] && grep -q '^Drift of the counter against CLOCK_MONOTONIC: ' "$work/check.txt" ||
  fail "--counter-check: $(cat "$work/check.txt" "$work/err.txt")"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
