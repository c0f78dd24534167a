#!/usr/bin/env bash
# A container image of the headless monitor, made here without any registry
# or container engine: a root file system of the program, the shared
# libraries it loads (as ldd finds them on this machine) and a passwd file,
# packed as one layer in the OCI image layout.
#   make-image.sh PROGRAM OUTPUT_DIR [TAG]
# OUTPUT_DIR gets the OCI layout (oci-layout, index.json, blobs/sha256/...) and
# beside it OUTPUT_DIR.tar, the same as one file, which `podman load -i`,
# `skopeo copy oci-archive:...` or `docker load` (Docker 25 on) take. The
# image's entry point is
#   cpuspeed-monitor --monitor --listen :9101    (every interface, port 9101)
# with `--period 15` as its default arguments (a container's command replaces
# them), run as user 65534 ("nobody"); no shell, no package manager.
# The layer is reproducible: names sorted, owners root, times the epoch.
set -euo pipefail
program="$1"
out="$2"
tag="${3:-latest}"
port=9101
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/rootfs"

mkdir -p "$root/usr/bin" "$root/etc" "$root/tmp"
chmod 1777 "$root/tmp"
install -m 0755 "$program" "$root/usr/bin/cpuspeed-monitor"
strip "$root/usr/bin/cpuspeed-monitor" 2>/dev/null || true
# Every library the program loads, at the path where it was found, and the
# loader at the path the program names.
ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}' | sort -u |
  while read -r library; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
# Debian's /lib64 and /lib are links into /usr.
for link in lib lib64; do
  if [ -d "$root/$link" ] && [ ! -L "$root/$link" ]; then
    mkdir -p "$root/usr/$link"
    cp -a "$root/$link/." "$root/usr/$link/"
    rm -rf "${root:?}/$link"
  fi
  [ -e "$root/usr/$link" ] && ln -s "usr/$link" "$root/$link"
done
printf 'root:x:0:0:root:/:/usr/sbin/nologin\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n' \
  >"$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"

mkdir -p "$out/blobs/sha256"
tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner --format=posix \
  --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime -C "$root" -cf "$work/layer.tar" .
diff_id="$(sha256sum "$work/layer.tar" | cut -d' ' -f1)"
gzip -9n <"$work/layer.tar" >"$work/layer.tar.gz"
layer="$(sha256sum "$work/layer.tar.gz" | cut -d' ' -f1)"
mv "$work/layer.tar.gz" "$out/blobs/sha256/$layer"

version="$("$program" --version | awk '{print $NF}')"
python3 - "$out" "$layer" "$diff_id" "$version" "$port" "$tag" <<'PYTHON'
import hashlib, json, os, sys
out, layer, diff_id, version, port, tag = sys.argv[1:]
def blob(document):
    data = json.dumps(document, indent=2, sort_keys=True).encode() + b"\n"
    digest = hashlib.sha256(data).hexdigest()
    with open(os.path.join(out, "blobs", "sha256", digest), "wb") as f:
        f.write(data)
    return {"digest": "sha256:" + digest, "size": len(data)}
labels = {
    "org.opencontainers.image.title": "tarvo-cpu-speed-monitor",
    "org.opencontainers.image.description": "TARVO CPU Speed monitor: each CPU's core clock for Prometheus, at :%s/metrics" % port,
    "org.opencontainers.image.version": version,
    "org.opencontainers.image.licenses": "GPL-3.0-or-later",
}
config = blob({
    "architecture": "amd64",
    "os": "linux",
    "created": "1970-01-01T00:00:00Z",
    "config": {
        "User": "65534:65534",
        "Entrypoint": ["/usr/bin/cpuspeed-monitor", "--monitor", "--listen", ":" + port],
        "Cmd": ["--period", "15"],
        "ExposedPorts": {port + "/tcp": {}},
        "StopSignal": "SIGTERM",
        "Labels": labels,
    },
    "rootfs": {"type": "layers", "diff_ids": ["sha256:" + diff_id]},
    "history": [{"created": "1970-01-01T00:00:00Z", "created_by": "packaging/container/make-image.sh"}],
})
config["mediaType"] = "application/vnd.oci.image.config.v1+json"
layer_size = os.path.getsize(os.path.join(out, "blobs", "sha256", layer))
manifest = blob({
    "schemaVersion": 2,
    "mediaType": "application/vnd.oci.image.manifest.v1+json",
    "config": config,
    "layers": [{"mediaType": "application/vnd.oci.image.layer.v1.tar+gzip",
                "digest": "sha256:" + layer, "size": layer_size}],
    "annotations": labels,
})
manifest["mediaType"] = "application/vnd.oci.image.manifest.v1+json"
manifest["annotations"] = {"org.opencontainers.image.ref.name": tag}
with open(os.path.join(out, "index.json"), "w") as f:
    json.dump({"schemaVersion": 2, "mediaType": "application/vnd.oci.image.index.v1+json",
               "manifests": [manifest]}, f, indent=2, sort_keys=True)
    f.write("\n")
with open(os.path.join(out, "oci-layout"), "w") as f:
    f.write('{"imageLayoutVersion": "1.0.0"}\n')
PYTHON
tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -C "$out" -cf "$out.tar" .
echo "$out: layer $(($(stat -c %s "$out/blobs/sha256/$layer") / 1024)) kB compressed, $(($(stat -c %s "$work/layer.tar") / 1024)) kB unpacked"
