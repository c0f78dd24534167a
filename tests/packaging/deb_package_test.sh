#!/usr/bin/env bash
# The Debian packages: `cpack -G DEB` in the build folder makes two .debs, the
# window's and the headless monitor's, whose control fields are filled in,
# whose Depends name the package of every shared library their program links
# (the monitor's: the C and C++ runtimes and libmicrohttpd only), which hold
# exactly the listed files, owned by root with the usual modes, whose programs
# hardening-check finds clean, with a short description each, and on which
# lintian finds no error. The monitor's maintainer scripts run with stand-ins for the systemd
# tools under a scratch root whose textfile folder belongs to the node
# exporter's user as Debian makes it.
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
field() { dpkg-deb -f "$deb" "$1"; }

# check_package PACKAGE PROGRAM: one package's control fields, its files, its
# program's libraries and the modes.
check_package() {
  local package="$1" program_name="$2"
  deb="$work/cpack/${package}_0.99-2_amd64.deb"
  [ -f "$deb" ] || { fail "no package file $(basename "$deb"): $(ls "$work/cpack")"; return; }
  [ "$(field Package)" = "$package" ] || fail "Package: $(field Package)"
  [ "$(field Version)" = 0.99-2 ] || fail "$package Version: $(field Version)"
  [ "$(field Architecture)" = amd64 ] || fail "$package Architecture: $(field Architecture)"
  [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "$package Maintainer: $(field Maintainer)"
  [ "$(field Description | wc -l)" -ge 3 ] || fail "$package has no long description: $(field Description)"

  # Every library the program needs comes from a package named in Depends.
  local depends depended root="$work/root-$package"
  depends="$(field Depends)"
  depended="$(tr ',|' '\n\n' <<<"$depends" | awk 'NF { print $1 }')"
  dpkg-deb -x "$deb" "$root"
  local program="$root/usr/bin/$program_name"
  if [ -x "$program" ]; then
    while read -r library path; do
      owner="$(dpkg-query -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1)"
      [ -n "$owner" ] || owner="$(dpkg-query -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)"
      if [ -z "$owner" ]; then
        fail "no package holds $library ($path)"
      elif ! grep -qxF "$owner" <<<"$depended"; then
        fail "$library comes from $owner, which Depends of $package does not name: $depends"
      fi
    done < <(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' |
      grep -Ff <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'))
    file "$program" | grep -q "stripped" && ! file "$program" | grep -q "not stripped" || fail "$program_name is not stripped"
  else
    fail "$package holds no program usr/bin/$program_name"
  fi

  awk -v p="$package" '!/^#/ && $1 == p {print $2}' "$here/installed_files.txt" | sort >"$work/expected"
  (cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/actual"
  diff -u "$work/expected" "$work/actual" >"$work/diff" || fail "files of $package differ from the list: $(cat "$work/diff")"

  # Owner root, directories and programs 0755, other files 0644.
  dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print "owner " $2 ": " $6 }
    /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }
    /^-/ && $6 ~ /\/(bin|libexec)\// && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6 }
    /^-/ && $6 !~ /\/(bin|libexec)\// && $1 != "-rw-r--r--" { print "mode " $1 ": " $6 }' >"$work/modes"
  [ -s "$work/modes" ] && fail "unusual owners or modes in $package: $(cat "$work/modes")"

  # lintian: no error. Its warnings and remarks are shown, not failed on.
  lintian --fail-on error "$deb" >"$work/lintian" 2>&1
  local status=$?
  grep -v '^running with root privileges' "$work/lintian"
  [ "$status" -eq 0 ] || fail "lintian found errors in $package (status $status)"
}

ls "$work"/cpack/*.deb >/dev/null 2>&1 && [ "$(ls "$work"/cpack/*.deb | wc -l)" -eq 2 ] ||
  fail "cpack did not make two packages: $(ls "$work/cpack")"
check_package tarvo-cpu-speed CPUSpeed
[ "$(field Section)" = utils ] || fail "tarvo-cpu-speed Section: $(field Section)"
field Description | grep -q "core clock" || fail "the window's description does not speak of the core clock"
dpkg-deb -e "$deb" "$work/window-control"
ls "$work/window-control" | grep -qE '^(postinst|prerm|postrm)$' && fail "the window's package has maintainer scripts"

check_package tarvo-cpu-speed-monitor cpuspeed-monitor
# The headless package needs the C and C++ runtimes and the HTTP endpoint's
# libmicrohttpd, nothing else.
others="$(field Depends | tr ',' '\n' | awk 'NF {print $1}' | grep -vxE 'libc6|libgcc-s1|libstdc\+\+6|libmicrohttpd12')"
[ -z "$others" ] || fail "tarvo-cpu-speed-monitor depends on more than the C and C++ runtimes and libmicrohttpd: $others"
[ "$(field Breaks)" = "tarvo-cpu-speed (<< 0.99-2)" ] && [ "$(field Replaces)" = "tarvo-cpu-speed (<< 0.99-2)" ] ||
  fail "the monitor's package does not take the service over from tarvo-cpu-speed 0.99: $(field Breaks) / $(field Replaces)"
field Description | grep -q "Prometheus" || fail "the monitor's description does not say what it is for"
# Each package its own short description (the Description's first line).
monitor_summary="$(field Description | head -n1)"
window_summary="$(dpkg-deb -f "$work/cpack/tarvo-cpu-speed_0.99-2_amd64.deb" Description | head -n1)"
[ "$monitor_summary" != "$window_summary" ] ||
  fail "both packages have the short description '$monitor_summary'"

# Both programs built with Debian's hardening (fortified calls, stack
# protector, PIE, read-only relocations bound at start): hardening-check, on
# the programs as the packages hold them. Its control-flow protection check is
# left out: on Debian 12 the C library's start files lack that mark, so no
# program built here has it (Debian's own curl is reported alike).
if command -v hardening-check >/dev/null; then
  for program in "$work/root-tarvo-cpu-speed/usr/bin/CPUSpeed" "$work/root-tarvo-cpu-speed-monitor/usr/bin/cpuspeed-monitor"; do
    hardening-check --nocfprotection "$program" >"$work/hardening.txt" 2>&1 ||
      fail "hardening-check $(basename "$program"): $(cat "$work/hardening.txt")"
  done
else
  fail "hardening-check is not installed (Debian package devscripts)"
fi

# The monitor's maintainer scripts: present and executable, and doing what
# debhelper's would, run here with stand-ins for the systemd tools that record
# their arguments, under a scratch root (DPKG_ROOT): the unpacked package, with
# the node exporter's folders as Debian's package leaves them
# (/var/lib/prometheus belongs to the exporter's user, its textfile folder to
# root), where systemd-tmpfiles refuses to make a link.
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "the monitor's package has no executable $script"
done
dpkg_root="$work/root-tarvo-cpu-speed-monitor"
exporter_user=65534 # any user but root; Debian's is "prometheus"
links="$dpkg_root/var/lib/prometheus/node-exporter"
mkdir -p "$links" "$work/stubs"
chown "$exporter_user:$exporter_user" "$dpkg_root/var/lib/prometheus"
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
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
  PATH="$work/stubs:/usr/bin:/bin" DPKG_ROOT="$dpkg_root" sh -e "$work/control/$name" "$@" >"$work/script.out" 2>&1
}
expect_call() { grep -qxF -- "$1" "$work/calls" || fail "$2 did not run \"$1\": $(cat "$work/calls")"; }
reload="systemctl --system daemon-reload"
target=/run/tarvo-cpu-speed/tarvo_cpu_speed.prom

# The link is the service's (it makes it when it starts): configuring the
# package makes none, and removes one that an earlier version made while the
# service does not run.
ln -s "$target" "$links/tarvo_cpu_speed.prom"
run_script postinst configure || fail "postinst configure failed: $(cat "$work/script.out")"
[ -L "$links/tarvo_cpu_speed.prom" ] && fail "postinst left a link that points nowhere while the service does not run"
expect_call "deb-systemd-helper update-state tarvo-cpu-speed-monitor.service" "postinst configure"
grep -q "enable\|start" "$work/calls" && fail "postinst enabled or started the service: $(cat "$work/calls")"
# systemctl only where systemd runs (this machine may not).
if [ -d /run/systemd/system ]; then
  expect_call "$reload" "postinst configure"
  run_script postinst configure 0.99 || fail "postinst upgrade failed"
  expect_call "deb-systemd-invoke try-restart tarvo-cpu-speed-monitor.service" "postinst upgrade"
else
  grep -q "^systemctl\|^deb-systemd-invoke" "$work/calls" && fail "postinst called systemctl without systemd: $(cat "$work/calls")"
fi
# The node exporter's package puts its folder in place: the trigger; with the
# service stopped, no link.
grep -qx "interest-noawait /var/lib/prometheus/node-exporter" "$work/control/triggers" ||
  fail "no trigger on the node exporter's folder: $(cat "$work/control/triggers" 2>/dev/null)"
run_script postinst triggered /var/lib/prometheus/node-exporter || fail "postinst triggered failed: $(cat "$work/script.out")"
[ -L "$links/tarvo_cpu_speed.prom" ] && fail "the trigger made a link while the service does not run"
# An unrelated file in the link's place does not fail the configuration.
echo "a file of the administrator's" >"$links/tarvo_cpu_speed.prom"
run_script postinst configure || fail "postinst failed beside a file of the administrator's: $(cat "$work/script.out")"
[ "$(cat "$links/tarvo_cpu_speed.prom")" = "a file of the administrator's" ] || fail "postinst changed the administrator's file"

# prerm removes the link, and nothing else of that name, and never fails: also
# when the textfile folder is a link of root's to another folder, or one it
# may not follow; postrm masks and purges.
run_script prerm remove || fail "prerm remove failed: $(cat "$work/script.out")"
[ -f "$links/tarvo_cpu_speed.prom" ] || fail "prerm remove removed a file that is not its link"
rm "$links/tarvo_cpu_speed.prom"
ln -s "$target" "$links/tarvo_cpu_speed.prom"
run_script prerm remove || fail "prerm remove failed: $(cat "$work/script.out")"
[ -e "$links/tarvo_cpu_speed.prom" ] || [ -L "$links/tarvo_cpu_speed.prom" ] && fail "prerm remove left the link"
mkdir -p "$dpkg_root/srv/textfile"
mv "$links" "$links.moved"
ln -s ../../../srv/textfile "$links"
ln -s "$target" "$dpkg_root/srv/textfile/tarvo_cpu_speed.prom"
run_script prerm remove || fail "prerm remove failed with the textfile folder as a link: $(cat "$work/script.out")"
[ -L "$dpkg_root/srv/textfile/tarvo_cpu_speed.prom" ] && fail "prerm remove left the link in the moved textfile folder"
ln -s "$target" "$dpkg_root/srv/textfile/tarvo_cpu_speed.prom"
chown -h "$exporter_user" "$links"
run_script prerm remove || fail "prerm remove failed beside a textfile folder it may not follow: $(cat "$work/script.out")"
grep -q "warning: .*not root's" "$work/script.out" || fail "prerm remove did not say what it left: $(cat "$work/script.out")"
rm -rf "$links" "$dpkg_root/srv"
mv "$links.moved" "$links"
run_script postrm remove || fail "postrm remove failed: $(cat "$work/script.out")"
expect_call "deb-systemd-helper mask tarvo-cpu-speed-monitor.service" "postrm remove"
run_script postrm purge || fail "postrm purge failed: $(cat "$work/script.out")"
expect_call "deb-systemd-helper purge tarvo-cpu-speed-monitor.service" "postrm purge"
expect_call "deb-systemd-helper unmask tarvo-cpu-speed-monitor.service" "postrm purge"

# Without systemd's tools (a system that runs another init) every script ends well.
mkdir -p "$work/bare"
for tool in readlink rm ln stat setpriv; do ln -s "$(command -v "$tool")" "$work/bare/$tool"; done
for run in "postinst configure" "postinst configure 0.99" "postinst triggered /var/lib/prometheus/node-exporter" \
  "prerm remove" "postrm remove" "postrm purge"; do
  # shellcheck disable=SC2086 # the script's name and arguments
  set -- $run
  script="$1"
  shift
  env -i PATH="$work/bare" DPKG_ROOT="$dpkg_root" /bin/sh -e "$work/control/$script" "$@" >"$work/script.out" 2>&1 ||
    fail "$run without systemd failed: $(cat "$work/script.out")"
done

if [ "$failures" -eq 0 ]; then echo "all passed"; fi
[ "$failures" -eq 0 ]
