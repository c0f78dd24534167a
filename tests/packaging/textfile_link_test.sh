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
# CHECK, a shell test of the result (run in the scratch root), and SAYS, what
# the output must hold (a grep pattern; empty: nothing asked).
link=var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom
cannot="^tarvo-cpu-speed-monitor: the node exporter cannot read"
warning="^tarvo-cpu-speed-monitor: warning: "
cases=(
  "stock Debian: /var/lib/prometheus is the exporter user's|mkdir -p var/lib/prometheus/node-exporter && chown $other var/lib/prometheus|make|0|[ \"\$(readlink $link)\" = $target ] && [ \"\$(stat -c %u $link)\" = 0 ]|"
  "the textfile folder is the exporter user's: the link is made as that user|mkdir -p var/lib/prometheus/node-exporter && chown -R $other var/lib/prometheus|make|0|[ \"\$(readlink $link)\" = $target ] && [ \"\$(stat -c %u $link)\" = $other ]|"
  "the exporter user's link in the textfile folder's place leads elsewhere|mkdir -p var/lib/prometheus decoy && chown $other var/lib/prometheus && ln -s ../../../decoy var/lib/prometheus/node-exporter && chown -h $other var/lib/prometheus/node-exporter|make|1|[ -z \"\$(ls -A decoy)\" ]|$cannot.*not root's"
  "root's link to a textfile folder moved elsewhere: the link is made there|mkdir -p var/lib/prometheus srv/textfile && chown $other var/lib/prometheus srv/textfile && ln -s ../../../srv/textfile var/lib/prometheus/node-exporter|make|0|[ \"\$(readlink srv/textfile/tarvo_cpu_speed.prom)\" = $target ] && [ \"\$(stat -c %u srv/textfile/tarvo_cpu_speed.prom)\" = $other ]|"
  "no node exporter|mkdir -p var/lib|make|0|[ ! -e var/lib/prometheus ]|no folder"
  "a file of the administrator's in its place: a warning|mkdir -p var/lib/prometheus/node-exporter && echo theirs >$link|make|0|[ \"\$(cat $link)\" = theirs ]|$warning.*is not a link; left as it is"
  "a link elsewhere in its place: a warning|mkdir -p var/lib/prometheus/node-exporter && ln -s /etc/passwd $link|make|0|[ \"\$(readlink $link)\" = /etc/passwd ]|$warning.*link to /etc/passwd"
  "the link is there already|mkdir -p var/lib/prometheus/node-exporter && ln -s $target $link|make|0|[ \"\$(readlink $link)\" = $target ]|"
  "the exporter user cannot write its textfile folder|mkdir -p var/lib/prometheus/node-exporter && chown -R $other var/lib/prometheus && chmod 0555 var/lib/prometheus/node-exporter|make|1|[ ! -e $link ]|$cannot"
  "remove takes the link away|mkdir -p var/lib/prometheus/node-exporter && chown $other var/lib/prometheus && ln -s $target $link|remove|0|[ ! -L $link ]|"
  "remove leaves another link|mkdir -p var/lib/prometheus/node-exporter && ln -s /etc/passwd $link|remove|0|[ -L $link ]|left as it is"
  "remove leaves a file of the administrator's|mkdir -p var/lib/prometheus/node-exporter && echo theirs >$link|remove|0|[ \"\$(cat $link)\" = theirs ]|left as it is"
  "remove through root's link to a moved folder|mkdir -p var/lib/prometheus srv/textfile && ln -s ../../../srv/textfile var/lib/prometheus/node-exporter && ln -s $target srv/textfile/tarvo_cpu_speed.prom|remove|0|[ ! -L srv/textfile/tarvo_cpu_speed.prom ]|"
  "remove does not follow the exporter user's link, and succeeds|mkdir -p var/lib/prometheus decoy && chown $other var/lib/prometheus && ln -s $target decoy/tarvo_cpu_speed.prom && ln -s ../../../decoy var/lib/prometheus/node-exporter && chown -h $other var/lib/prometheus/node-exporter|remove|0|[ -L decoy/tarvo_cpu_speed.prom ]|$warning.*not root's"
  "remove that cannot remove the link still succeeds|mkdir -p var/lib/prometheus/node-exporter && ln -s $target $link && chown -R $other var/lib/prometheus && chmod 0555 var/lib/prometheus/node-exporter|remove|0|[ -L $link ]|$warning.*cannot remove"
)

n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name setup action expected check says <<<"$entry"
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
  elif [ -n "$says" ] && ! grep -q "$says" "$work/out.txt"; then
    fail "$name: the output does not say '$says': $(cat "$work/out.txt")"
  else
    passed=$((passed + 1))
  fi
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
