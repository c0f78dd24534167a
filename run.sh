#!/usr/bin/env bash
# Install what is missing, build, and start the program in the current folder,
# passing the arguments on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
tarvo_install_missing
tarvo_build default
exec "$TARVO_ROOT/build/app/CPUSpeed" "$@"
