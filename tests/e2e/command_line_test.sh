#!/usr/bin/env bash
# The command-line mode end to end: the real program, a stand-in ratio tool
# that records its arguments, and a private registry folder.
#   command_line_test.sh PROGRAM MODE    (MODE: headless or display)
# headless: no display server at all; display: a virtual one started here
# for the whole script (a server per run, as xvfb-run starts it, adds its own
# failures: its clean-up of its folder can fail and change the status).
# Every run is ended after a minute at most, so that a run that waits for a
# person fails instead of hanging.
set -u
program="$1"
mode="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
virtual_display_pid=
cleanup() {
  if [ -n "$virtual_display_pid" ]; then
    kill "$virtual_display_pid" 2>/dev/null
    wait "$virtual_display_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$mode" = display ]; then
  . "$here/virtual_display.sh"
  mkdir "$work/display-server"
  if ! start_virtual_display "$work/display-server"; then
    echo "FAIL: no virtual display could be started"
    exit 1
  fi
fi

mkdir "$work/tools"
cat >"$work/tools/ZedUvari.exe" <<'TOOL'
#!/bin/sh
printf '%s\n' "$@" > tool-arguments.txt
TOOL
chmod +x "$work/tools/ZedUvari.exe"
cp "$work/tools/ZedUvari.exe" "$work/ZedUvari.exe"
export TARVO_REGISTRY="$work/registry"

# run [VAR=value ...] -- ARGUMENTS: the program in the work folder (with
# vanished=1: in a folder that has been removed), in this mode's session, with
# no run-time folder named (the toolkit must not complain about it). Standard
# output and error go to out.txt and err.txt; the status is the program's.
run() {
  local settings=()
  while [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  (
    if [ -n "${vanished:-}" ]; then
      mkdir "$work/vanished" && cd "$work/vanished" && rmdir "$work/vanished" || exit 99
    else
      cd "$work" || exit 99
    fi
    if [ "$mode" = headless ]; then
      exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "${settings[@]}" \
        timeout 60 "$program" "$@"
    else
      exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR -u XAUTHORITY \
        "${settings[@]}" timeout 60 "$program" "$@"
    fi
  ) >"$work/out.txt" 2>"$work/err.txt"
}

# Every line on standard error is one of the program's own messages: none
# from the toolkit or its plug-ins.
only_program_lines() {
  local foreign
  foreign="$(grep -v -E \
    -e "^'.*' is not a valid floating point value$" \
    -e '^No display( \(.*\))?: the window would stay open; ending\.$' \
    -e '^TARVO CPU Speed needs a display, and none was found \(.*\): ' \
    -e '^Commandline parameters: cr nn\.n = Set VIA clockratio to nn\.n;'$'\r''?$' \
    -e '^l "filename" = log to new file specified by "filename"$' \
    -e '^SetWinMHz: Failed to set ~MHz!$' \
    -e '^The system log file was not written: ' \
    "$work/err.txt")"
  [ -z "$foreign" ] || fail "$1: lines on standard error that the program did not write: $foreign"
}

# A failure status that the program gave itself: not 0, not the time limit's
# 124, not a signal's.
failed_by_itself() { [ "$1" -ne 0 ] && [ "$1" -ne 124 ] && [ "$1" -lt 128 ]; }

# A display number with no server on it.
stale=":$((7000 + $$ % 1000))"

# A ratio change with a system log file ends by itself with status 0, and
# writes nothing on standard error.
run -- cr 6 l result
status=$?
[ "$status" -eq 0 ] || fail "cr 6 l result ended with status $status: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "cr 6 l result wrote on standard error: $(cat "$work/err.txt")"
[ "$(cat "$work/tool-arguments.txt" 2>/dev/null)" = "6" ] || fail "the tool did not receive 6"
if [ -f "$work/result.txt" ]; then
  line1="$(sed -n 1p "$work/result.txt")"
  line2="$(sed -n 2p "$work/result.txt")"
  [ "$line1" = $'Clock ratio has been changed.\r' ] || fail "line 1 is '$line1'"
  [[ "$line2" =~ ^Start\ MHz\ =\ [0-9]+,\ end\ MHz\ =\ [0-9]+$'\r'$ ]] || fail "line 2 is '$line2'"
  grep -q $'^OS Name: ' "$work/result.txt" || fail "no OS Name line"
else
  fail "result.txt was not written"
fi
grep -rq '"~Mhz"=dword:' "$work/registry" 2>/dev/null || fail "~Mhz was not written to the registry"

# The tool gets the ratio text that was checked, as one argument: what the
# conversion ignores around the number does not reach it.
ratios=($' 5.5\x01')
[ "$mode" = headless ] && ratios+=($'5.5 \x01' $'\t5.5')
for ratio in "${ratios[@]}"; do
  rm -f "$work/tool-arguments.txt"
  run -- cr "$ratio"
  status=$?
  [ "$status" -eq 0 ] || fail "cr $(printf %q "$ratio") ended with status $status"
  [ "$(cat "$work/tool-arguments.txt" 2>/dev/null)" = "5.5" ] ||
    fail "for cr $(printf %q "$ratio") the tool received $(printf %q "$(cat "$work/tool-arguments.txt" 2>/dev/null)")"
done

# A log file that cannot be written is reported with its name and the
# system's reason, and fails the run; so does the default name.
run -- cr 5.5 l missing-folder/result
status=$?
failed_by_itself "$status" || fail "an unwritable log file ended with status $status"
grep -qF 'The system log file was not written: Cannot create file "missing-folder/result.txt": No such file or directory' \
  "$work/err.txt" || fail "the unwritable log file was not reported with name and reason: $(cat "$work/err.txt")"
only_program_lines "unwritable log file"
if [ "$mode" = headless ]; then
  vanished=1 run PATH="$work/tools:$PATH" -- cr 5.5 l
  status=$?
  failed_by_itself "$status" || fail "an unwritable default log file ended with status $status"
  grep -qE '^The system log file was not written: Cannot create file "LOG_FILE_TARVO CPU Speed_[0-9.,]+\.txt": No such file or directory$' \
    "$work/err.txt" || fail "the default log file was not named with the reason: $(cat "$work/err.txt")"
  # (The stand-in tool's shell complains about the removed folder itself.)
fi

# An invisible platform is no display, also where a display server runs: the
# messages go to standard error and the run ends by itself.
for platform in offscreen minimal; do
  rm -f "$work/tool-arguments.txt"
  run QT_QPA_PLATFORM=$platform -- cr abc
  status=$?
  failed_by_itself "$status" || fail "$platform: cr abc ended with status $status"
  grep -qF "'abc' is not a valid floating point value" "$work/err.txt" ||
    fail "$platform: no conversion error on stderr: $(cat "$work/err.txt")"
  [ ! -f "$work/tool-arguments.txt" ] || fail "$platform: the tool ran for cr abc"
  only_program_lines "$platform: cr abc"

  run QT_QPA_PLATFORM=$platform -- cr 6
  status=$?
  [ "$status" -eq 0 ] || fail "$platform: cr 6 ended with status $status"
  [ ! -s "$work/err.txt" ] || fail "$platform: cr 6 wrote on standard error: $(cat "$work/err.txt")"

  run QT_QPA_PLATFORM=$platform --
  status=$?
  [ "$status" -eq 2 ] || fail "$platform without arguments ended with status $status"
  grep -qF "QT_QPA_PLATFORM=$platform shows no window" "$work/err.txt" ||
    fail "$platform without arguments: $(cat "$work/err.txt")"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "$platform: expected one line, got: $(cat "$work/err.txt")"
done

# The toolkit's options are the program's arguments like any other: the help
# text, no display of the toolkit's choosing. (With a display the help would
# wait for a person in a message box, so the invisible platform stands in.)
for arguments in "-platform xcb cr 5" "-platform vnc cr 5" "-reverse" "-display :0 cr 5"; do
  # shellcheck disable=SC2086
  if [ "$mode" = headless ]; then run -- $arguments; else run QT_QPA_PLATFORM=offscreen -- $arguments; fi
  status=$?
  failed_by_itself "$status" || fail "$arguments ended with status $status"
  grep -qF "Commandline parameters: cr nn.n = Set VIA clockratio to nn.n;" "$work/err.txt" ||
    fail "$arguments did not show the help text: $(cat "$work/err.txt")"
  only_program_lines "$arguments"
done

if [ "$mode" = headless ]; then
  # A display that cannot be reached is no display: the program's own message,
  # no abort.
  run DISPLAY="$stale" -- cr abc
  status=$?
  failed_by_itself "$status" || fail "stale display: cr abc ended with status $status"
  grep -qF "'abc' is not a valid floating point value" "$work/err.txt" || fail "stale display: $(cat "$work/err.txt")"
  only_program_lines "stale display: cr abc"
  run DISPLAY="$stale" --
  status=$?
  [ "$status" -eq 2 ] || fail "stale display without arguments ended with status $status"
  grep -qF "the X display $stale cannot be reached" "$work/err.txt" ||
    fail "stale display without arguments: $(cat "$work/err.txt")"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "stale display: expected one line, got: $(cat "$work/err.txt")"

  # No display and no arguments: one clear line, non-zero status.
  run --
  status=$?
  failed_by_itself "$status" || fail "no display and no arguments ended with status $status"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "expected one line on stderr, got: $(cat "$work/err.txt")"
  grep -qi "display" "$work/err.txt" || fail "the line does not mention the display"

  # A registry value that cannot be written fails an unattended run.
  printf 'not a folder' >"$work/plain-file"
  run TARVO_REGISTRY="$work/plain-file/registry" -- cr 6
  status=$?
  failed_by_itself "$status" || fail "an unwritable registry ended with status $status"
  grep -qxF "SetWinMHz: Failed to set ~MHz!" "$work/err.txt" || fail "no registry message: $(cat "$work/err.txt")"
  only_program_lines "unwritable registry"
else
  # Ten seconds of the window as a person would start it: nothing on standard
  # error.
  (cd "$work" && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR -u XAUTHORITY \
    timeout -s TERM 10 "$program") >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ "$status" -eq 124 ] || fail "the window run ended with status $status before its ten seconds"
  [ ! -s "$work/err.txt" ] || fail "the window run wrote on standard error: $(head -5 "$work/err.txt")"
fi

if [ "$failures" -eq 0 ]; then
  echo "command line ($mode): all checks passed"
  exit 0
fi
exit 1
