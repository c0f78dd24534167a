#!/usr/bin/env bash
# A real Prometheus server (Debian's) scrapes node exporters whose textfile
# folders the headless program writes, all on loopback ports chosen free:
#   prometheus_test.sh PROGRAM BUILD_DIR HOSTS
# HOSTS monitors, each with its own textfile folder and node exporter, are
# scraped every second with an `instance` label each (one host: the end to end
# check of one machine; twenty: a fleet on one machine), and beside them one
# more exporter serves a file that the test writes ("crafted"). Prometheus
# loads the rules as the monitor's component installs them, with every
# duration shortened by the table below (the rules file holds no other), so
# that each alert goes pending, firing and back within seconds.
#
# Through the HTTP API the test checks: the rules are loaded and healthy;
# every host's counter rate and every CPU's core clock have one series each
# with a value at every second (no gap, no series coming and going); the
# fleet's recorded series answer in one query each; a frozen monitor (its file
# stale), a stopped one (its file gone) and a core clock held at half its usual
# value drive their alerts to pending, to firing and back, the last one still
# firing after the shortened week of its baseline, and no other host alerts.
set -u
program="$1"
build="$2"
hosts="$3"
for tool in prometheus prometheus-node-exporter curl python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null; kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$1"; then passed=$((passed + 1)); else fail "$2"; fi; }
begun=$SECONDS
note() { echo "[$((SECONDS - begun)) s] $*"; }

# The rules as installed, shortened: each duration of the file by this table.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr --component monitor >"$work/install.txt" 2>&1 ||
  { echo "FAIL: cmake --install: $(cat "$work/install.txt")"; exit 1; }
installed="$work/root/usr/share/tarvo-cpu-speed-monitor/prometheus/tarvo-cpu-speed.rules.yml"
python3 - "$installed" "$work/rules.yml" <<'PYTHON' || { echo "FAIL: the rules cannot be shortened"; exit 1; }
import re, sys
# group intervals and ranges: 1m 5m 1h -> 1s 2s 4s (the 1 s scrapes need two
# samples in a range); the lookbacks past them, 2h and the week, 8s and 12s;
# the alerts' for: 2s.
table = {"1m": "1s", "5m": "2s", "1h": "4s", "2h": "8s", "7d": "12s"}
waits = {"2m": "2s", "15m": "2s"}
text = open(sys.argv[1]).read()
unknown = []
def shorten(found, names):
    if found not in names:
        unknown.append(found)
        return found
    return names[found]
text = re.sub(r"^(\s*interval: )(\S+)$", lambda m: m.group(1) + shorten(m.group(2), table), text, flags=re.M)
text = re.sub(r"^(\s*for: )(\S+)$", lambda m: m.group(1) + shorten(m.group(2), waits), text, flags=re.M)
text = re.sub(r"\[([0-9]+[a-z]+)\]", lambda m: "[" + shorten(m.group(1), table) + "]", text)
if unknown:
    sys.exit("durations without a shorter one in the test's table: %s" % unknown)
open(sys.argv[2], "w").write(text)
PYTHON

# start_server NAME URL-PATH MARK COMMAND...: starts a server on a free
# loopback port (the command's "PORT" replaced), tries other ports when one is
# taken; sets $port and $server_pid. The server is ready when URL-PATH answers
# with MARK in it: a text only this server can give (another test's server
# may hold the port).
start_server() {
  local name="$1" path="$2" mark="$3"
  shift 3
  local attempt candidate pid
  for attempt in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 30000))
    "${@//PORT/$candidate}" >"$work/$name.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      if curl -sf "http://127.0.0.1:$candidate$path" 2>/dev/null | grep -qF -- "$mark"; then
        pids+=("$pid")
        port=$candidate
        server_pid=$pid
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "FAIL: $name did not start: $(tail -3 "$work/$name.log")"
  exit 1
}

# start_monitor HOST: the headless program writing HOST's textfile folder; sets $monitor_pid.
start_monitor() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --monitor --period 1 \
    --metrics-file "$work/host$1/tarvo_cpu_speed.prom" >/dev/null 2>>"$work/monitor$1.err" &
  monitor_pid=$!
  pids+=("$monitor_pid")
}

targets=""
add_target() {
  targets="$targets
      - targets: ['127.0.0.1:$2']
        labels: {instance: '$1', team: 'fleet'}"
}
# An exporter is known by the file name of a marker in its folder (on its
# page as node_textfile_mtime_seconds{file="..."}).
mark_folder() {
  mkdir -p "$1"
  printf '# TYPE tarvo_test_ready gauge\ntarvo_test_ready 1\n' >"$1/ready.prom"
}
for host in $(seq "$hosts"); do
  mark_folder "$work/host$host"
  start_server "exporter$host" /metrics "$work/host$host/ready.prom" prometheus-node-exporter --web.listen-address=127.0.0.1:PORT \
    --collector.disable-defaults --collector.textfile --collector.textfile.directory="$work/host$host"
  start_monitor "$host"
  eval "monitor_$host=$monitor_pid"
  add_target "host$host" "$port"
done

# The crafted host: two CPUs at 3 GHz, or at half that while the level file
# says "low"; its counter not invariant; per second 3 probes with a figure and
# one failed. Written every half second, each time as a whole.
mark_folder "$work/crafted"
echo full >"$work/crafted.level"
python3 - "$work/crafted/tarvo_cpu_speed.prom" "$work/crafted.level" <<'PYTHON' &
import os, sys, time
path, level_path = sys.argv[1], sys.argv[2]
start = time.time()
while True:
    now = time.time()
    level = open(level_path).read().strip()
    hz = 3.0e9 if level == "full" else 1.5e9
    probes = int(now - start)
    lines = ["# TYPE tarvo_cpu_core_clock_figure_hertz gauge"]
    lines += ['tarvo_cpu_core_clock_figure_hertz{cpu="%d"} %d' % (cpu, hz) for cpu in (0, 1)]
    lines += ["# TYPE tarvo_cpu_core_clock_probes_total counter"]
    for cpu in (0, 1):
        for outcome, count in (("figure", 3 * probes), ("disagreement", 0), ("not_allowed", 0), ("failed", probes)):
            lines.append('tarvo_cpu_core_clock_probes_total{cpu="%d",outcome="%s"} %d' % (cpu, outcome, count))
    lines += ["# TYPE tarvo_cpu_tsc_info gauge", 'tarvo_cpu_tsc_info{invariant="false"} 1']
    lines += ["# TYPE tarvo_cpu_sample_interval_seconds gauge", "tarvo_cpu_sample_interval_seconds 1"]
    lines += ["# TYPE tarvo_cpu_last_sample_timestamp_seconds gauge",
              "tarvo_cpu_last_sample_timestamp_seconds %.3f" % now]
    with open(path + ".new", "w") as out:
        out.write("\n".join(lines) + "\n")
    os.rename(path + ".new", path)
    time.sleep(0.5)
PYTHON
pids+=("$!")
start_server crafted_exporter /metrics "$work/crafted/ready.prom" prometheus-node-exporter --web.listen-address=127.0.0.1:PORT \
  --collector.disable-defaults --collector.textfile --collector.textfile.directory="$work/crafted"
add_target crafted "$port"

cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files: ['$work/rules.yml']
scrape_configs:
  - job_name: tarvo
    static_configs:$targets
YAML
start_server prometheus /api/v1/status/flags "\"$work/data\"" prometheus --config.file="$work/prometheus.yml" \
  --web.listen-address=127.0.0.1:PORT --storage.tsdb.path="$work/data" --storage.tsdb.retention.time=1h
api="http://127.0.0.1:$port/api/v1"
note "started $hosts monitors, $((hosts + 1)) exporters and Prometheus"

# query EXPRESSION: the result's values, one per line ("labels value"; the
# value alone when there are no labels).
query() {
  curl -sf --data-urlencode "query=$1" "$api/query" | python3 -c '
import json, sys
for r in json.load(sys.stdin)["data"]["result"]:
    print(",".join("%s=%s" % kv for kv in sorted(r["metric"].items())), r["value"][1])'
}
value() { query "$1" | awk '{print $NF}'; }

# steady SERIES PER_GROUP WINDOW GROUP_LABEL END: every series of the selector
# over the WINDOW seconds up to END at one-second steps; the first line of the
# answer names what is wrong unless each value of GROUP_LABEL (an instance)
# has PER_GROUP series and each series a value at every step, the second the
# number of groups.
steady() {
  curl -sf --data-urlencode "query=$1" --data-urlencode "start=$(($5 - $3))" --data-urlencode "end=$5" \
    --data-urlencode step=1 "$api/query_range" | python3 -c '
import collections, json, sys
per_group, window, group = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
series = json.load(sys.stdin)["data"]["result"]
counts = collections.Counter(s["metric"].get(group) for s in series)
problems = ["%s: %d series, not %d" % (g, n, per_group) for g, n in sorted(counts.items()) if n != per_group]
problems += ["%s: %d values in %d steps" % (s["metric"], len(s["values"]), window + 1)
             for s in series if len(s["values"]) < window + 1]
print("; ".join(problems))
print(len(counts))' "$2" "$3" "$4"
}

# alert_state NAME INSTANCE: "pending", "firing" or "" for none.
alert_state() {
  curl -sf "$api/alerts" | python3 -c '
import json, sys
name, instance = sys.argv[1], sys.argv[2]
states = [a["state"] for a in json.load(sys.stdin)["data"]["alerts"]
          if a["labels"].get("alertname") == name and a["labels"].get("instance") == instance]
print(states[0] if states else "")' "$1" "$2"
}
# watch_alerts SECONDS "NAME INSTANCE STATE..."...: watches the alerts side by side,
# in the background, until each has gone through its STATEs ("pending
# firing", or "none": gone) in turn, within SECONDS; watched_alerts: the outcome.
watch_alerts() {
  python3 - "$api/alerts" "$@" >"$work/watch.txt" <<'PYTHON' &
import json, sys, time, urllib.request
url, seconds = sys.argv[1], float(sys.argv[2])
watched = [(w.split()[0], w.split()[1], w.split()[2:], []) for w in sys.argv[3:]]
start = time.monotonic()
deadline = start + seconds
while time.monotonic() < deadline and any(len(seen) < len(wanted) for _, _, wanted, seen in watched):
    alerts = json.load(urllib.request.urlopen(url))["data"]["alerts"]
    for name, instance, wanted, seen in watched:
        states = [a["state"] for a in alerts
                  if a["labels"].get("alertname") == name and a["labels"].get("instance") == instance]
        if len(seen) < len(wanted) and (states[0] if states else "none") == wanted[len(seen)]:
            seen.append(wanted[len(seen)])
            seen[-1] += " (%.1f s)" % (time.monotonic() - start)
    time.sleep(0.2)
for name, instance, wanted, seen in watched:
    print("%s of %s: %s%s" % (name, instance, " ".join(seen) or "nothing",
                              "" if len(seen) == len(wanted) else ", not " + " ".join(wanted)))
sys.exit(any(len(seen) != len(wanted) for _, _, wanted, seen in watched))
PYTHON
  watcher=$!
}
watched_alerts() {
  if wait "$watcher"; then
    passed=$((passed + 1))
    note "$(paste -sd';' "$work/watch.txt")"
  else
    fail "$(paste -sd';' "$work/watch.txt")"
  fi
}
drive() {
  watch_alerts "$@"
  watched_alerts
}
# The labels and annotations of a firing alert, as "key=value" lines.
alert_text() {
  curl -sf "$api/alerts" | python3 -c '
import json, sys
for a in json.load(sys.stdin)["data"]["alerts"]:
    if a["labels"].get("alertname") == sys.argv[1] and a["labels"].get("instance") == sys.argv[2]:
        for k, v in sorted(list(a["labels"].items()) + list(a["annotations"].items())): print("%s=%s" % (k, v))' "$1" "$2"
}

# Every CPU of every host has its core-clock figure within 20 s.
cpus="$(nproc)"
for _ in $(seq 200); do
  [ "$(value 'count(tarvo_cpu_core_clock_figure_hertz{instance=~"host.*"})')" = $((cpus * hosts)) ] && break
  sleep 0.1
done
note "every CPU has its figure"
sleep 8
check "[ -z \"\$(query 'time() - tarvo_cpu_last_sample_timestamp_seconds > 3')\" ]" \
  "a monitor is late: $(query 'time() - tarvo_cpu_last_sample_timestamp_seconds')"
# The share of probes without a figure, from the probe counters of every
# host (the crafted host's: 1 of 4). A host whose counters did not move within
# the rule's window has no share (0 of 0) until they do: a busy machine's
# monitors may skip a probe or two, so the shares are waited for a while.
for _ in $(seq 100); do
  [ "$(value 'count(instance:tarvo_cpu_core_clock_probes_without_figure:ratio_rate5m >= 0 <= 1)')" = $((hosts + 1)) ] && break
  sleep 0.1
done
check "[ \"\$(value 'count(instance:tarvo_cpu_core_clock_probes_without_figure:ratio_rate5m >= 0 <= 1)')\" = $((hosts + 1)) ] && [ \"\$(value 'round(100 * instance:tarvo_cpu_core_clock_probes_without_figure:ratio_rate5m{instance=\"crafted\"})')\" = 25 ]" \
  "the share of probes without a figure: $(query 'instance:tarvo_cpu_core_clock_probes_without_figure:ratio_rate5m')"

# A core clock at half its usual value, and a frozen monitor (its file stays);
# their alerts watched while the series of the seconds before are checked.
echo low >"$work/crafted.level"
kill -STOP "$monitor_1"
dropped=$SECONDS
stopped_at="$(date +%s)"
watch_alerts 20 "CoreClockMonitorSilent host1 pending firing" "CoreClockBelowUsual crafted pending firing"

window=7
result="$(steady 'tarvo_cpu_tsc_hertz' 1 "$window" instance "$stopped_at")"
check "[ -z \"\$(head -1 <<<\"\$result\")\" ] && [ \"\$(tail -1 <<<\"\$result\")\" = $hosts ]" \
  "the counter-rate series has gaps or extra series: $result"
# One series per CPU, a value every second, since the monitors started: a
# series that came and went, or one under another label set, is one too many.
result="$(steady 'tarvo_cpu_core_clock_figure_hertz{instance=~"host.*"}' "$cpus" "$window" instance "$stopped_at")"
check "[ -z \"\$(head -1 <<<\"\$result\")\" ] && [ \"\$(tail -1 <<<\"\$result\")\" = $hosts ]" \
  "the core-clock series have gaps or churn: $result"
check "[ \"\$(value 'count(count_over_time(tarvo_cpu_core_clock_figure_hertz{instance=~\"host.*\"}[1h]))')\" = $((cpus * hosts)) ]" \
  "more core-clock series than CPUs since the start: $(value 'count(count_over_time(tarvo_cpu_core_clock_figure_hertz[1h]))')"

# The installed rules, loaded and evaluated without error.
curl -sf "$api/rules" >"$work/rules.json"
check "python3 -c 'import json,sys; g=json.load(open(\"$work/rules.json\"))[\"data\"][\"groups\"]; r=[x for y in g for x in y[\"rules\"]]; sys.exit(not (len(g) == 3 and len(r) >= 10 and all(x[\"health\"] == \"ok\" for x in r)))'" \
  "the installed rules are not all loaded and healthy: $(cat "$work/rules.json")"

# Every host is up with the routing label on its series.
check "[ \"\$(value 'sum(up{job=\"tarvo\"})')\" = $((hosts + 1)) ]" "not every host is up: $(query 'up')"
check "[ \"\$(value 'count(tarvo_cpu_tsc_hertz{team=\"fleet\"})')\" = $hosts ]" \
  "the routing label did not reach every host's series"

# The fleet's questions, one query each: every host's core clock as a share of
# its usual value (the crafted one's dropping to a half); the hosts whose
# counter is not invariant (exactly those whose information says so: the
# crafted one at least); and, above while every monitor ran, the share of
# probes without a figure.
check "[ \"\$(value 'count(instance:tarvo_cpu_core_clock_hertz:ratio_usual{job=\"tarvo\",team=\"fleet\"} > 0.4 < 2)')\" = $((hosts + 1)) ]" \
  "not every host's core clock as a share of its usual: $(query 'instance:tarvo_cpu_core_clock_hertz:ratio_usual')"
instances() { query "$1" | grep -o 'instance=[^, ]*' | sort; }
check "[ \"\$(instances 'instance:tarvo_cpu_tsc_not_invariant:info')\" = \"\$(instances 'tarvo_cpu_tsc_info{invariant!=\"true\"}')\" ] && instances 'instance:tarvo_cpu_tsc_not_invariant:info' | grep -qx instance=crafted" \
  "the hosts whose counter is not invariant: $(query 'instance:tarvo_cpu_tsc_not_invariant:info')"

watched_alerts
alert_text CoreClockMonitorSilent host1 >"$work/alert.txt"
check "grep -qx 'job=tarvo' '$work/alert.txt' && grep -qx 'team=fleet' '$work/alert.txt' && grep -q '^summary=TARVO CPU Speed monitor on host1 has written no sample for [0-9][0-9a-z .]*s$' '$work/alert.txt' && grep -q '^runbook=On the machine: systemctl status' '$work/alert.txt'" \
  "the silent monitor's alert lacks its routing labels, its summary or its runbook: $(cat "$work/alert.txt")"
alert_text CoreClockBelowUsual crafted >"$work/alert.txt"
check "grep -qx 'summary=Core clock of crafted at 50% of its usual value' '$work/alert.txt' && grep -qx 'team=fleet' '$work/alert.txt'" \
  "the alert of the low core clock: $(cat "$work/alert.txt")"
kill -CONT "$monitor_1"
drive 10 "CoreClockMonitorSilent host1 none"

# A stopped monitor: its file gone with it, as the service's runtime folder.
kill -TERM "$monitor_1"
wait "$monitor_1"
status=$?
check "[ $status -eq 0 ]" "the monitor ended with status $status on SIGTERM"
rm -f "$work/host1/tarvo_cpu_speed.prom"
drive 20 "CoreClockMonitorSilent host1 pending firing"
start_monitor 1
drive 10 "CoreClockMonitorSilent host1 none"

# The drop outlasts the shortened week of the baseline and still alerts: the
# usual value held where it was.
while [ $((SECONDS - dropped)) -lt 16 ]; do sleep 0.5; done
check "[ \"\$(alert_state CoreClockBelowUsual crafted)\" = firing ]" \
  "the low core clock stopped alerting after the baseline's week: $(alert_state CoreClockBelowUsual crafted)"
check "[ \"\$(value 'instance:tarvo_cpu_core_clock_hertz:usual{instance=\"crafted\"}')\" = 3000000000 ]" \
  "the usual value took in the drop: $(query 'instance:tarvo_cpu_core_clock_hertz:usual{instance="crafted"}')"
echo full >"$work/crafted.level"
drive 10 "CoreClockBelowUsual crafted none"

# Nothing else alerted: no other host's monitor fell silent.
check "[ -z \"\$(query 'count_over_time(ALERTS{alertname=\"CoreClockMonitorSilent\",alertstate=\"firing\",instance!=\"host1\"}[1h])')\" ]" \
  "another host's monitor alerted: $(query 'count_over_time(ALERTS{alertname="CoreClockMonitorSilent"}[1h])')"
for host in $(seq "$hosts"); do
  [ -s "$work/monitor$host.err" ] && fail "monitor $host wrote: $(cat "$work/monitor$host.err")"
done

note "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
