#!/usr/bin/env bash
# Install what is missing, build, and run the whole test suite: the normal build
# first, then the same suite under the address and undefined-behaviour
# sanitizers, then the Windows build (MinGW-w64) with its tests under Wine.
# Set TARVO_SKIP_SANITIZE=1 or TARVO_SKIP_WINDOWS=1 to leave a pass out, and
# TARVO_WITH_CLANG=1 to add a clang build whose warnings are errors, with its tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
tarvo_install_missing all

presets=(default)
if [ "${TARVO_SKIP_SANITIZE:-0}" != "1" ]; then presets+=(sanitize); fi
if [ "${TARVO_SKIP_WINDOWS:-0}" != "1" ]; then presets+=(windows); fi
if [ "${TARVO_WITH_CLANG:-0}" = "1" ]; then presets+=(clang); fi

for preset in "${presets[@]}"; do
  echo "== build: $preset"
  # Tests and benchmarks on, also in a folder that ./run.sh configured without them.
  defines=(-DTARVO_BUILD_TESTS=ON)
  if [ "$preset" = default ]; then defines+=(-DTARVO_BUILD_BENCH=ON); fi
  tarvo_build "$preset" -- "${defines[@]}"
  echo "== tests: $preset"
  (cd "$TARVO_ROOT" && ctest --preset "$preset" -j "$(nproc)" --timeout 300)
done
