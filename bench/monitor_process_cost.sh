#!/usr/bin/env bash
# The whole monitor process's processor time per sample at a one-second
# period: two runs that differ only in their count, so that start-up (the
# process, the one-off probe of every CPU) cancels out.
#   bench/monitor_process_cost.sh [PROGRAM]      (default build/app/CPUSpeed)
set -euo pipefail
program="${1:-$(dirname "$0")/../build/app/CPUSpeed}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Processor time (user + system) of one run, in seconds.
cpu_seconds() {
  local TIMEFORMAT='%U %S'
  { time env -u DISPLAY -u WAYLAND_DISPLAY "$program" --monitor --period 1 --count "$1" \
      --metrics-file "$work/cpu.prom" >/dev/null; } 2>&1 | awk '{print $1 + $2}'
}

short=5
long=35
a=$(cpu_seconds $short)
b=$(cpu_seconds $long)
awk -v a="$a" -v b="$b" -v n=$((long - short)) 'BEGIN {
  per = (b - a) / n
  printf "%d samples: %.3f s, %d samples: %.3f s of processor time\n", '"$short"', a, '"$long"', b
  printf "per sample: %.2f ms, %.3f %% of one core at one sample a second\n", per * 1000, per * 100
}'
