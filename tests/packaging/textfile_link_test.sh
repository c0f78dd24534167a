#!/usr/bin/env bash
# The link into the node exporter's textfile folder (textfile-link), in a
# scratch root, for every way the folders can be owned or tampered with:
#   textfile_link_test.sh SCRIPT
# Needs root (it gives folders to another user, as Debian's package does).
set -u
script="$1"
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ "$(id -u)" -ne 0 ]; then
  echo "FAIL: needs root to give the folders to another user"
  exit 1
fi
other=65534 # a user other than root, as Debian's "prometheus"
target=/run/tarvo-cpu-speed/tarvo_cpu_speed.prom

# Each case: NAME, SETUP (run in the scratch root), ACTION, expected STATUS,
# and CHECK, a shell test of the result (run in the scratch root).
cases=(
  "stock Debian: /var/lib/prometheus is the exporter user's|mkdir -p var/lib/prometheus/node-exporter && chown $other var/lib/prometheus|make|0|[ \"\$(readlink var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom)\" = $target ] && [ \"\$(stat -c %u var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom)\" = 0 ]"
  "the textfile folder is the exporter user's: the link is made as that user|mkdir -p var/lib/prometheus/node-exporter && chown -R $other var/lib/prometheus|make|0|[ \"\$(readlink var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom)\" = $target ] && [ \"\$(stat -c %u var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom)\" = $other ]"
  "a link in the textfile folder's place leads elsewhere|mkdir -p var/lib/prometheus decoy && chown $other var/lib/prometheus && ln -s ../../../decoy var/lib/prometheus/node-exporter|make|1|[ -z \"\$(ls -A decoy)\" ]"
  "no node exporter|mkdir -p var/lib|make|0|[ ! -e var/lib/prometheus ]"
  "a file of the administrator's in its place|mkdir -p var/lib/prometheus/node-exporter && echo theirs >var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom|make|1|[ \"\$(cat var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom)\" = theirs ]"
  "a link elsewhere in its place|mkdir -p var/lib/prometheus/node-exporter && ln -s /etc/passwd var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom|make|1|[ \"\$(readlink var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom)\" = /etc/passwd ]"
  "the link is there already|mkdir -p var/lib/prometheus/node-exporter && ln -s $target var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom|make|0|[ \"\$(readlink var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom)\" = $target ]"
  "the exporter user cannot write its textfile folder|mkdir -p var/lib/prometheus/node-exporter && chown -R $other var/lib/prometheus && chmod 0555 var/lib/prometheus/node-exporter|make|1|[ ! -e var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom ]"
  "remove takes the link away|mkdir -p var/lib/prometheus/node-exporter && chown $other var/lib/prometheus && ln -s $target var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom|remove|0|[ ! -L var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom ]"
  "remove leaves another link|mkdir -p var/lib/prometheus/node-exporter && ln -s /etc/passwd var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom|remove|0|[ -L var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom ]"
)

n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name setup action expected check <<<"$entry"
  n=$((n + 1))
  root="$work/root$n"
  mkdir -p "$root"
  (cd "$root" && eval "$setup") || { fail "$name: the setup failed"; continue; }
  # The scratch root, and a path to it with a link in it: the check compares real paths.
  "$script" "$action" "$root" >"$work/out.txt" 2>&1
  status=$?
  if [ "$status" != "$expected" ]; then
    fail "$name: status $status, not $expected: $(cat "$work/out.txt")"
  elif ! (cd "$root" && eval "$check"); then
    fail "$name: wrong result: $(ls -laR "$root" | head -30)"
  elif [ "$expected" = 1 ] && ! grep -q "^tarvo-cpu-speed-monitor: the node exporter cannot read" "$work/out.txt"; then
    fail "$name: the failure does not say what it means: $(cat "$work/out.txt")"
  else
    passed=$((passed + 1))
  fi
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
