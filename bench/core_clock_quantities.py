#!/usr/bin/env python3
"""The core clock's two quantities as a user meets them, from outside the program:

1. RUNS runs of `--measure --json` in a row: per CPU, the median of the
   figure's uncertainty, whether every movement is in order (lowest <= p10 <=
   median <= p90 <= highest, at least 6 figures), the run-to-run difference of
   the figures against their movement, and how often `agreement` and
   `contention` kept their most common value.
2. `--monitor --format json` at a period of 0.5 s and of 2 s, SECONDS each: the
   median uncertainty at each and their ratio (the figure's uncertainty must
   not follow the probing rate), and the movement's look-back.
3. `--monitor --period 1`: the share of CPU-samples whose CPU has a new figure
   (a new probed_unix_time with a figure) since the sample before.

    bench/core_clock_quantities.py [PROGRAM] [RUNS] [SECONDS]
    (default build/app/cpuspeed-monitor, 20 runs, 40 s; PROGRAM may be a command
    with arguments, as "wine64 build-windows/app/cpuspeed-monitor.exe")
"""
import collections
import json
import os
import shlex
import statistics
import subprocess
import sys

program = shlex.split(sys.argv[1]) if len(sys.argv) > 1 else [
    os.path.join(os.path.dirname(__file__), "..", "build", "app", "cpuspeed-monitor")]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 40.0
environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def percent(value):
    return f"{value * 100:.3f} %"


def run(arguments):
    out = subprocess.run(program + arguments, capture_output=True, text=True, env=environment)
    return [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]


# 1. One-off measurements in a row.
per_cpu = collections.defaultdict(list)
for _ in range(runs):
    for measurement in run(["--measure", "--json"]):
        for cpu in measurement["cpus"]:
            per_cpu[cpu["cpu"]].append(cpu)

print(f"{runs} runs of --measure --json in a row:")
for number, results in sorted(per_cpu.items()):
    figures = [r for r in results if r["hz"]]
    uncertainties = [r["uncertainty"] for r in figures]
    in_order = sum(1 for r in figures if r["movement"] and r["movement"]["figures"] >= 6 and
                   r["movement"]["lowest_hz"] <= r["movement"]["p10_hz"] <= r["movement"]["median_hz"]
                   <= r["movement"]["p90_hz"] <= r["movement"]["highest_hz"])
    differences = [abs(b["hz"] / a["hz"] - 1) for a, b in zip(figures, figures[1:])]
    widths = [(r["movement"]["p90_hz"] - r["movement"]["p10_hz"]) / r["hz"] for r in figures if r["movement"]]
    agreement = collections.Counter(r["agreement"] for r in results)
    contention = collections.Counter(r["contention"] for r in results)
    print(f"  CPU {number}: figure in {len(figures)} of {len(results)}; uncertainty median "
          f"{percent(statistics.median(uncertainties))} (highest {percent(max(uncertainties))}); movement "
          f"in order with >= 6 figures in {in_order}; run-to-run difference median "
          f"{percent(statistics.median(differences)) if differences else '-'}, 10-90 % width of a run median "
          f"{percent(statistics.median(widths)) if widths else '-'}; agreement {dict(agreement)}, "
          f"contention {dict(contention)}; check_sigmas median "
          f"{statistics.median(r['check_sigmas'] for r in figures if r['check_sigmas'] is not None):.2f}")


def monitor(period, duration):
    count = max(2, int(duration / period))
    return run(["--monitor", "--period", str(period), "--count", str(count), "--format", "json"])


# 2. The figure's uncertainty at two probing rates.
medians = {}
for period in (0.5, 2.0):
    samples = monitor(period, seconds)
    seen = {}
    uncertainties = []
    lookbacks = collections.Counter()
    for sample in samples:
        for cpu in sample["cpus"]:
            if cpu["hz"] and seen.get(cpu["cpu"]) != cpu["probed_unix_time"]:
                seen[cpu["cpu"]] = cpu["probed_unix_time"]
                uncertainties.append(cpu["uncertainty"])
                if cpu["movement"]:
                    lookbacks[cpu["movement"]["lookback_seconds"]] += 1
    medians[period] = statistics.median(uncertainties)
    print(f"--monitor --period {period}: {len(uncertainties)} new figures, uncertainty median "
          f"{percent(medians[period])}; movement look-backs {dict(lookbacks)}")
print(f"  median uncertainty at 2 s / at 0.5 s: {medians[2.0] / medians[0.5]:.2f}")

# 3. Fresh figures at one sample a second.
samples = monitor(1.0, seconds)
last = {cpu["cpu"]: cpu["probed_unix_time"] for cpu in samples[0]["cpus"]} if samples else {}
cpu_samples = 0
fresh = 0
for sample in samples[1:]:
    for cpu in sample["cpus"]:
        cpu_samples += 1
        if cpu["hz"] and cpu["probed_unix_time"] != last.get(cpu["cpu"]):
            fresh += 1
        last[cpu["cpu"]] = cpu["probed_unix_time"]
print(f"--monitor --period 1: {fresh} of {cpu_samples} CPU-samples with a new figure "
      f"({fresh / cpu_samples * 100 if cpu_samples else 0:.1f} %)")
