#!/usr/bin/env python3
"""The core clock as a user meets it, from outside the program:

1. RUNS runs of `--measure --json` in a row: per CPU, the difference of each
   run's figure from the run before, against the uncertainty the runs stated
   (the median of each, and how many consecutive pairs agree within their
   combined uncertainty, sqrt(u1^2 + u2^2)); and the processor time of a run.
2. `--monitor --period 1 --count SAMPLES --format json`: the share of probes
   that gave a figure (a probe is a new probed_unix_time of a CPU), and the
   median uncertainty and stall share of the figures.

    bench/core_clock_runs.py [PROGRAM] [RUNS] [SAMPLES]
    (default build/app/cpuspeed-monitor, 30 runs, 120 samples)
"""
import json
import math
import os
import resource
import statistics
import subprocess
import sys

program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "app",
                                                              "cpuspeed-monitor")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
samples = int(sys.argv[3]) if len(sys.argv) > 3 else 120
environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def percent(value):
    return f"{value * 100:.2f} %"


# 1. One-off measurements in a row.
figures = {}
cpu_seconds = []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([program, "--measure", "--json"], capture_output=True, text=True, env=environment)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu_seconds.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    for cpu in json.loads(out.stdout)["cpus"]:
        figures.setdefault(cpu["cpu"], []).append((cpu["hz"], cpu["uncertainty"]))

print(f"{runs} runs of --measure --json in a row, processor time per run: median "
      f"{statistics.median(cpu_seconds) * 1000:.0f} ms, highest {max(cpu_seconds) * 1000:.0f} ms")
for cpu, series in sorted(figures.items()):
    with_figure = [(hz, u) for hz, u in series if hz]
    differences = []
    covered = 0
    for (a, ua), (b, ub) in zip(with_figure, with_figure[1:]):
        difference = abs(b - a) / ((a + b) / 2)
        differences.append(difference)
        covered += difference <= math.hypot(ua, ub)
    uncertainties = [u for _, u in with_figure]
    print(f"  CPU {cpu}: figure in {len(with_figure)} of {len(series)} runs, median "
          f"{statistics.median(hz for hz, _ in with_figure) / 1e6:.1f} MHz; run-to-run difference median "
          f"{percent(statistics.median(differences))}, 90th percentile "
          f"{percent(sorted(differences)[int(0.9 * (len(differences) - 1))])}, highest {percent(max(differences))}; "
          f"stated uncertainty median {percent(statistics.median(uncertainties))}; "
          f"{covered} of {len(differences)} consecutive pairs within their combined uncertainty")

# 2. The monitor.
out = subprocess.run([program, "--monitor", "--period", "1", "--count", str(samples), "--format", "json"],
                     capture_output=True, text=True, env=environment)
last_probe = {}
probes = {}
figures_given = {}
uncertainties = []
stalls = []
for line in out.stdout.splitlines():
    for cpu in json.loads(line)["cpus"]:
        number, probed = cpu["cpu"], cpu["probed_unix_time"]
        if probed is None or last_probe.get(number) == probed:
            continue
        last_probe[number] = probed
        probes[number] = probes.get(number, 0) + 1
        if cpu["hz"]:
            figures_given[number] = figures_given.get(number, 0) + 1
            uncertainties.append(cpu["uncertainty"])
            stalls.append(cpu["stall_share"])
total = sum(probes.values())
given = sum(figures_given.values())
print(f"--monitor --period 1 --count {samples}: {given} of {total} probes gave a figure "
      f"({given / total * 100:.1f} %); per CPU: "
      + ", ".join(f"CPU {c} {figures_given.get(c, 0)}/{n}" for c, n in sorted(probes.items()))
      + f"; median uncertainty {percent(statistics.median(uncertainties))}, median stall share "
      f"{percent(statistics.median(stalls))}")
