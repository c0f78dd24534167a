#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build tree:
#   run-under-wine.sh WINE64 WINESERVER PREFIX PROGRAM [ARGUMENTS...]
# The prefix is made on first use. A lock makes parallel callers wait for the
# one that makes it, and a mark written last tells a finished prefix from one
# that an interrupted run left half made, which is made again.
set -eu
wine64=$1
wineserver=$2
prefix=$3
shift 3
export WINEPREFIX="$prefix"
export WINELOADER="$wine64"
export WINEDEBUG=-all
# A program that faults ends (and its test fails) instead of waiting for
# Wine's debugger.
export WINEDLLOVERRIDES="winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# The virtual display that the tests' fixture started (wine-display.sh), if any.
if [ -f "$prefix.display" ]; then
  read -r display _ <"$prefix.display"
  export DISPLAY="$display"
fi
# Wine takes the user's regional settings from the Unix locale: programs run
# here with the same ones (English, United States) whatever the caller's.
export LC_ALL=C.UTF-8
# The mark's name changes whenever the set-up below does, so that a prefix made
# by an earlier set-up is made again.
mark="$prefix/.tarvo-ready-2"
if [ ! -e "$mark" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$mark" ]; then
    rm -rf "$prefix"
    # Without .NET and the HTML engine, which nothing here needs: otherwise
    # Wine would offer to download them.
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot --init >"$prefix.log" 2>&1 9>&-; then
      cat "$prefix.log" >&2
      echo "run-under-wine: could not make the Wine prefix $prefix" >&2
      exit 1
    fi
    # No window manager runs on the tests' display: Wine would wait two
    # seconds for one to take each window away that a program hides or
    # closes. Unmanaged windows are placed and taken away by Wine itself.
    if ! "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$prefix.log" 2>&1 9>&-; then
      cat "$prefix.log" >&2
      echo "run-under-wine: could not set up the Wine prefix $prefix" >&2
      exit 1
    fi
    # Wait until the prefix's server has written the registry and ended.
    "$wineserver" -w 9>&-
    touch "$mark"
  fi
  exec 9>&-
fi
exec "$wine64" "$@"
