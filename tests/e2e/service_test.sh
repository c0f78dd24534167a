#!/usr/bin/env bash
# The systemd service and its tmpfiles.d link as `cmake --install` puts them,
# and the Prometheus alert rules:
#   service_test.sh BUILD_DIR RULES_FILE RULES_TEST README PROGRAM
# `systemd-analyze verify` checks the service (with ExecStart pointed at the
# built program, as the scratch prefix holds only the service's component);
# `systemd-tmpfiles --root` makes the link in a scratch root; `promtool check
# rules` and `promtool test rules` check the alert rules, and the README must
# show them as they are.
set -u
build="$1"
rules="$2"
rules_test="$3"
readme="$4"
program="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/prefix" --component monitor_service >"$work/install.txt" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.txt")"
service="$work/prefix/lib/systemd/system/tarvo-cpu-speed-monitor.service"
tmpfiles="$work/prefix/lib/tmpfiles.d/tarvo-cpu-speed-monitor.conf"
[ -f "$service" ] || fail "no service file in lib/systemd/system"
[ -f "$tmpfiles" ] || fail "no link file in lib/tmpfiles.d"

grep -q "^ExecStart=$work/prefix/bin/CPUSpeed --monitor --period 15 --openmetrics-file /run/tarvo-cpu-speed/tarvo_cpu_speed.prom\$" \
  "$service" || fail "ExecStart is not the monitor into /run/tarvo-cpu-speed: $(grep ExecStart "$service")"
grep -q '^DynamicUser=yes$' "$service" || fail "the service does not run as a dynamic user"

if command -v systemd-analyze >/dev/null; then
  name="$(basename "$service")"
  sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$service" >"$work/$name"
  # The manual page comes with the installed package; everything else must be clean.
  (cd "$work" && timeout 60 systemd-analyze verify --man=no "$work/$name") >"$work/verify.txt" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "systemd-analyze verify: status $status: $(cat "$work/verify.txt")"
  [ ! -s "$work/verify.txt" ] || fail "systemd-analyze verify reports: $(cat "$work/verify.txt")"
else
  echo "note: systemd-analyze is not installed; the service file was not verified"
fi

if command -v systemd-tmpfiles >/dev/null; then
  mkdir -p "$work/root/var/lib/prometheus/node-exporter"
  systemd-tmpfiles --create --root="$work/root" "$tmpfiles" >"$work/tmpfiles.txt" 2>&1 ||
    fail "systemd-tmpfiles: $(cat "$work/tmpfiles.txt")"
  target="$(readlink "$work/root/var/lib/prometheus/node-exporter/tarvo_cpu_speed.prom")"
  [ "$target" = /run/tarvo-cpu-speed/tarvo_cpu_speed.prom ] || fail "the link points to '$target'"
fi

if command -v promtool >/dev/null; then
  cp "$rules" "$work/tarvo-cpu-speed.rules.yml"
  cp "$rules_test" "$work/rules_test.yml"
  (cd "$work" && promtool check rules tarvo-cpu-speed.rules.yml) >"$work/rules.txt" 2>&1 ||
    fail "promtool check rules: $(cat "$work/rules.txt")"
  (cd "$work" && promtool test rules rules_test.yml) >"$work/rules.txt" 2>&1 ||
    fail "promtool test rules: $(cat "$work/rules.txt")"
else
  fail "promtool is not installed (Debian package prometheus)"
fi
# The rules as the README shows them: the yaml block after the section's title.
awk '/^## Watching many machines/ {section = 1} section && /^```yaml$/ {inside = 1; next}
     inside && /^```$/ {exit} inside {print}' "$readme" >"$work/readme-rules.yml"
grep -v '^#' "$rules" >"$work/rules-without-comments.yml"
grep -v '^#' "$work/readme-rules.yml" | diff -u "$work/rules-without-comments.yml" - >"$work/diff.txt" ||
  fail "the README's rules differ from $(basename "$rules"): $(cat "$work/diff.txt")"

if [ "$failures" -eq 0 ]; then
  echo "service, link and rules: all checks passed"
  exit 0
fi
exit 1
