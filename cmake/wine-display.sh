#!/bin/sh
# A virtual display for the Windows tests under Wine, whose windows need an X
# server even when nobody looks at them:
#   wine-display.sh start PREFIX WINESERVER   starts Xvfb, writes PREFIX.display
#   wine-display.sh stop PREFIX WINESERVER    ends the prefix's Wine server and Xvfb
# run-under-wine.sh gives the programs that display while PREFIX.display exists.
set -eu
action=$1
prefix=$2
wineserver=$3
file="$prefix.display"

stop() {
  if [ -f "$file" ]; then
    # Wine's processes of the prefix go first: they hold the display.
    WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
    read -r display pid <"$file" || true
    rm -f "$file"
    if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi
  fi
}

case "$action" in
  start)
    stop
    mkdir -p "$(dirname "$prefix")"
    number_file="$prefix.display-number"
    rm -f "$number_file"
    # Xvfb writes its display number when it is ready to take clients; it runs
    # on after this script, its output in a log beside the prefix.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$number_file" >"$prefix.xvfb.log" 2>&1 </dev/null &
    pid=$!
    tries=0
    while [ ! -s "$number_file" ]; do
      if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 200 ]; then
        cat "$prefix.xvfb.log" >&2
        echo "wine-display: Xvfb did not start" >&2
        exit 1
      fi
      tries=$((tries + 1))
      sleep 0.05
    done
    echo ":$(cat "$number_file") $pid" >"$file"
    rm -f "$number_file"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: wine-display.sh start|stop PREFIX WINESERVER" >&2
    exit 2
    ;;
esac
