#!/usr/bin/env bash
# What the monitor costs a host, run as the service runs it: processor time
# per hour (user + system from /proc/PID/stat, counted from the end of the
# first sample so that start-up is left out), memory (VmRSS and VmHWM from
# /proc/PID/status at the end), and the file work per hour (the system calls
# of the metrics file in a second run under strace: replacements, writes,
# flushes to disk, bytes written).
#   bench/monitor_host_cost.sh [PROGRAM] [PERIOD] [SECONDS]
# (default build/app/cpuspeed-monitor, 15 s as the service, 300 s)
set -euo pipefail
program="${1:-$(dirname "$0")/../build/app/cpuspeed-monitor}"
period="${2:-15}"
seconds="${3:-300}"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)

# utime + stime of a process, in seconds.
processor() { awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$1/stat"; }

env -u DISPLAY -u WAYLAND_DISPLAY "$program" --monitor --period "$period" \
  --metrics-file "$work/cpu.prom" >/dev/null &
pid=$!
while [ ! -s "$work/cpu.prom" ]; do sleep 0.05; done
start=$(date +%s.%N)
first=$(processor "$pid")
sleep "$seconds"
last=$(processor "$pid")
end=$(date +%s.%N)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" || true
pid=""
size=$(stat -c %s "$work/cpu.prom")
awk -v a="$first" -v b="$last" -v s="$start" -v e="$end" -v p="$period" -v rss="$rss" -v hwm="$hwm" \
  -v cpus="$(nproc)" -v size="$size" 'BEGIN {
  hour = (b - a) / (e - s) * 3600
  printf "%d CPUs, a sample every %g s, %.0f s measured\n", cpus, p, e - s
  printf "processor: %.2f s per hour (%.4f %% of one core), %.2f ms per sample\n", hour, hour / 36, hour / (3600 / p) * 1000
  printf "memory: VmRSS %d kB, VmHWM %d kB\n", rss, hwm
  printf "metrics file: %d bytes\n", size
}'

# The file's system calls: a shorter run under strace (it slows the process,
# so its processor time is not counted above).
strace_seconds=$(awk -v p="$period" 'BEGIN {s = 4 * p; if (s < 20) s = 20; print s}')
strace -f -qq -e trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat \
  -o "$work/calls.txt" env -u DISPLAY -u WAYLAND_DISPLAY timeout -s TERM "$strace_seconds" "$program" \
  --monitor --period "$period" --metrics-file "$work/cpu.prom" >/dev/null || true
awk -v p="$period" -v s="$strace_seconds" -v name="cpu.prom" '
  /rename/ && index($0, name) {renames++}
  /fsync|fdatasync/ {syncs++}
  /^[0-9]+ +write\(/ && !/write\(1,/ {writes++; bytes += $NF}
  END {
    per = 3600 / p
    printf "file work (%d samples in %d s under strace): per sample %.1f writes of %.0f bytes, %.1f flushes to disk, 1 rename\n",
      renames, s, writes / renames, bytes / renames, syncs / renames
    printf "per hour at %g s: %d replacements, %.1f MB written, %d flushes to disk\n",
      p, per, bytes / renames * per / 1e6, syncs / renames * per
  }' "$work/calls.txt"
