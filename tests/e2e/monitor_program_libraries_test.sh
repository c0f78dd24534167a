#!/usr/bin/env bash
# The headless program loads no GUI toolkit: every shared library it needs
# (ldd, which follows the libraries' own needs) is part of the C or C++
# runtime, or of a sanitizer's when the build has one, or is the HTTP
# endpoint's libmicrohttpd or one that libmicrohttpd itself needs. It runs with only those
# on the library path and without a display.
#   monitor_program_libraries_test.sh PROGRAM
set -u
program="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

libraries="$(ldd "$program" | awk '{print $1}' | sed 's|.*/||' | sort)"
echo "ldd $(basename "$program"): $(tr '\n' ' ' <<<"$libraries")"
runtime='^(linux-vdso\.so\.1|ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+)$'
# What libmicrohttpd brings, by its own ldd: nothing else may come.
endpoint_library="$(ldd "$program" | awk '$1 ~ /^libmicrohttpd\.so/ {print $3}')"
[ -n "$endpoint_library" ] || fail "libmicrohttpd is not among: $(tr '\n' ' ' <<<"$libraries")"
endpoint_needs="$(ldd "$endpoint_library" | awk '{print $1}' | sed 's|.*/||' | sort)"
others="$(grep -vE "$runtime" <<<"$libraries" | grep -vxF -e "$(basename "$endpoint_library")" $(printf -- ' -e %s' $endpoint_needs))"
[ -z "$others" ] || fail "libraries beyond the C and C++ runtimes: $(tr '\n' ' ' <<<"$others")"
grep -qx 'libc.so.6' <<<"$libraries" || fail "no C library among: $libraries"

env -i PATH=/usr/bin:/bin "$program" --version >/dev/null 2>&1 || fail "it does not run with an empty environment"

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; fi
[ "$failures" -eq 0 ]
