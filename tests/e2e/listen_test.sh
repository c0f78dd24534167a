#!/usr/bin/env bash
# The monitor's HTTP endpoint (--listen) as a real process on loopback:
#   listen_test.sh PROGRAM
# /metrics passes promtool's check and says its media type, / is a page that
# points there, anything else is 404 and a method other than GET or HEAD 405;
# malformed, oversized and half-sent requests get 4xx or are dropped while
# scrapes go on being answered, and the process lives; idle connections held
# open do not keep a scrape from an answer; a real Prometheus scrapes it with
# up == 1; IPv6 loopback works alike; SIGTERM ends it with status 0. The
# timeouts here only guard against a hang (timing is bench/listen_bench.sh's).
set -u
program="$1"
for tool in prometheus promtool curl python3; do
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

# start_on_free_port NAME HOST URL-PATH MARK COMMAND...: starts COMMAND with
# "PORT" replaced by a free port (tries others when one is taken) and waits
# until URL-PATH answers with MARK; sets $port and $server_pid.
start_on_free_port() {
  local name="$1" host="$2" path="$3" mark="$4"
  shift 4
  local attempt candidate pid
  for attempt in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 30000))
    "${@//PORT/$candidate}" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    for _ in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || break
      if curl -sf --max-time 5 "http://$host:$candidate$path" 2>/dev/null | grep -qF -- "$mark"; then
        # Another test's server may hold the port; ours then has ended.
        sleep 0.3
        kill -0 "$pid" 2>/dev/null || break
        pids+=("$pid")
        port=$candidate
        server_pid=$pid
        return 0
      fi
      sleep 0.1
    done
    # Still running without the answer: not a port another server held.
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      echo "FAIL: $name runs but $path has no '$mark' after 30 s: $(tail -3 "$work/$name.err")"
      exit 1
    fi
    wait "$pid" 2>/dev/null
  done
  echo "FAIL: $name did not start: $(tail -3 "$work/$name.err")"
  exit 1
}

start_on_free_port monitor 127.0.0.1 /metrics tarvo_cpu_last_sample_timestamp_seconds \
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --monitor --period 1 --listen 127.0.0.1:PORT
monitor_pid=$server_pid
monitor_port=$port
base="http://127.0.0.1:$monitor_port"

# status PATH [curl options...]: the HTTP status of one request.
status() {
  local path="$1"
  shift
  curl -s -o "$work/body" -w '%{http_code}' --max-time 20 "$@" "$base$path"
}

# The figures, their media type, and promtool's verdict on them.
check '[ "$(status /metrics -D "$work/headers")" = 200 ]' "/metrics is not 200"
check 'grep -qi "^content-type: text/plain; version=0.0.4; charset=utf-8" "$work/headers"' \
  "/metrics says another media type: $(cat "$work/headers")"
if promtool check metrics <"$work/body" >"$work/promtool.txt" 2>&1; then
  passed=$((passed + 1))
else
  fail "promtool check metrics: $(cat "$work/promtool.txt")"
fi
check 'grep -q "^tarvo_cpu_tsc_hertz [0-9]" "$work/body" && grep -q "^tarvo_cpu_core_clock_figure_hertz{cpu=\"0\"} [0-9]" "$work/body"' \
  "/metrics lacks the counter rate or CPU 0's core clock: $(head -c 400 "$work/body")"
check '! grep -q write_failures "$work/body"' "a failure counter without a metrics file"
# A scraper that asks for OpenMetrics first gets the text format, which it also accepts.
check '[ "$(status /metrics -D "$work/headers" -H "Accept: application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5")" = 200 ] && grep -qi "^content-type: text/plain; version=0.0.4" "$work/headers"' \
  "an OpenMetrics Accept header: $(cat "$work/headers")"
# The figures are a new sample's a period later (served from memory, renewed).
first="$(grep '^tarvo_cpu_last_sample_timestamp_seconds' "$work/body")"
sleep 2.2
status /metrics >/dev/null
check '[ "$(grep "^tarvo_cpu_last_sample_timestamp_seconds" "$work/body")" != "$first" ]' \
  "the figures are not renewed: still $first"

# The page, the unknown paths, the other methods.
check '[ "$(status /)" = 200 ] && grep -qF "<a href=\"/metrics\">" "$work/body"' "/ is not a page pointing to /metrics"
for path in /metrics/ /metricsx /favicon.ico "/metrics?x=1/../"; do
  code="$(status "$path")"
  if [ "$path" = "/metrics?x=1/../" ]; then
    # A query is not part of the path.
    check '[ "$code" = 200 ]' "$path: $code, not 200"
  else
    check '[ "$code" = 404 ]' "$path: $code, not 404"
  fi
done
for method in POST PUT DELETE OPTIONS; do
  code="$(status /metrics -X "$method" --data x)"
  check '[ "$code" = 405 ]' "$method /metrics: $code, not 405"
done
check '[ "$(status /metrics -I)" = 200 ]' "HEAD /metrics is not 200"

# Malformed requests, each on a connection of its own: 4xx or a dropped
# connection, never a crash; then a scrape is still answered.
python3 - "$monitor_port" >"$work/raw.txt" 2>&1 <<'PYTHON'
import socket, sys
port = int(sys.argv[1])
cases = {
    "garbage": b"\x00\x01\x02 hello\r\n\r\n",
    "no version": b"GET /metrics\r\n\r\n",
    "HTTP/1.1 without Host": b"GET /metrics HTTP/1.1\r\n\r\n",
    "a header without a colon": b"GET /metrics HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n",
    "a 64 kB header": b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 65536 + b"\r\n\r\n",
    "a 64 kB path": b"GET /" + b"m" * 65536 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
    "10,000 headers": b"GET /metrics HTTP/1.1\r\nHost: x\r\n" + b"X: y\r\n" * 10000 + b"\r\n",
    "a body that never comes": b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\nabc",
    "a bad chunk": b"POST /metrics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    "an unknown version": b"GET /metrics HTTP/7.0\r\nHost: x\r\n\r\n",
}
bad = 0
for name, request in cases.items():
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    try:
        s.sendall(request)
    except OSError:
        pass  # the server may close before it has read all
    try:
        reply = s.recv(200)
    except OSError:
        reply = b""
    s.close()
    line = reply.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split()
    code = parts[1] if len(parts) > 1 else ""
    ok = reply == b"" or code.startswith("4") or code == "505"
    print("%-26s %s" % (name, line or "(closed)"))
    if not ok:
        bad += 1
sys.exit(1 if bad else 0)
PYTHON
raw_status=$?
check '[ "$raw_status" = 0 ]' "a malformed request got something other than 4xx/505 or a close: $(cat "$work/raw.txt")"
check 'grep -q " 4[0-9][0-9] " "$work/raw.txt"' "no malformed request got a 4xx: $(cat "$work/raw.txt")"
check 'kill -0 "$monitor_pid"' "the monitor died of a malformed request"
check '[ "$(status /metrics)" = 200 ]' "no scrape answered after the malformed requests"

# 50 idle connections and 20 that send half a request and stall: a scrape
# is answered meanwhile.
python3 - "$monitor_port" "$base" >"$work/idle.txt" 2>&1 <<'PYTHON'
import socket, subprocess, sys
port, base = int(sys.argv[1]), sys.argv[2]
held = [socket.create_connection(("127.0.0.1", port)) for _ in range(50)]
for _ in range(20):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: ")
    held.append(s)
code = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "30", base + "/metrics"],
                      capture_output=True, text=True).stdout
print("scrape beside 70 held connections:", code)
for s in held:
    s.close()
sys.exit(0 if code == "200" else 1)
PYTHON
idle_status=$?
check '[ "$idle_status" = 0 ]' "held connections kept a scrape from its answer: $(cat "$work/idle.txt")"

# A real Prometheus scrapes the endpoint directly.
cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: tarvo-cpu-speed
    static_configs:
      - targets: ['127.0.0.1:$monitor_port']
YAML
start_on_free_port prometheus 127.0.0.1 /api/v1/status/flags "\"$work/data\"" \
  prometheus --config.file="$work/prometheus.yml" --web.listen-address=127.0.0.1:PORT \
  --storage.tsdb.path="$work/data" --storage.tsdb.retention.time=1h
prometheus_port=$port
query() { curl -s --max-time 10 "http://127.0.0.1:$prometheus_port/api/v1/query" --data-urlencode "query=$1"; }
up=""
for _ in $(seq 150); do
  up="$(query 'up{job="tarvo-cpu-speed"}')"
  grep -q '"value":\[[0-9.]*,"1"\]' <<<"$up" && break
  sleep 0.2
done
check 'grep -q "\"value\":\[[0-9.]*,\"1\"\]" <<<"$up"' "Prometheus does not see the endpoint up: $up"
cores=""
for _ in $(seq 50); do
  cores="$(query 'count(tarvo_cpu_core_clock_figure_hertz{job="tarvo-cpu-speed"})')"
  grep -q '"value":\[[0-9.]*,"[1-9][0-9]*"\]' <<<"$cores" && break
  sleep 0.2
done
check 'grep -q "\"value\":\[[0-9.]*,\"[1-9][0-9]*\"\]" <<<"$cores"' "Prometheus has no core clock from the endpoint: $cores"

# SIGTERM ends it with status 0.
kill -TERM "$monitor_pid"
for _ in $(seq 100); do kill -0 "$monitor_pid" 2>/dev/null || break; sleep 0.1; done
wait "$monitor_pid"
code=$?
check '[ "$code" = 0 ]' "SIGTERM ended the monitor with status $code: $(cat "$work/monitor.err")"

# IPv6 loopback, where the machine has it; and a port that is taken is refused at once.
if python3 -c 'import socket; s=socket.socket(socket.AF_INET6); s.bind(("::1", 0))' 2>/dev/null; then
  start_on_free_port monitor6 '[::1]' /metrics tarvo_cpu_tsc_hertz \
    env -u DISPLAY "$program" --monitor --period 1 --listen '[::1]:PORT'
  "$program" --monitor --count 1 --listen "[::1]:$port" >"$work/taken.out" 2>"$work/taken.err"
  code=$?
  check '[ "$code" = 1 ] && grep -qF "cannot listen at [::1]:$port: Address already in use" "$work/taken.err"' \
    "a taken port: status $code, $(cat "$work/taken.err")"
else
  echo "no IPv6 loopback here: its checks left out"
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
