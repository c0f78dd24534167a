#!/usr/bin/env python3
"""The Kubernetes examples of packaging/kubernetes/, checked offline (no
cluster, no API server, no schema download):

  kubernetes_test.py KUBERNETES_DIR IMAGE_SCRIPT

- every file parses as YAML, each document with apiVersion, kind and a name;
- the DaemonSet: its selector picks its own pods, its container's port is the
  one the image listens at (the entry point in IMAGE_SCRIPT), named as the
  probes and the PodMonitor name it, the probes ask for paths the endpoint
  serves (/ and /metrics), and it runs without privilege (non-root, read-only
  root, no capabilities, no escalation) within stated resources;
- the PodMonitor selects those pods in that namespace at that port and path;
- the plain scrape job keeps the pods of that label and port name, and passes
  `promtool check config` once its Kubernetes discovery (which Debian's
  promtool is built without) is swapped for a static target.
"""
import os
import re
import subprocess
import sys
import tempfile

import yaml

folder, image_script = sys.argv[1], sys.argv[2]
failures = []
passed = 0


def check(condition, message):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(message)


def load(name):
    with open(os.path.join(folder, name)) as f:
        return list(yaml.safe_load_all(f))


daemonset, = load("daemonset.yaml")
podmonitor, = load("podmonitor.yaml")
scrape, = load("prometheus-scrape.yml")

for document, api, kind in ((daemonset, "apps/v1", "DaemonSet"), (podmonitor, "monitoring.coreos.com/v1", "PodMonitor")):
    check(document.get("apiVersion") == api and document.get("kind") == kind,
          "%s: apiVersion/kind %s/%s" % (kind, document.get("apiVersion"), document.get("kind")))
    check(re.fullmatch(r"[a-z0-9]([-a-z0-9]*[a-z0-9])?", document["metadata"]["name"]) is not None,
          "%s: the name is not a DNS label" % kind)

# The port the image listens at, from its entry point.
with open(image_script) as f:
    port_match = re.search(r"^port=(\d+)$", f.read(), re.M)
image_port = int(port_match.group(1)) if port_match else None
check(image_port is not None, "no port= in the image script")

spec = daemonset["spec"]
pod = spec["template"]
pod_labels = pod["metadata"]["labels"]
selector = spec["selector"]["matchLabels"]
check(selector.items() <= pod_labels.items(), "the DaemonSet's selector %s does not pick its pods %s" % (selector, pod_labels))
containers = pod["spec"]["containers"]
check(len(containers) == 1, "not one container")
container = containers[0]
ports = {p["name"]: p for p in container.get("ports", [])}
check("metrics" in ports and ports["metrics"]["containerPort"] == image_port,
      "the container's port %s is not the image's %s" % (ports, image_port))
check("--listen" not in container.get("args", []) and "command" not in container,
      "the container replaces the image's entry point or its --listen")
for probe_name in ("readinessProbe", "livenessProbe"):
    probe = container.get(probe_name, {}).get("httpGet", {})
    check(probe.get("port") in ports and probe.get("path") in ("/", "/metrics"),
          "%s asks for %s at port %s" % (probe_name, probe.get("path"), probe.get("port")))
security = container.get("securityContext", {})
pod_security = pod["spec"].get("securityContext", {})
check(pod_security.get("runAsNonRoot") is True and pod_security.get("runAsUser") == 65534, "the pod may run as root")
check(security.get("allowPrivilegeEscalation") is False and security.get("readOnlyRootFilesystem") is True
      and security.get("capabilities", {}).get("drop") == ["ALL"] and not security.get("privileged"),
      "the container is not locked down: %s" % security)
check(not pod["spec"].get("hostNetwork") and not pod["spec"].get("hostPID"), "the pod shares the host's network or processes")
resources = container.get("resources", {})
check(all(k in resources.get(kind, {}) for kind in ("requests", "limits") for k in ("cpu", "memory")),
      "resources not stated: %s" % resources)

pm = podmonitor["spec"]
check(pm["selector"]["matchLabels"].items() <= pod_labels.items(), "the PodMonitor does not select the monitor's pods")
check(daemonset["metadata"]["namespace"] in pm["namespaceSelector"]["matchNames"], "the PodMonitor looks in another namespace")
endpoint, = pm["podMetricsEndpoints"]
check(endpoint["port"] in ports and endpoint.get("path", "/metrics") == "/metrics",
      "the PodMonitor scrapes %s at %s" % (endpoint.get("path"), endpoint["port"]))

job, = scrape["scrape_configs"]
keeps = {tuple(r["source_labels"]): r["regex"] for r in job["relabel_configs"] if r.get("action") == "keep"}
check(keeps.get(("__meta_kubernetes_pod_label_app_kubernetes_io_name",)) == pod_labels["app.kubernetes.io/name"],
      "the scrape job keeps other pods: %s" % keeps)
check(keeps.get(("__meta_kubernetes_pod_container_port_name",)) in ports, "the scrape job keeps another port: %s" % keeps)
check(job["kubernetes_sd_configs"][0]["namespaces"]["names"] == [daemonset["metadata"]["namespace"]],
      "the scrape job looks in another namespace")
with tempfile.TemporaryDirectory() as work:
    static = dict(job)
    del static["kubernetes_sd_configs"]
    static["static_configs"] = [{"targets": ["127.0.0.1:%d" % image_port]}]
    path = os.path.join(work, "prometheus.yml")
    with open(path, "w") as f:
        yaml.safe_dump({"scrape_configs": [static]}, f)
    result = subprocess.run(["promtool", "check", "config", path], capture_output=True, text=True)
    check(result.returncode == 0, "promtool check config: " + result.stdout + result.stderr)

for failure in failures:
    print("FAIL: " + failure)
print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
