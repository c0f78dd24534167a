#!/usr/bin/env bash
# The systemd service and its settings file as `cmake --install` puts them,
# the Prometheus rules it installs, and the metrics as documented:
#   service_test.sh BUILD_DIR RULES_FILE README PROGRAM RULES_TEST...
# `systemd-analyze verify` checks the service (with ExecStart pointed at the
# built program, as the scratch prefix holds only the monitor's component) and
# `systemd-analyze security` its sandbox; the installed rules are the source's,
# `promtool check rules` and `promtool test rules` (each RULES_TEST) check
# them, and the README must show them as they are. Every metric the program
# writes is in the README's table and the manual page, a deprecated one
# marked so in the table.
set -u
build="$1"
rules="$2"
readme="$3"
program="$4"
shift 4
rules_tests=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr --component monitor >"$work/install.txt" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.txt")"
service="$work/root/usr/lib/systemd/system/tarvo-cpu-speed-monitor.service"
settings="$work/root/etc/default/tarvo-cpu-speed-monitor"
[ -f "$service" ] || fail "no service file in lib/systemd/system"
[ -f "$settings" ] || fail "no settings file /etc/default/tarvo-cpu-speed-monitor"

# The headless program, with the period and the file from the settings (each
# one argument), their defaults in the unit, every default also in the
# settings file (commented out).
grep -qxF 'ExecStart=/usr/bin/cpuspeed-monitor --monitor --period ${TARVO_MONITOR_PERIOD} --metrics-file ${TARVO_MONITOR_FILE}' \
  "$service" || fail "ExecStart is not the headless monitor with the settings: $(grep ExecStart "$service")"
grep -qxF 'Environment=TARVO_MONITOR_PERIOD=15 TARVO_MONITOR_FILE=/run/tarvo-cpu-speed/tarvo_cpu_speed.prom' "$service" ||
  fail "the unit does not hold the defaults: $(grep ^Environment= "$service")"
grep -qxF 'EnvironmentFile=-/etc/default/tarvo-cpu-speed-monitor' "$service" || fail "the unit does not read the settings file"
grep -qxF '#TARVO_MONITOR_PERIOD=15' "$settings" && grep -qxF '#TARVO_MONITOR_FILE=/run/tarvo-cpu-speed/tarvo_cpu_speed.prom' "$settings" ||
  fail "the settings file does not show the defaults"
grep -q '^DynamicUser=yes$' "$service" || fail "the service does not run as a dynamic user"
# The link into the node exporter's folder while it runs: made as root (+)
# before the start, without keeping the monitor from starting (-), removed after the stop.
grep -qxF 'ExecStartPre=-+/usr/libexec/tarvo-cpu-speed-monitor/textfile-link make' "$service" &&
  grep -qxF 'ExecStopPost=+/usr/libexec/tarvo-cpu-speed-monitor/textfile-link remove' "$service" ||
  fail "the service does not make and remove the textfile link: $(grep -E '^Exec' "$service")"

if command -v systemd-analyze >/dev/null; then
  name="$(basename "$service")"
  sed -e "s|^ExecStart=[^ ]*|ExecStart=$program|" \
    -e "s|/usr/libexec/tarvo-cpu-speed-monitor/textfile-link|$work/root&|" "$service" >"$work/$name"
  # The manual page comes with the installed package; everything else must be clean.
  (cd "$work" && timeout 60 systemd-analyze verify --man=no "$work/$name") >"$work/verify.txt" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "systemd-analyze verify: status $status: $(cat "$work/verify.txt")"
  [ ! -s "$work/verify.txt" ] || fail "systemd-analyze verify reports: $(cat "$work/verify.txt")"
  # The sandbox: the exposure that systemd rates it at.
  (cd "$work" && timeout 60 systemd-analyze security --offline=true --no-pager "$work/$name") >"$work/security.txt" 2>&1
  grep -q "Overall exposure level for $name: 0.9 SAFE" "$work/security.txt" ||
    fail "the sandbox is not rated 0.9 SAFE: $(tail -2 "$work/security.txt")"
else
  echo "note: systemd-analyze is not installed; the service file was not verified"
fi

installed_rules="$work/root/usr/share/tarvo-cpu-speed-monitor/prometheus/tarvo-cpu-speed.rules.yml"
cmp -s "$rules" "$installed_rules" || fail "the monitor's component does not install $(basename "$rules") as it is"
if command -v promtool >/dev/null; then
  mkdir "$work/rules"
  cp "$installed_rules" "$work/rules/tarvo-cpu-speed.rules.yml"
  cp "${rules_tests[@]}" "$work/rules/"
  (cd "$work/rules" && promtool check rules tarvo-cpu-speed.rules.yml) >"$work/rules.txt" 2>&1 ||
    fail "promtool check rules: $(cat "$work/rules.txt")"
  for test_file in "${rules_tests[@]}"; do
    (cd "$work/rules" && promtool test rules "$(basename "$test_file")") >"$work/rules.txt" 2>&1 ||
      fail "promtool test rules $(basename "$test_file"): $(cat "$work/rules.txt")"
  done
else
  fail "promtool is not installed (Debian package prometheus)"
fi
# The rules as the README shows them: the yaml block after the section's title.
awk '/^## Watching many machines/ {section = 1} section && /^```yaml$/ {inside = 1; next}
     inside && /^```$/ {exit} inside {print}' "$readme" >"$work/readme-rules.yml"
grep -v '^#' "$rules" >"$work/rules-without-comments.yml"
grep -v '^#' "$work/readme-rules.yml" | diff -u "$work/rules-without-comments.yml" - >"$work/diff.txt" ||
  fail "the README's rules differ from $(basename "$rules"): $(cat "$work/diff.txt")"

# Every metric family the program writes (one sample of this machine) has
# its row in the README's table and its entry in the manual page; the
# deprecated ones (their help says so) are marked so in the table.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$program" --monitor --period 0.2 --count 1 \
  --metrics-file "$work/sample.prom" >/dev/null 2>"$work/sample.err" || fail "no sample: $(cat "$work/sample.err")"
families="$(awk '$1 == "#" && $2 == "TYPE" {print $3}' "$work/sample.prom" 2>/dev/null)"
[ "$(wc -w <<<"$families")" -ge 10 ] || fail "the sample has only these families: $families"
zcat "$work/root/usr/share/man/man1/cpuspeed-monitor.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null >"$work/page.txt"
for family in $families; do
  row="$(grep -F "| \`$family\` |" "$readme")"
  [ -n "$row" ] || fail "the README's metric table has no row for $family"
  grep -qw -- "$family" "$work/page.txt" || fail "cpuspeed-monitor.1 does not mention $family"
  if grep -q "^# HELP $family Deprecated" "$work/sample.prom"; then
    grep -q "| deprecated" <<<"$row" || fail "the README's row of the deprecated $family does not say so"
  fi
done

if [ "$failures" -eq 0 ]; then
  echo "service, settings, rules and metrics: all checks passed"
  exit 0
fi
exit 1
