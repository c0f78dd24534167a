#!/usr/bin/env python3
"""Loads an HTTP server on loopback the way a fleet and an abuser would, and
prints what it costs the server and how its scrapes fare:

  http_load.py PORT PID [NAME]

PID is the server's process (its RSS and processor time come from /proc).
Every figure is printed beside what it is measured against. Loopback only;
every phase is bounded in connections and time.
"""
import socket
import statistics
import sys
import threading
import time

PORT, PID = int(sys.argv[1]), int(sys.argv[2])
NAME = sys.argv[3] if len(sys.argv) > 3 else "server"
TICKS = 100  # clock ticks per second of /proc/PID/stat (os.sysconf("SC_CLK_TCK") on Linux)


def rss_kb():
    with open("/proc/%d/status" % PID) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def cpu_seconds():
    with open("/proc/%d/stat" % PID) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def alive():
    try:
        with open("/proc/%d/stat" % PID) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def scrape(path="/metrics", timeout=30.0):
    """One GET on a connection of its own; (status, seconds) or (None, seconds)."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
            s.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            reply = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        status = int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/") else None
    except (OSError, ValueError, IndexError):
        status = None
    return status, time.monotonic() - start


def report(label, value, unit, against=""):
    print("%-12s %-50s %12s %s%s" % (NAME, label, value, unit, ("   (" + against + ")") if against else ""))
    sys.stdout.flush()


def phase_idle_scrapes():
    times = [scrape()[1] for _ in range(100)]
    report("scrape, nothing else going on (median)", "%.2f" % (statistics.median(times) * 1000), "ms")
    rss_100 = rss_kb()
    cpu_before = cpu_seconds()
    failed = 0
    for _ in range(10_000 - 100):
        if scrape()[0] != 200:
            failed += 1
    cpu = cpu_seconds() - cpu_before
    rss_10000 = rss_kb()
    report("RSS after 100 scrapes", rss_100, "kB")
    report("RSS after 10,000 scrapes", rss_10000, "kB", "growth %+d kB" % (rss_10000 - rss_100))
    report("server processor time per scrape", "%.1f" % (cpu / 9_900 * 1e6), "us",
           "%.2f s over 9,900 scrapes, %d failed" % (cpu, failed))


def probe_latency(count, gap):
    """`count` scrapes `gap` s apart: (worst seconds, failed)."""
    worst, failed = 0.0, 0
    for _ in range(count):
        status, seconds = scrape(timeout=30.0)
        worst = max(worst, seconds)
        if status != 200:
            failed += 1
        time.sleep(gap)
    return worst, failed


def phase_crowd():
    """200 clients scraping back to back and 50 connections held idle."""
    idle = [socket.create_connection(("127.0.0.1", PORT)) for _ in range(50)]
    stop = threading.Event()
    done = [0]
    lock = threading.Lock()

    def scraper():
        while not stop.is_set():
            if scrape(timeout=30.0)[0] == 200:
                with lock:
                    done[0] += 1

    threads = [threading.Thread(target=scraper) for _ in range(200)]
    for thread in threads:
        thread.start()
    time.sleep(1.0)
    worst, failed = probe_latency(10, 0.3)
    stop.set()
    for thread in threads:
        thread.join()
    for s in idle:
        s.close()
    report("worst scrape beside 200 scrapers + 50 idle", "%.3f" % worst, "s",
           "10 probes, %d failed; the crowd's scrapes: %d" % (failed, done[0]))


def phase_slowloris():
    """300 connections that send a request one header byte a second."""
    slow = []
    for _ in range(300):
        try:
            s = socket.create_connection(("127.0.0.1", PORT), timeout=5)
            s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n")
            slow.append(s)
        except OSError:
            break
    opened = len(slow)
    stop = threading.Event()

    def trickle():
        while not stop.is_set():
            for s in list(slow):
                try:
                    s.sendall(b"X")
                except OSError:
                    slow.remove(s)
            stop.wait(1.0)

    trickler = threading.Thread(target=trickle)
    trickler.start()
    worst, failed = probe_latency(10, 0.5)
    time.sleep(8.0)
    still = len(slow)
    stop.set()
    trickler.join()
    for s in slow:
        s.close()
    report("worst scrape beside 300 slow senders (slowloris)", "%.3f" % worst, "s",
           "%d opened, %d failed probes, %d still open after 13 s" % (opened, failed, still))


def phase_cap():
    """600 connections at once (more than the cap of 512): what happens to a scrape."""
    held = []
    refused = 0
    for _ in range(600):
        try:
            held.append(socket.create_connection(("127.0.0.1", PORT), timeout=2))
        except OSError:
            refused += 1
    time.sleep(0.5)
    status, seconds = scrape(timeout=30.0)
    for s in held:
        s.close()
    time.sleep(0.5)
    after, _ = scrape()
    report("scrape beside 600 held connections", "%s in %.3f" % (status, seconds), "s",
           "%d refused at connect; next scrape %s" % (refused, after))


ROUNDS = 20


def phase_malformed():
    cases = [
        b"\x00\x01\x02 hello\r\n\r\n",
        b"GET /metrics\r\n\r\n",
        b"GET /metrics HTTP/1.1\r\n\r\n",
        b"GET /metrics HTTP/1.1\r\nHost: x\r\nno colon\r\n\r\n",
        b"GET /metrics HTTP/1.1\r\nHost: x\r\nX: " + b"a" * 65536 + b"\r\n\r\n",
        b"GET /" + b"m" * 65536 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
        b"GET /metrics HTTP/1.1\r\nHost: x\r\n" + b"X: y\r\n" * 10000 + b"\r\n",
        b"POST /metrics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        b"GET /metrics HTTP/7.0\r\nHost: x\r\n\r\n",
    ]
    rss_before = rss_kb()
    answers = {}

    def send(key, request):
        start = time.monotonic()
        try:
            with socket.create_connection(("127.0.0.1", PORT), timeout=30) as s:
                try:
                    s.sendall(request)
                except OSError:
                    pass
                reply = s.recv(100)
        except OSError:
            reply = b""
        parts = reply.split(b"\r\n", 1)[0].split()
        answers[key] = (parts[1].decode() if len(parts) > 1 else "closed", time.monotonic() - start)

    # All rounds at once: a server that answers a case only at its timeout costs that once.
    threads = [threading.Thread(target=send, args=((round_, i), request))
               for round_ in range(ROUNDS) for i, request in enumerate(cases)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    codes = ["%s/%.1fs" % (answers[(0, i)][0], max(answers[(r, i)][1] for r in range(ROUNDS)))
             for i in range(len(cases))]
    report("malformed: answer/slowest of %d" % ROUNDS, " ".join(codes), "",
           "alive %s; RSS %+d kB over %d of them" % (alive(), rss_kb() - rss_before, ROUNDS * len(cases)))


for phase in (phase_idle_scrapes, phase_malformed, phase_crowd, phase_slowloris, phase_cap):
    if not alive():
        report("the server has ended", "-", "")
        break
    phase()
