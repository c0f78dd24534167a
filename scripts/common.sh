# Shared by run.sh and test.sh: install what is missing, configure and build.
# Sourced, not run.

TARVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages that building and running the program need (./run.sh).
# xvfb and xauth are here because the program tells a user without a display
# to start it under xvfb-run.
TARVO_RUN_PACKAGES=(
  cmake g++ make ninja-build pkg-config
  qt6-base-dev libqcustomplot-dev
  # The monitor's HTTP endpoint (--listen).
  libmicrohttpd-dev
  fonts-liberation2
  xvfb xauth
)

# Further Debian packages that the tests, the benchmarks, the other build
# presets and the package checks need (./test.sh installs both sets).
TARVO_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # The HTTP libraries that bench/http_candidates.sh compares with the one the
  # endpoint uses.
  libcivetweb-dev libcpp-httplib-dev
  clang
  # The monitor's tests: promtool (in prometheus), the node exporter, curl, and
  # systemd-analyze and systemd-tmpfiles (in systemd). On a machine that runs
  # systemd, Debian starts the prometheus and node exporter services when it
  # installs them; `systemctl disable --now prometheus prometheus-node-exporter`
  # stops them again, the tests start their own exporter.
  prometheus prometheus-node-exporter curl systemd
  # The container image's test (a network namespace of its own: ip) and the
  # Kubernetes examples' (YAML).
  iproute2 python3-yaml
  # The windows preset: the MinGW-w64 cross compiler, and Wine to run its tests;
  # its package: NSIS for the installer, unzip to read the ZIP back.
  g++-mingw-w64-x86-64-posix wine wine64 nsis unzip
  # The install tree and the Debian package: validators, cpack's dependency
  # lookup (dpkg-shlibdeps, file), lintian, the manual page's renderer and the
  # SVG icon's renderer.
  desktop-file-utils appstream dpkg-dev file lintian groff-base librsvg2-bin
  # hardening-check (in devscripts) on the packages' programs.
  devscripts
  # The window through the accessibility bus: a session bus, the accessibility
  # bus and registry, and the Python bindings the test's helper reads it with.
  dbus at-spi2-core python3-pyatspi
)

tarvo_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# tarvo_install_missing run|all: install the missing packages of the run set,
# or of the run and test sets.
tarvo_install_missing() {
  local wanted=("${TARVO_RUN_PACKAGES[@]}")
  if [ "${1:-all}" = all ]; then wanted+=("${TARVO_TEST_PACKAGES[@]}"); fi
  # One query for all: the installed ones are listed as installed.
  local installed
  installed="$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null |
    awk '$1 == "installed" { print $2 }' || true)"
  local missing=()
  local pkg
  for pkg in "${wanted[@]}"; do
    grep -qxF "$pkg" <<<"$installed" || missing+=("$pkg")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    tarvo_as_root apt-get update -qq
    tarvo_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The build folder of a configure preset (as CMakePresets.json names them).
tarvo_build_dir() {
  if [ "$1" = default ]; then echo "$TARVO_ROOT/build"; else echo "$TARVO_ROOT/build-$1"; fi
}

# tarvo_needs_configure PRESET [-DNAME=VALUE...]: true when the preset's folder
# has never been configured, the presets changed since, or a given cache value
# differs. Changes to the CMake files themselves are picked up by the build.
tarvo_needs_configure() {
  local dir
  dir="$(tarvo_build_dir "$1")"
  shift
  local cache="$dir/CMakeCache.txt"
  [ -f "$cache" ] || return 0
  [ -f "$dir/Makefile" ] || [ -f "$dir/build.ninja" ] || return 0
  [ "$TARVO_ROOT/CMakePresets.json" -nt "$cache" ] && return 0
  local define name value
  for define in "$@"; do
    define="${define#-D}"
    name="${define%%=*}"
    value="${define#*=}"
    grep -qxE "${name}(:[A-Z]+)?=${value}" "$cache" || return 0
  done
  return 1
}

# tarvo_build PRESET [TARGET...] [-- -DNAME=VALUE...]: configure when needed
# and build the targets (everything when none is named). The output goes to
# the terminal and to build-PRESET.log.
tarvo_build() {
  local preset="$1"
  shift
  local targets=() defines=()
  while [ "$#" -gt 0 ]; do
    if [ "$1" = -- ]; then
      shift
      defines=("$@")
      break
    fi
    targets+=(--target "$1")
    shift
  done
  local log="$TARVO_ROOT/build-$preset.log"
  : >"$log"
  if tarvo_needs_configure "$preset" "${defines[@]}"; then
    # A new folder of the Linux presets is built by Ninja where it is installed:
    # it finds nothing to do in a fraction of a second, where make takes
    # seconds. A folder that exists keeps the generator it was made with.
    local generator=()
    if [ ! -f "$(tarvo_build_dir "$preset")/CMakeCache.txt" ] && command -v ninja >/dev/null &&
      { [ "$preset" = default ] || [ "$preset" = sanitize ]; }; then
      generator=(-G Ninja)
    fi
    if ! (cd "$TARVO_ROOT" && cmake --preset "$preset" "${generator[@]}" "${defines[@]}") 2>&1 | tee -a "$log"; then
      echo "Configuring ($preset) failed; the output above is also in $log" >&2
      return 1
    fi
  fi
  if ! (cd "$TARVO_ROOT" && cmake --build --preset "$preset" "${targets[@]}" -j "$(nproc)") 2>&1 | tee -a "$log"; then
    echo "Build ($preset) failed; the output above is also in $log" >&2
    return 1
  fi
}
