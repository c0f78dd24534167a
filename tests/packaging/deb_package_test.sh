#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` in the build folder makes one .deb whose
# control fields are filled in, whose Depends name the package of every shared
# library the program links, which holds exactly the listed files under /usr,
# owned by root with the usual modes, and on which lintian finds no error.
#   deb_package_test.sh BUILD_DIR
set -u
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! (cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
debs=("$work"/cpack/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made ${#debs[@]} packages"; exit 1; }
deb="${debs[0]}"
[ "$(basename "$deb")" = "tarvo-cpu-speed_0.99_amd64.deb" ] || fail "package file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvo-cpu-speed ] || fail "Package: $(field Package)"
[ "$(field Version)" = 0.99 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description: $(field Description)"

# Every library the program needs comes from a package named in Depends.
depends="$(field Depends)"
depended="$(tr ',|' '\n\n' <<<"$depends" | awk 'NF { print $1 }')"
dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/CPUSpeed"
if [ -x "$program" ]; then
  while read -r library path; do
    owner="$(dpkg-query -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1)"
    [ -n "$owner" ] || owner="$(dpkg-query -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)"
    if [ -z "$owner" ]; then
      fail "no package holds $library ($path)"
    elif ! grep -qxF "$owner" <<<"$depended"; then
      fail "$library comes from $owner, which Depends does not name: $depends"
    fi
  done < <(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' |
    grep -Ff <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'))
  file "$program" | grep -q "stripped" && ! file "$program" | grep -q "not stripped" || fail "the program is not stripped"
else
  fail "the package holds no program usr/bin/CPUSpeed"
fi

grep -v '^#' "$here/installed_files.txt" | sed 's|^|usr/|' | sort >"$work/expected"
(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/actual"
diff -u "$work/expected" "$work/actual" >"$work/diff" || fail "packaged files differ from the list: $(cat "$work/diff")"

# Owner root, directories and the program 0755, other files 0644.
dpkg-deb -c "$deb" | awk '
  $2 != "root/root" { print "owner " $2 ": " $6 }
  /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }
  /^-/ && $6 ~ /\/bin\// && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6 }
  /^-/ && $6 !~ /\/bin\// && $1 != "-rw-r--r--" { print "mode " $1 ": " $6 }' >"$work/modes"
[ -s "$work/modes" ] && fail "unusual owners or modes: $(cat "$work/modes")"

# lintian: no error. Its warnings and remarks are shown, not failed on.
lintian --fail-on error "$deb" >"$work/lintian" 2>&1
status=$?
grep -v '^running with root privileges' "$work/lintian"
[ "$status" -eq 0 ] || fail "lintian found errors (status $status)"

if [ "$failures" -eq 0 ]; then echo "all passed"; fi
[ "$failures" -eq 0 ]
