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

# The maintainer scripts: present and executable, and doing what debhelper's
# would, run here with stand-ins for the systemd tools that record their
# arguments, under a scratch root (DPKG_ROOT).
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "the package has no executable $script"
done
mkdir -p "$work/stubs" "$work/dpkg-root"
for tool in systemd-tmpfiles deb-systemd-helper deb-systemd-invoke systemctl; do
  cat >"$work/stubs/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >>"$work/calls"
STUB
  chmod +x "$work/stubs/$tool"
done
# The unit was never installed before and never enabled.
cat >>"$work/stubs/deb-systemd-helper" <<'STUB'
case "$1" in debian-installed | --quiet) exit 1 ;; esac
STUB
# run_script NAME ARGUMENTS...: the script's status; its calls are in calls.
run_script() {
  local name="$1"
  shift
  rm -f "$work/calls"
  touch "$work/calls"
  PATH="$work/stubs:/usr/bin:/bin" DPKG_ROOT="$work/dpkg-root" sh -e "$work/control/$name" "$@" >"$work/script.out" 2>&1
}
expect_call() { grep -qxF -- "$1" "$work/calls" || fail "$2 did not run \"$1\": $(cat "$work/calls")"; }
reload="systemctl --system daemon-reload"

run_script postinst configure || fail "postinst configure failed: $(cat "$work/script.out")"
expect_call "systemd-tmpfiles --root=$work/dpkg-root --create tarvo-cpu-speed-monitor.conf" "postinst configure"
expect_call "deb-systemd-helper update-state tarvo-cpu-speed-monitor.service" "postinst configure"
grep -q "enable\|start" "$work/calls" && fail "postinst enabled or started the service: $(cat "$work/calls")"
# systemctl only where systemd runs (this machine may not).
if [ -d /run/systemd/system ]; then
  expect_call "$reload" "postinst configure"
  run_script postinst configure 0.98 || fail "postinst upgrade failed"
  expect_call "deb-systemd-invoke try-restart tarvo-cpu-speed-monitor.service" "postinst upgrade"
else
  grep -q "^systemctl\|^deb-systemd-invoke" "$work/calls" && fail "postinst called systemctl without systemd: $(cat "$work/calls")"
fi

# postrm removes the link the tmpfiles.d line made, and nothing else of that name.
links="$work/dpkg-root/var/lib/prometheus/node-exporter"
mkdir -p "$links"
ln -s /run/tarvo-cpu-speed/tarvo_cpu_speed.prom "$links/tarvo_cpu_speed.prom"
run_script postrm remove || fail "postrm remove failed: $(cat "$work/script.out")"
[ -e "$links/tarvo_cpu_speed.prom" ] || [ -L "$links/tarvo_cpu_speed.prom" ] && fail "postrm remove left the link"
expect_call "deb-systemd-helper mask tarvo-cpu-speed-monitor.service" "postrm remove"
echo "a file of the administrator's" >"$links/tarvo_cpu_speed.prom"
run_script postrm purge || fail "postrm purge failed: $(cat "$work/script.out")"
[ -f "$links/tarvo_cpu_speed.prom" ] || fail "postrm purge removed a file that is not its link"
expect_call "deb-systemd-helper purge tarvo-cpu-speed-monitor.service" "postrm purge"
expect_call "deb-systemd-helper unmask tarvo-cpu-speed-monitor.service" "postrm purge"
run_script prerm remove || fail "prerm remove failed: $(cat "$work/script.out")"

# Without systemd's tools (a system that runs another init) every script ends well.
mkdir -p "$work/bare"
for tool in readlink rm; do ln -s "$(command -v "$tool")" "$work/bare/$tool"; done
for run in "postinst configure" "postinst configure 0.98" "prerm remove" "postrm remove" "postrm purge"; do
  # shellcheck disable=SC2086 # the script's name and arguments
  set -- $run
  script="$1"
  shift
  env -i PATH="$work/bare" DPKG_ROOT="$work/dpkg-root" /bin/sh -e "$work/control/$script" "$@" >"$work/script.out" 2>&1 ||
    fail "$run without systemd failed: $(cat "$work/script.out")"
done

# lintian: no error. Its warnings and remarks are shown, not failed on.
lintian --fail-on error "$deb" >"$work/lintian" 2>&1
status=$?
grep -v '^running with root privileges' "$work/lintian"
[ "$status" -eq 0 ] || fail "lintian found errors (status $status)"

if [ "$failures" -eq 0 ]; then echo "all passed"; fi
[ "$failures" -eq 0 ]
