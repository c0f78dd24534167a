#!/usr/bin/env bash
# Install what building and running the program needs, build the program
# alone, and start it in the current folder, passing the arguments on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
tarvo_install_missing run
if [ ! -x "$TARVO_ROOT/build/app/CPUSpeed" ]; then
  echo "Building the program (a few minutes the first time; log: $TARVO_ROOT/build-default.log)"
fi
tarvo_build default CPUSpeed
exec "$TARVO_ROOT/build/app/CPUSpeed" "$@"
