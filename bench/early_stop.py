#!/usr/bin/env python3
"""How soon after its start a stop request ends the monitor cleanly.

    bench/early_stop.py [ROUNDS] PROGRAM...

    e.g. bench/early_stop.py 10 build/app/cpuspeed-monitor build/app/CPUSpeed

Each program is started with posix_spawn (which returns once the child has
begun to replace itself with the program), SIGINT and SIGTERM at their
defaults and unblocked, as `--monitor --period 1`; after each delay of the
table SIGTERM or SIGINT goes to it. Prints, per program, signal and delay,
how many runs ended with status 0. A signal that arrives while the kernel
still loads the program, or while the dynamic loader maps and links its
libraries, finds no program code that could hold it: the run dies by it. From
the program's first instruction on (its pre-initialisation step) the monitor
holds stop requests, so the delay after which every run ends with status 0 is
the time the kernel and the loader take. The programs run one after the
other on the same machine, so their tables compare.
"""
import os
import signal
import sys
import time

# Seconds after the spawn: from at once (the dynamic loader, the C++ library's
# start) through option parsing and the first probes to the first wait.
DELAYS = [0.0, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.2]
SIGNALS = [signal.SIGTERM, signal.SIGINT]


def run_once(program, stop, delay):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        pid = os.posix_spawn(
            program, [program, "--monitor", "--period", "1"], environment,
            file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)],
            setsigdef=(signal.SIGINT, signal.SIGTERM), setsigmask=())
    finally:
        os.close(devnull)
    if delay > 0:
        end = time.perf_counter() + delay
        while time.perf_counter() < end:
            pass  # a busy wait: sleeping would round short delays up
    os.kill(pid, stop)
    deadline = time.monotonic() + 20
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return "hung"
        time.sleep(0.002)
    if os.WIFEXITED(status):
        return "status %d" % os.WEXITSTATUS(status)
    return "killed by %s" % signal.Signals(os.WTERMSIG(status)).name


def main():
    rounds = int(sys.argv[1])
    for program in sys.argv[2:]:
        print("%s: runs that ended with status 0, by the delay after the spawn" % program)
        print("  %-8s %s" % ("signal", " ".join("%8s" % ("%gms" % (d * 1000)) for d in DELAYS)))
        for stop in SIGNALS:
            cells = []
            for delay in DELAYS:
                clean = sum(run_once(program, stop, delay) == "status 0" for _ in range(rounds))
                cells.append("%8s" % ("%d/%d" % (clean, rounds)))
            print("  %-8s %s" % (stop.name, " ".join(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
