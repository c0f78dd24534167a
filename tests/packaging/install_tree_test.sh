#!/usr/bin/env bash
# The install tree: `cmake --install BUILD --prefix /usr` with DESTDIR puts
# exactly the listed files under DESTDIR (the settings file under etc/); the desktop entry and the AppStream metainfo pass their
# validators and name the program's desktop id; the manual page renders without
# a warning; every PNG icon has the size of its folder; the program tells the
# desktop the same id.
#   install_tree_test.sh BUILD_DIR APP_ID
set -u
build="$1"
app_id="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
prefix="$root/usr"

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi

grep -v '^#' "$here/installed_files.txt" | awk '{print $2}' | sort >"$work/expected"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/actual"
diff -u "$work/expected" "$work/actual" >"$work/diff" || fail "installed files differ from the list: $(cat "$work/diff")"

desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" >"$work/out" 2>&1 || fail "desktop-file-validate: $(cat "$work/out")"
  [ -s "$work/out" ] && fail "desktop-file-validate has remarks: $(cat "$work/out")"
  grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"
  grep -qx "Exec=CPUSpeed" "$desktop" || fail "the desktop entry does not start CPUSpeed"
  grep -q '^Categories=.*;' "$desktop" || fail "the desktop entry has no categories"
  grep -q '^Keywords=.*;' "$desktop" || fail "the desktop entry has no keywords"
else
  fail "no desktop entry $app_id.desktop"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$work/out" 2>&1 || fail "appstreamcli validate: $(cat "$work/out")"
  grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
  grep -q '<release version="0.99"' "$metainfo" || fail "the metainfo has no release 0.99"
  grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"
else
  fail "no metainfo $app_id.metainfo.xml"
fi

man_page="$prefix/share/man/man1/CPUSpeed.1.gz"
if [ -f "$man_page" ]; then
  zcat "$man_page" | groff -man -Tascii -P-cbou 2>/dev/null >"$work/man.txt"
  for word in "THE WINDOW" "COMMAND LINE" ENVIRONMENT FILES TARVO_REGISTRY DISPLAY QT_QPA_PLATFORM "cr ratio" \
    "MONITOR SERVICE" tarvo-cpu-speed-monitor.service tarvo_cpu_tsc_hertz; do
    grep -q "$word" "$work/man.txt" || fail "the manual page does not mention $word"
  done
fi

# Each program's manual page renders without a warning (groff's warnings go to
# standard error) and documents every
# option that the program's own help lists.
for program in CPUSpeed cpuspeed-monitor; do
  page="$prefix/share/man/man1/$program.1.gz"
  [ -f "$page" ] || { fail "no manual page $program.1.gz"; continue; }
  zcat "$page" | groff -man -Tutf8 -ww -z 2>"$work/out" || fail "$program.1 does not render"
  [ -s "$work/out" ] && fail "$program.1 has warnings: $(cat "$work/out")"
  zcat "$page" | groff -man -Tascii -P-cbou 2>/dev/null >"$work/page.txt"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --help >"$work/help.txt" 2>&1 ||
    fail "$program --help failed: $(cat "$work/help.txt")"
  options="$(grep -oE -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u)"
  [ -n "$options" ] || fail "$program --help lists no option"
  for option in $options; do
    grep -qE -- "(^| |\[)$option( |\]|$)" "$work/page.txt" || fail "$program.1 does not document $option"
  done
done
for word in "THE SERVICE" METRICS tarvo-cpu-speed-monitor.service /etc/default/tarvo-cpu-speed-monitor \
  textfile-link tarvo_cpu_tsc_hertz tarvo_cpu_core_clock_hertz; do
  zcat "$prefix/share/man/man1/cpuspeed-monitor.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null | grep -q -- "$word" ||
    fail "cpuspeed-monitor.1 does not mention $word"
done

# PNG: the width and height are the big-endian words at bytes 16 and 20.
for png in "$prefix"/share/icons/hicolor/*x*/apps/"$app_id".png; do
  [ -f "$png" ] || continue
  folder="$(basename "$(dirname "$(dirname "$png")")")"
  size="$(od -An -tu1 -j16 -N8 "$png" | awk '{printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8}')"
  [ "$size" = "$folder" ] || fail "$png is $size"
done

grep -q "$app_id" "$prefix/bin/CPUSpeed" || fail "the program does not set its desktop id $app_id"

if [ "$failures" -eq 0 ]; then echo "all passed"; fi
[ "$failures" -eq 0 ]
