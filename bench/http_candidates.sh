#!/usr/bin/env bash
# The HTTP libraries the monitor's endpoint could stand on, side by side, and
# the monitor's own endpoint under the same load:
#   http_candidates.sh [MONITOR_PROGRAM]
# For each of Debian's libmicrohttpd, civetweb and cpp-httplib it builds a
# small server of /metrics (http_candidates/, a 16 kB text, the same limits
# where the library has them) and prints
#   footprint: the runtime package's installed size and what it depends on,
#              the libraries the server loads (ldd) and its stripped size;
#   load (http_load.py): scrape time, RSS after 100 and 10,000 scrapes, the
#              server's processor time per scrape, the answers to malformed
#              requests, a scrape beside 200 scrapers and 50 idle
#              connections, beside 300 slow senders, beside 600 connections.
# Needs libmicrohttpd-dev, libcivetweb-dev and libcpp-httplib-dev (in the test
# packages of scripts/common.sh). Loopback only; a few minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
monitor="${1:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

declare -A flags=(
  [microhttpd]="-lmicrohttpd"
  [civetweb]="-lcivetweb"
  [cpp_httplib]="$(pkg-config --cflags cpp-httplib) -lcpp-httplib"
)
declare -A runtime_package=([microhttpd]=libmicrohttpd12 [civetweb]=libcivetweb1 [cpp_httplib]=libcpp-httplib0.11)

echo "== footprint"
printf '%-12s %10s  %-60s %5s %10s\n' library "installed" "the package depends on" "ldd" "stripped"
for name in microhttpd civetweb cpp_httplib; do
  # shellcheck disable=SC2086
  g++ -std=c++20 -O2 -o "$work/$name" "$here/http_candidates/$name.cpp" ${flags[$name]} -pthread
  strip -o "$work/$name.stripped" "$work/$name"
  size="$(apt-cache show "${runtime_package[$name]}" | awk '/^Installed-Size:/ {print $2; exit}')"
  depends="$(apt-cache show "${runtime_package[$name]}" | awk -F': ' '/^Depends:/ {print $2; exit}' |
    sed 's/ ([^)]*)//g')"
  printf '%-12s %7s kB  %-60s %5s %7s kB\n' "$name" "$size" "$depends" "$(ldd "$work/$name" | wc -l)" \
    "$(($(stat -c %s "$work/$name.stripped") / 1024))"
done
echo "(libgnutls30, which libmicrohttpd12 needs, is on every Debian system: apt depends on it)"

run_load() {
  local name="$1"
  shift
  local port attempt pid
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 30000))
    "${@//PORT/$port}" >/dev/null 2>"$work/$name.err" &
    pid=$!
    for _ in $(seq 100); do
      curl -sf -o /dev/null "http://127.0.0.1:$port/metrics" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      python3 "$here/http_load.py" "$port" "$pid" "$name" || true
      kill -TERM "$pid"
      wait "$pid" && echo "$name ended with status 0 on SIGTERM" || echo "$name ended with status $?"
      return
    fi
    wait "$pid" 2>/dev/null || true
  done
  echo "$name did not start: $(cat "$work/$name.err")"
}

echo "== load"
for name in microhttpd civetweb cpp_httplib; do run_load "$name" "$work/$name" PORT; done
if [ -n "$monitor" ]; then
  run_load monitor "$monitor" --monitor --period 1 --listen 127.0.0.1:PORT
fi
