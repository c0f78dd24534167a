#!/usr/bin/env bash
# End to end with Debian's node exporter: the exporter's textfile collector
# reads a temporary folder, the monitor writes its metrics file there, and the
# exporter's /metrics page carries the program's figures with plausible values.
#   node_exporter_test.sh PROGRAM
set -u
program="$1"
exporter="$(command -v prometheus-node-exporter || true)"
if [ -z "$exporter" ]; then
  echo "FAIL: prometheus-node-exporter is not installed (Debian package prometheus-node-exporter)"
  exit 1
fi
work="$(mktemp -d)"
exporter_pid=""
cleanup() {
  [ -n "$exporter_pid" ] && kill -TERM "$exporter_pid" 2>/dev/null && wait "$exporter_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir "$work/textfile"

# Only the textfile collector, on a free loopback port: a port taken meanwhile
# makes the exporter end at once, and the next port is tried. The exporter is
# known by a marker file in its folder, whose name its page shows (another
# test's exporter may hold the port).
printf '# TYPE tarvo_test_ready gauge\ntarvo_test_ready 1\n' >"$work/textfile/ready.prom"
port=""
for attempt in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 30000))
  timeout 120 "$exporter" --web.listen-address="127.0.0.1:$candidate" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$work/textfile" >"$work/exporter.log" 2>&1 &
  exporter_pid=$!
  for _ in $(seq 50); do
    if curl -sf "http://127.0.0.1:$candidate/metrics" 2>/dev/null | grep -qF "$work/textfile/ready.prom"; then
      port=$candidate
      break
    fi
    kill -0 "$exporter_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] && break
  kill -TERM "$exporter_pid" 2>/dev/null
  wait "$exporter_pid" 2>/dev/null
  exporter_pid=""
done
if [ -z "$port" ]; then
  echo "FAIL: the node exporter did not start: $(tail -5 "$work/exporter.log")"
  exit 1
fi

env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 "$program" --monitor --period 0.5 --count 3 \
  --metrics-file "$work/textfile/tarvo_cpu_speed.prom" >"$work/lines.txt" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "the monitor ended with status $status: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/lines.txt")" -eq 3 ] || fail "the monitor wrote $(wc -l <"$work/lines.txt") lines, not 3"

curl -sf "http://127.0.0.1:$port/metrics" >"$work/metrics.txt" || fail "cannot fetch /metrics"
grep -q '^node_textfile_scrape_error 0$' "$work/metrics.txt" ||
  fail "the collector could not read the file: $(grep textfile "$work/metrics.txt")"

# Every line of one family (no comments), value in the last field.
values() { grep -E "^$1(\{| )" "$work/metrics.txt" | awk '{print $NF}'; }
# True when every value lies in [low, high] and there is at least one.
all_between() {
  awk -v low="$2" -v high="$3" 'BEGIN {n = 0; ok = 1} {n++; if ($1 + 0 < low || $1 + 0 > high) ok = 0}
    END {exit !(ok && n > 0)}' <<<"$1"
}

tsc="$(values tarvo_cpu_tsc_hertz)"
all_between "$tsc" 1e8 1e10 || fail "counter rate '$tsc' is not between 100 MHz and 10 GHz"
# Every CPU this process may run on was probed, and says whether its
# cross-check agreed; a CPU whose cross-check agreed has a plausible figure
# (where the chains alone measure, one that disagreed has none: a busy
# machine disturbs them).
cpus_allowed=$(nproc)
probed=$(grep -c '^tarvo_cpu_core_clock_probe_timestamp_seconds{cpu="[0-9]*"} ' "$work/metrics.txt")
[ "$probed" -eq "$cpus_allowed" ] || fail "$probed CPUs probed, not the $cpus_allowed this process may run on"
agreed=$(grep -c '^tarvo_cpu_core_clock_agreement{cpu="[0-9]*"} 1$' "$work/metrics.txt")
disagreed=$(grep -c '^tarvo_cpu_core_clock_agreement{cpu="[0-9]*"} 0$' "$work/metrics.txt")
[ $((agreed + disagreed)) -eq "$cpus_allowed" ] || fail "agreement of $((agreed + disagreed)) CPUs, not $cpus_allowed"
core="$(values tarvo_cpu_core_clock_figure_hertz)"
figures=$(grep -c '^tarvo_cpu_core_clock_figure_hertz{cpu="[0-9]*"} ' "$work/metrics.txt")
[ "$figures" -ge "$agreed" ] || fail "$agreed CPUs agreed but only $figures have a core clock"
if [ "$figures" -gt 0 ]; then
  all_between "$core" 1e8 1e10 || fail "core clocks '$core' are not all between 100 MHz and 10 GHz"
  grep -q '^# TYPE tarvo_cpu_core_clock_figure_hertz gauge$' "$work/metrics.txt" || fail "no TYPE line for the core clock"
  # Each figure with its time, its uncertainty and its method.
  for family in figure_timestamp_seconds uncertainty_ratio info; do
    [ "$(grep -c "^tarvo_cpu_core_clock_$family{cpu=" "$work/metrics.txt")" -eq "$figures" ] ||
      fail "not one tarvo_cpu_core_clock_$family for each of the $figures figures"
  done
  uncertainty="$(values tarvo_cpu_core_clock_uncertainty_ratio)"
  all_between "$uncertainty" 0 0.5 || fail "uncertainties '$uncertainty' are not between 0 and 0.5"
  # The deprecated family, as before.
  deprecated=$(grep -c '^tarvo_cpu_core_clock_hertz{cpu="[0-9]*",method="[a-z_]*"} ' "$work/metrics.txt")
  [ "$deprecated" -ge "$agreed" ] || fail "the deprecated tarvo_cpu_core_clock_hertz has $deprecated CPUs"
else
  echo "note: no CPU's chains agreed during the run (a busy machine), so there is no core clock figure"
fi
interval="$(values tarvo_cpu_sample_interval_seconds)"
all_between "$interval" 0.4 5 || fail "the sample interval '$interval' is not about 0.5 s"
now=$(date +%s)
last="$(values tarvo_cpu_last_sample_timestamp_seconds)"
all_between "$last" $((now - 120)) $((now + 5)) || fail "the last sample time '$last' is not recent (now $now)"
invariant="$(values tarvo_cpu_tsc_invariant)"
[ -z "$invariant" ] || [ "$invariant" = 0 ] || [ "$invariant" = 1 ] || fail "invariance is '$invariant'"
grep -qE '^tarvo_cpu_tsc_info\{invariant="(true|false|unknown)"\} 1$' "$work/metrics.txt" ||
  fail "no tarvo_cpu_tsc_info: $(grep tarvo_cpu_tsc_info "$work/metrics.txt")"
grep -qE '^tarvo_cpu_speed_build_info\{compiler="[^"]+",version="[0-9][^"]*"\} 1$' "$work/metrics.txt" ||
  fail "no build information: $(grep build_info "$work/metrics.txt")"
# The probe counter reaches the exporter as a counter (the text format keeps
# its type), four outcomes for every CPU probed, every CPU probed at least once.
grep -q '^# TYPE tarvo_cpu_core_clock_probes_total counter$' "$work/metrics.txt" ||
  fail "the probe counter is not a counter on /metrics: $(grep probes_total "$work/metrics.txt" | head -3)"
[ "$(grep -cE '^tarvo_cpu_core_clock_probes_total\{cpu="[0-9]+",outcome="(figure|disagreement|not_allowed|failed)"\} [0-9]+$' \
  "$work/metrics.txt")" -eq $((4 * probed)) ] || fail "not four outcomes counted for each of the $probed CPUs"
counted="$(awk '/^tarvo_cpu_core_clock_probes_total\{/ {split($1, a, "\""); n[a[2]] += $NF}
  END {for (c in n) if (n[c] >= 1) k++; print k + 0}' "$work/metrics.txt")"
[ "$counted" -eq "$probed" ] || fail "$counted of the $probed CPUs have a probe counted"
grep -q '^# HELP tarvo_cpu_tsc_hertz ' "$work/metrics.txt" || fail "no HELP line for the counter rate"
grep -q '^# TYPE tarvo_cpu_tsc_hertz gauge$' "$work/metrics.txt" || fail "no TYPE line for the counter rate"

if [ "$failures" -eq 0 ]; then
  echo "node exporter: the monitor's figures are on /metrics (counter $tsc Hz, core clocks: ${core//$'\n'/ })"
  exit 0
fi
cat "$work/metrics.txt" | grep tarvo_ || true
exit 1
