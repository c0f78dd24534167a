#!/usr/bin/env bash
# What each of the two Debian packages pulls into a minimal Debian 12 server:
# debootstrap's required and important packages with openssh-server, systemd
# and prometheus-node-exporter, then for each package (with and without
# recommends) what apt's simulation would install: how many new packages, what
# they download and what they take on disk (nothing is installed).
#
#   sudo bench/package_footprint.sh BUILD_DIR [SCRATCH_DIR]
#
# Needs root, debootstrap and a Debian mirror (about 150 MB are downloaded
# into SCRATCH_DIR; without one, into a temporary folder removed at the end).
set -euo pipefail
build="$(cd "$1" && pwd)"
scratch="${2:-}"
keep=yes
if [ -z "$scratch" ]; then
  scratch="$(mktemp -d)"
  keep=no
fi
mirror="${TARVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
root="$scratch/bookworm"
# A scratch folder that was given is kept (its system is used again next time).
trap 'umount "$root/proc" 2>/dev/null || true; [ "$keep" = yes ] || rm -rf "$scratch"' EXIT

mkdir -p "$scratch/debs"
(cd "$build" && cpack -G DEB -B "$scratch/debs" >/dev/null)
if [ ! -d "$root/usr" ]; then
  # No variant: the required and the important packages.
  debootstrap bookworm "$root" "$mirror" >"$scratch/debootstrap.log" 2>&1 ||
    { tail -20 "$scratch/debootstrap.log"; exit 1; }
fi
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }
# What a server of the fleet runs besides.
in_root apt-get update -qq
in_root apt-get install -y -qq openssh-server systemd prometheus-node-exporter >"$scratch/server.log" 2>&1 ||
  { tail -20 "$scratch/server.log"; exit 1; }

# apt's simulation (-s) lists what it would install; the sizes are those of the
# archive's index (Size, Installed-Size), the package itself read from its file.
sizes() { # PACKAGE VERSION: download bytes and installed kB
  in_root apt-cache show "$1=$2" 2>/dev/null |
    awk '/^Size:/ && !s { s = $2 } /^Installed-Size:/ && !i { i = $2 } END { print s + 0, i + 0 }'
}
human() { awk -v b="$1" 'BEGIN { if (b >= 1e6) printf "%.1f MB", b / 1e6; else printf "%.0f kB", b / 1e3 }'; }

printf '| Package | New packages | Upgraded | To download | Installed size |\n|---|---|---|---|---|\n'
for deb in "$scratch"/debs/*.deb; do
  cp "$deb" "$root/tmp/"
  name="$(basename "$deb")"
  package="$(dpkg-deb -f "$deb" Package)"
  for recommends in yes no; do
    options=()
    [ "$recommends" = no ] && options=(--no-install-recommends)
    summary="$(in_root apt-get install -s "${options[@]}" "/tmp/$name" 2>&1)"
    echo "$summary" >"$scratch/apt-$name-$recommends.log"
    new="$(sed -n 's/.* \([0-9]\+\) newly installed.*/\1/p' <<<"$summary")"
    upgraded="$(sed -n 's/^\([0-9]\+\) upgraded.*/\1/p' <<<"$summary")"
    download=0
    installed_kb=0
    while read -r _ pkg version _; do
      version="${version#(}"
      if [ "$pkg" = "$package" ]; then
        installed_kb=$((installed_kb + $(dpkg-deb -f "$deb" Installed-Size)))
        continue
      fi
      read -r bytes kb < <(sizes "$pkg" "$version")
      download=$((download + bytes))
      installed_kb=$((installed_kb + kb))
    done < <(grep '^Inst ' <<<"$summary" | sed 's/ \[[^]]*\]//')
    label="$package"
    [ "$recommends" = no ] && label="$package, --no-install-recommends"
    printf '| %s | %s | %s | %s | %s |\n' "$label" "${new:-?}" "${upgraded:-?}" "$(human "$download")" \
      "$(human $((installed_kb * 1024)))"
  done
done
