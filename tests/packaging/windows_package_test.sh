#!/usr/bin/env bash
# The Windows package end to end: cpack makes the ZIP and the NSIS installer
# from the build folder; the ZIP holds the install tree in a folder of its
# own; the installer, run silently under Wine, installs the same files with an
# uninstaller, a Start menu folder and an entry under Programs and Features,
# and the uninstaller takes all of that away again.
#   windows_package_test.sh BUILD_DIR RUN_UNDER_WINE WINE64 WINESERVER PREFIX PROGRAM FILE...
# (RUN_UNDER_WINE and the three after it: cmake/run-under-wine.sh and its
# arguments; PROGRAM: the program's file name, or - when the build has none;
# FILE...: the other files the package must hold.)
set -u
build="$1"
wine=("$2" "$3" "$4" "$5")
prefix="$5"
program="$6"
shift 6
expected=("$@")
if [ "$program" != - ]; then expected+=("$program"); fi
work="$(mktemp -d)"
name="tarvo-package-test-$$"
trap 'rm -rf "$work" "$prefix/drive_c/$name"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }

# Both packages strip the program, and strip stamps a PE file with the time it
# writes it unless SOURCE_DATE_EPOCH names one: with it, the same bytes.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(date +%s)}"
if ! (cd "$build" && cpack --config CPackConfig.cmake -G "ZIP;NSIS" -B "$work") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not make the packages"
  exit 1
fi
zip="$(ls "$work"/*-win64.zip)"
installer="$(ls "$work"/*-win64.exe)"
folder="$(basename "$zip" .zip)"

# The ZIP, as another reader than cpack's own sees it: every file in one
# folder named after the package, nothing else.
listed="$(unzip -Z1 "$zip" | LC_ALL=C sort)"
want="$(sorted "${expected[@]/#/$folder/}")"
unzip -tq "$zip" >/dev/null || fail "unzip finds the ZIP damaged"
[ "$listed" = "$want" ] || fail "the ZIP holds [$listed], not [$want]"

# The installer is a 64-bit Windows program, like the program it installs:
# its PE header (found at offset 0x3c) names the x86-64 machine, 0x8664.
pe="$(od -An -tu4 -j60 -N4 "$installer" | tr -d ' ')"
machine="$(od -An -tx2 -j$((pe + 4)) -N2 "$installer" | tr -d ' ')"
[ "$machine" = 8664 ] || fail "the installer is for machine 0x$machine, not x86-64 (0x8664)"

# Installed silently into a folder of our choice.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TARVO CPU Speed'
start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TARVO CPU Speed"
"${wine[@]}" "$installer" /S "/D=C:\\$name" || fail "the installer ended with status $?"
installed="$(cd "$prefix/drive_c/$name" 2>/dev/null && ls | LC_ALL=C sort)"
want="$(sorted "${expected[@]}" Uninstall.exe)"
[ "$installed" = "$want" ] || fail "the installer put [$installed], not [$want]"
for file in "${expected[@]}"; do
  cmp -s "$prefix/drive_c/$name/$file" "$work/_CPack_Packages/win64/ZIP/$folder/$file" ||
    fail "$file differs between the installer and the ZIP"
done
entry="$("${wine[@]}" reg query "$uninstall_key" 2>&1)"
echo "$entry" | grep -q 'DisplayName *REG_SZ *TARVO CPU Speed ' || fail "no Programs and Features entry: $entry"
echo "$entry" | grep -qF "UninstallString    REG_SZ    \"C:\\$name\\Uninstall.exe\"" ||
  fail "the entry does not name the uninstaller: $entry"
[ -e "$start_menu/Uninstall.lnk" ] || fail "no Start menu folder with the uninstaller"
if [ "$program" != - ]; then
  # The link names the installed program (UTF-16 in the file: the NULs go).
  tr -d '\0' <"$start_menu/TARVO CPU Speed.lnk" 2>/dev/null | grep -qaF "C:\\$name\\$program" ||
    fail "no Start menu entry that starts C:\\$name\\$program"
fi

# Uninstalled silently, in place (_?= makes it wait and leaves only itself).
"${wine[@]}" "$prefix/drive_c/$name/Uninstall.exe" /S "_?=C:\\$name" || fail "the uninstaller ended with status $?"
left="$(cd "$prefix/drive_c/$name" 2>/dev/null && ls)"
[ "$left" = "Uninstall.exe" ] || fail "the uninstaller left [$left]"
"${wine[@]}" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the Programs and Features entry is still there"
[ -e "$start_menu" ] && fail "the Start menu folder is still there"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The ZIP and the installer hold: ${expected[*]}"
