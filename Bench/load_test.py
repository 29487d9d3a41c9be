#!/usr/bin/env python3
"""Bounded load test of the reference update server on loopback.

    load_test.py BASE_URL SERVED_DIR SERVER_PID LEVEL...

At each concurrency LEVEL, LEVEL clients run side by side for a fixed number of
requests each: half send batch POSTs to download.php exactly as the launcher does
(bzip2-compressed "*"-separated name list, percent-encoded form field), half GET
large .bz2 files. Every reply is compared byte for byte with the served files.
Prints, per level: requests, bytes, throughput, latency percentiles, failures and
the largest resident memory of any server worker process (VmHWM).
"""
import bz2
import os
import random
import statistics
import sys
import threading
import time
import urllib.parse
import urllib.request

REQUESTS_PER_CLIENT = 6
TIMEOUT = 120
BATCH_LIMIT = 18 * 1024 * 1024  # the launcher closes a batch past this
LARGE_LIMIT = 9 * 1024 * 1024


def served_files(served):
    files = {}
    for folder, _, names in os.walk(served):
        for name in names:
            if name.endswith(".bz2"):
                path = os.path.join(folder, name)
                files[os.path.relpath(path, served)] = os.path.getsize(path)
    return files


def batches(files):
    small = sorted(p for p, s in files.items() if s <= LARGE_LIMIT)
    out, current, total = [], [], 0
    for path in small:
        current.append(path)
        total += files[path]
        if total > BATCH_LIMIT:
            out.append(current)
            current, total = [], 0
    if current:
        out.append(current)
    return out


def worker_peak_kib(server_pid):
    """Largest VmHWM of the server process and its children, in KiB."""
    peak = 0
    for pid in [server_pid] + children(server_pid):
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
    return peak


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def read_served(served, relative):
    with open(os.path.join(served, relative), "rb") as f:
        return f.read()


def batch_request(base, served, names):
    listed = "*".join(n.replace("/", "\\") for n in names)
    body = "files=" + urllib.parse.quote(bz2.compress(listed.encode(), 9), safe="-._~")
    request = urllib.request.Request(base + "download.php", data=body.encode(),
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
    expected = b"".join(read_served(served, n) for n in names)
    return request, expected


def get_request(base, served, name):
    return urllib.request.Request(base + urllib.parse.quote(name)), read_served(served, name)


def run_level(level, base, served, files, server_pid):
    plans = batches(files)
    large = sorted(p for p, s in files.items() if s > LARGE_LIMIT)
    latencies, failures, sent = [], [], [0]
    lock = threading.Lock()

    def client(index):
        rng = random.Random(index)
        for _ in range(REQUESTS_PER_CLIENT):
            if index % 2 == 0 or not large:
                request, expected = batch_request(base, served, rng.choice(plans))
            else:
                request, expected = get_request(base, served, rng.choice(large))
            start = time.monotonic()
            try:
                with urllib.request.urlopen(request, timeout=TIMEOUT) as reply:
                    data = reply.read()
                ok = data == expected
                why = "" if ok else f"reply of {len(data)} bytes differs from the {len(expected)} served"
            except Exception as error:  # noqa: BLE001 - every failure is counted
                ok, data, why = False, b"", str(error)
            elapsed = time.monotonic() - start
            with lock:
                latencies.append(elapsed)
                sent[0] += len(data)
                if not ok:
                    failures.append(why)

    threads = [threading.Thread(target=client, args=(i,)) for i in range(level)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.monotonic() - start
    latencies.sort()
    p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))]
    print(f"| {level} | {len(latencies)} | {sent[0] / 1e6:.0f} MB | {sent[0] / 1e6 / wall:.0f} MB/s | "
          f"{statistics.median(latencies) * 1000:.0f} ms | {p(0.95) * 1000:.0f} ms | {latencies[-1] * 1000:.0f} ms | "
          f"{len(failures)} | {worker_peak_kib(server_pid) / 1024:.0f} MB |", flush=True)
    for why in failures[:5]:
        print(f"    failure: {why}", file=sys.stderr)
    return not failures


def main():
    base, served, server_pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
    levels = [int(level) for level in sys.argv[4:]]
    files = served_files(served)
    print("| clients | requests | bytes | throughput | median | 95 % | slowest | failed | worker peak RSS |")
    print("|---|---|---|---|---|---|---|---|---|")
    ok = all([run_level(level, base, served, files, server_pid) for level in levels])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
