#!/usr/bin/env bash
# The container image of packaging/container/make-image.sh, without a
# container engine:
#   container_image_test.sh PROGRAM MAKE_IMAGE_SCRIPT
# The image is a valid OCI layout (every digest and size is its blob's, the
# config's diff_id is its uncompressed layer's) and made the same twice; its
# layer holds the program, the libraries it loads and nothing else beyond
# /etc/passwd, /etc/group and /tmp, all owned by root. Then the layer's root
# file system, unpacked and mounted read-only, runs the image's own entry
# point and arguments as the image's user in a network namespace of its own
# (chroot; needs root): its /metrics on the entry point's port passes
# promtool's check, and SIGTERM ends it with status 0.
set -u
program="$1"
make_image="$2"
if [ "$(id -u)" -ne 0 ]; then
  echo "FAIL: needs root (chroot, a network namespace, a mount)"
  exit 1
fi
for tool in python3 promtool curl unshare ip; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$1"; then passed=$((passed + 1)); else fail "$2"; fi; }

"$make_image" "$program" "$work/image" >"$work/make.txt" 2>&1 || { echo "FAIL: $(cat "$work/make.txt")"; exit 1; }
"$make_image" "$program" "$work/again" >/dev/null 2>&1 || { echo "FAIL: the second image was not made"; exit 1; }
check 'diff -r "$work/image" "$work/again" >/dev/null && cmp -s "$work/image.tar" "$work/again.tar"' \
  "the image is not the same when made twice"

# The layout, every blob checked against its descriptor; the layer and the config named for the rest.
python3 - "$work/image" >"$work/layout.txt" 2>&1 <<'PYTHON'
import gzip, hashlib, json, os, sys
out = sys.argv[1]
def blob(descriptor, media_type):
    algorithm, digest = descriptor["digest"].split(":")
    assert algorithm == "sha256", descriptor
    assert descriptor["mediaType"] == media_type, (descriptor["mediaType"], media_type)
    data = open(os.path.join(out, "blobs", "sha256", digest), "rb").read()
    assert hashlib.sha256(data).hexdigest() == digest, "digest of " + digest
    assert len(data) == descriptor["size"], "size of " + digest
    return data
assert json.load(open(os.path.join(out, "oci-layout"))) == {"imageLayoutVersion": "1.0.0"}
index = json.load(open(os.path.join(out, "index.json")))
assert index["schemaVersion"] == 2
manifest_descriptor, = index["manifests"]
manifest = json.loads(blob(manifest_descriptor, "application/vnd.oci.image.manifest.v1+json"))
config = json.loads(blob(manifest["config"], "application/vnd.oci.image.config.v1+json"))
layer_descriptor, = manifest["layers"]
layer = gzip.decompress(blob(layer_descriptor, "application/vnd.oci.image.layer.v1.tar+gzip"))
assert config["rootfs"]["diff_ids"] == ["sha256:" + hashlib.sha256(layer).hexdigest()], "diff_id"
assert config["os"] == "linux" and config["architecture"] == "amd64"
blobs = set(os.listdir(os.path.join(out, "blobs", "sha256")))
assert len(blobs) == 3, blobs
print("layer", os.path.join(out, "blobs", "sha256", layer_descriptor["digest"].split(":")[1]))
print("user", config["config"]["User"])
print("command", json.dumps(config["config"]["Entrypoint"] + config["config"]["Cmd"]))
PYTHON
layout_status=$?
check '[ "$layout_status" = 0 ]' "the OCI layout: $(cat "$work/layout.txt")"
layer="$(awk '$1 == "layer" {print $2}' "$work/layout.txt")"
user="$(awk '$1 == "user" {print $2}' "$work/layout.txt")"
mapfile -t command < <(python3 -c 'import json, sys; print("\n".join(json.loads(sys.argv[1])))' \
  "$(sed -n 's/^command //p' "$work/layout.txt")")
[ -n "$layer" ] && [ "${#command[@]}" -gt 0 ] || { echo "FAIL: no layer or no entry point: $(cat "$work/layout.txt")"; exit 1; }
listen="$(for ((i = 0; i < ${#command[@]}; i++)); do [ "${command[i]}" = --listen ] && echo "${command[i + 1]}"; done)"
check '[ "${command[0]}" = /usr/bin/cpuspeed-monitor ] && [ "${command[1]}" = --monitor ] && [[ "$listen" =~ ^:[0-9]+$ ]]' \
  "the entry point is not the monitor listening on every interface: ${command[*]}"
check '[ "$user" = 65534:65534 ]' "the image's user is $user, not nobody"

# What the layer holds: the program, what it loads, the user's files; all root's.
mkdir "$work/rootfs"
tar -xzf "$layer" -C "$work/rootfs"
tar -tvzf "$layer" | awk '$2 != "0/0" {print}' >"$work/owners.txt"
check '[ ! -s "$work/owners.txt" ]' "files not owned by root: $(head -3 "$work/owners.txt")"
(cd "$work/rootfs" && find . -type f | sed 's|^\./||' | sort) >"$work/files.txt"
expected="$( (echo etc/group; echo etc/passwd; echo usr/bin/cpuspeed-monitor
  ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}' |
    sed -e 's|^/lib|/usr/lib|' -e 's|^/||') | sort -u)"
check '[ "$(cat "$work/files.txt")" = "$expected" ]' \
  "the layer's files differ from the program and its libraries: $(diff <(echo "$expected") "$work/files.txt")"

# The entry point, run from the unpacked root file system.
port="${listen#:}"
unshare --net --mount sh -c '
  ip link set lo up
  mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"
  rootfs="$1"; user="$2"; port="$3"; out="$4"; shift 4
  chroot --userspec="$user" "$rootfs" "$@" --period 1 >"$out/lines.txt" 2>"$out/err.txt" &
  pid=$!
  for _ in $(seq 300); do
    curl -sf --max-time 5 "http://127.0.0.1:$port/metrics" >"$out/metrics.txt" 2>/dev/null &&
      grep -q "^tarvo_cpu_core_clock_figure_hertz" "$out/metrics.txt" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  curl -sf --max-time 5 "http://[::1]:$port/" >"$out/page6.txt" 2>/dev/null
  kill -TERM $pid
  wait $pid
  echo $? >"$out/status.txt"
' sh "$work/rootfs" "$user" "$port" "$work" "${command[@]}"
check 'grep -q "^tarvo_cpu_tsc_hertz [0-9]" "$work/metrics.txt" && grep -q "^tarvo_cpu_core_clock_figure_hertz{cpu=" "$work/metrics.txt"' \
  "no figures from the entry point: $(head -c 300 "$work/metrics.txt") $(cat "$work/err.txt")"
if promtool check metrics <"$work/metrics.txt" >"$work/promtool.txt" 2>&1; then
  passed=$((passed + 1))
else
  fail "promtool check metrics: $(cat "$work/promtool.txt")"
fi
check 'grep -q "/metrics" "$work/page6.txt"' "no page over IPv6 on every interface"
check '[ "$(cat "$work/status.txt")" = 0 ]' "SIGTERM ended the entry point with status $(cat "$work/status.txt"): $(cat "$work/err.txt")"
check '[ -s "$work/lines.txt" ]' "the entry point wrote no lines"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
