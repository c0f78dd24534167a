# Shared by run.sh and test.sh: install what is missing, configure and build.
# Sourced, not run.

TARVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build, the tests and the benchmarks need.
TARVO_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libqcustomplot-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  fonts-liberation2
)

tarvo_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

tarvo_install_missing() {
  local missing=()
  local pkg
  for pkg in "${TARVO_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    tarvo_as_root apt-get update -qq
    tarvo_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# tarvo_build PRESET: configure and build the preset's folder. The compiler's
# output goes to build-PRESET.log and is printed only when the build fails.
tarvo_build() {
  local preset="$1"
  local log="$TARVO_ROOT/build-$preset.log"
  if ! (cd "$TARVO_ROOT" && cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)") >"$log" 2>&1; then
    cat "$log"
    echo "Build ($preset) failed; the output above is also in $log" >&2
    return 1
  fi
}
