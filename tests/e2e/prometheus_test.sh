#!/usr/bin/env bash
# A real Prometheus server (Debian's) scrapes node exporters whose textfile
# folders the headless program writes, all on loopback ports chosen free:
#   prometheus_test.sh PROGRAM RULES HOSTS
# HOSTS monitors, each with its own textfile folder and node exporter, are
# scraped every second with an `instance` label each (one host: the end to end
# check of one machine; twenty: a fleet on one machine). The test loads the
# alert rules as they are installed and checks, through the HTTP API, that the
# rules are loaded and healthy, that every host's counter-rate series has a
# value at every step of the last seconds (no gap, one series), that every
# CPU of every host has its probe-time series, and that the fleet's questions
# answer in one query.
set -u
program="$1"
rules="$2"
hosts="$3"
for tool in prometheus prometheus-node-exporter curl python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$1"; then passed=$((passed + 1)); else fail "$2"; fi; }

# start_server NAME URL-PATH COMMAND...: starts a server on a free loopback
# port (the command's "PORT" replaced), tries other ports when one is taken;
# sets $port.
start_server() {
  local name="$1" path="$2"
  shift 2
  local attempt candidate pid
  for attempt in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 30000))
    "${@//PORT/$candidate}" >"$work/$name.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      if curl -sf "http://127.0.0.1:$candidate$path" >/dev/null 2>&1; then
        pids+=("$pid")
        port=$candidate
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

targets=""
for host in $(seq "$hosts"); do
  mkdir -p "$work/host$host"
  start_server "exporter$host" /metrics prometheus-node-exporter --web.listen-address=127.0.0.1:PORT \
    --collector.disable-defaults --collector.textfile --collector.textfile.directory="$work/host$host"
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --monitor --period 1 \
    --openmetrics-file "$work/host$host/tarvo_cpu_speed.prom" >/dev/null 2>"$work/monitor$host.err" &
  pids+=("$!")
  targets="$targets
      - targets: ['127.0.0.1:$port']
        labels: {instance: 'host$host', team: 'fleet'}"
done

cp "$rules" "$work/rules.yml"
cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files: ['$work/rules.yml']
scrape_configs:
  - job_name: tarvo
    static_configs:$targets
YAML
start_server prometheus /-/ready prometheus --config.file="$work/prometheus.yml" \
  --web.listen-address=127.0.0.1:PORT --storage.tsdb.path="$work/data" --storage.tsdb.retention.time=1h
api="http://127.0.0.1:$port/api/v1"

# query EXPRESSION: the result's values, one per line ("labels value"; the
# value alone when there are no labels).
query() {
  curl -sf --data-urlencode "query=$1" "$api/query" | python3 -c '
import json, sys
for r in json.load(sys.stdin)["data"]["result"]:
    print(",".join("%s=%s" % kv for kv in sorted(r["metric"].items())), r["value"][1])'
}

# Twelve seconds of scrapes.
sleep 12
window=8
# One series per host, a value at every one-second step of the window.
range="$(curl -sf --data-urlencode "query=tarvo_cpu_tsc_hertz" --data-urlencode "start=$(($(date +%s) - window))" \
  --data-urlencode "end=$(date +%s)" --data-urlencode step=1 "$api/query_range")"
python3 - "$hosts" "$window" <<'PYTHON' <<<"$range" >"$work/range.txt" 2>&1 || true
import json, sys
hosts, window = int(sys.argv[1]), int(sys.argv[2])
series = json.load(sys.stdin)["data"]["result"]
assert len(series) == hosts, "%d series, not one per host (%d)" % (len(series), hosts)
for s in series:
    assert len(s["values"]) >= window, "%s: %d values in %d steps" % (s["metric"]["instance"], len(s["values"]), window + 1)
    assert all(1e8 < float(v) < 1e10 for _, v in s["values"]), s["metric"]["instance"]
PYTHON
check "[ ! -s '$work/range.txt' ]" "the counter-rate series has gaps or extra series: $(cat "$work/range.txt")"

# The installed rules, loaded and evaluated without error.
curl -sf "$api/rules" >"$work/rules.json"
check "python3 -c 'import json,sys; g=json.load(open(\"$work/rules.json\"))[\"data\"][\"groups\"]; r=[x for y in g for x in y[\"rules\"]]; sys.exit(not (r and all(x[\"health\"] == \"ok\" for x in r)))'" \
  "the installed rules are not all loaded and healthy: $(cat "$work/rules.json")"

# Every CPU of every host has its probe-time series; every host is up.
cpus="$(nproc)"
check "[ \"\$(query 'count(tarvo_cpu_core_clock_probe_timestamp_seconds)' | awk '{print \$NF}')\" = $((cpus * hosts)) ]" \
  "not every CPU of every host has a probe time: $(query 'count by (instance) (tarvo_cpu_core_clock_probe_timestamp_seconds)')"
check "[ \"\$(query 'sum(up{job=\"tarvo\"})' | awk '{print \$NF}')\" = $hosts ]" "not every host is up: $(query 'up')"
# The fleet's questions in one query each: the counter rate of every host, and
# the hosts whose last sample is older than three periods.
check "[ \"\$(query 'count(tarvo_cpu_tsc_hertz{team=\"fleet\"})' | awk '{print \$NF}')\" = $hosts ]" \
  "the routing label did not reach every host's series"
check "[ -z \"\$(query 'time() - tarvo_cpu_last_sample_timestamp_seconds > 3')\" ]" \
  "a monitor is late: $(query 'time() - tarvo_cpu_last_sample_timestamp_seconds')"
for host in $(seq "$hosts"); do
  [ -s "$work/monitor$host.err" ] && fail "monitor $host wrote: $(cat "$work/monitor$host.err")"
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
