#!/usr/bin/env bash
# piuparts on the monitor's package, in a Debian 12 system that debootstrap
# makes from Debian's mirror: install, remove and purge, with nothing left
# behind and every maintainer script ending well, in three systems:
#   1. without the node exporter;
#   2. with Debian's prometheus-node-exporter;
#   3. with it, and its textfile folder /var/lib/prometheus/node-exporter
#      moved elsewhere and a symbolic link of root's in its place.
#
#   sudo packaging/piuparts.sh BUILD_DIR [CACHE_DIR]
#
# The package is made from BUILD_DIR by cpack. CACHE_DIR (default
# /var/cache/tarvo-piuparts) keeps the base systems between runs; the first
# run downloads about 100 MB through apt's mirror and takes some minutes, each
# run of piuparts a minute or two. Too slow for the test suite; the README
# quotes its last result.
set -euo pipefail
build="$1"
cache="${2:-/var/cache/tarvo-piuparts}"
mirror="${TARVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
for tool in piuparts debootstrap cpack; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (apt-get install piuparts debootstrap)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "piuparts needs root" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"

(cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/cpack/tarvo-cpu-speed-monitor_*.deb)"

# in_chroot ROOT COMMAND...: with /proc, and no service started by a package.
in_chroot() {
  local root="$1"
  shift
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
  mount -t proc proc "$root/proc"
  local status=0
  chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@" || status=$?
  umount "$root/proc"
  rm -f "$root/usr/sbin/policy-rc.d"
  return "$status"
}
pack() { tar -C "$1" --numeric-owner -czf "$2" .; }

if [ ! -f "$cache/plain.tgz" ]; then
  echo "== debootstrap bookworm (minbase)"
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; exit 1; }
  pack "$work/base" "$cache/plain.tgz.new" && mv "$cache/plain.tgz.new" "$cache/plain.tgz"
  rm -rf "$work/base"
fi
if [ ! -f "$cache/exporter.tgz" ] || [ ! -f "$cache/exporter-moved.tgz" ]; then
  echo "== the node exporter in it"
  mkdir "$work/exporter"
  tar -C "$work/exporter" -xzf "$cache/plain.tgz"
  in_chroot "$work/exporter" sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends prometheus-node-exporter' \
    >"$work/exporter.log" 2>&1 || { tail -20 "$work/exporter.log"; exit 1; }
  rm -rf "$work/exporter/var/cache/apt/archives/"*.deb "$work/exporter/var/lib/apt/lists/"*_*
  pack "$work/exporter" "$cache/exporter.tgz"
  # The textfile folder moved, a link of root's in its place.
  mkdir -p "$work/exporter/srv"
  mv "$work/exporter/var/lib/prometheus/node-exporter" "$work/exporter/srv/node-exporter-textfile"
  ln -s /srv/node-exporter-textfile "$work/exporter/var/lib/prometheus/node-exporter"
  pack "$work/exporter" "$cache/exporter-moved.tgz"
fi

failed=0
for base in plain exporter exporter-moved; do
  echo "== piuparts: $base"
  if piuparts --basetgz="$cache/$base.tgz" --distribution=bookworm --mirror="$mirror" --no-upgrade-test \
    --log-file="$work/$base.log" "$deb" >/dev/null 2>&1; then
    echo "PASS ($base): $(grep -E 'PASS:' "$work/$base.log" | tail -1)"
  else
    failed=$((failed + 1))
    echo "FAIL ($base):"
    grep -E 'FAIL|ERROR|error' "$work/$base.log" | head -30
    cp "$work/$base.log" "$cache/$base-failed.log"
    echo "(the whole log: $cache/$base-failed.log)"
  fi
done
[ "$failed" -eq 0 ]
