#!/usr/bin/env python3
"""Bounded load test of the reference update server on loopback.

    load_test.py BASE_URL SERVED_DIR --pids PID[,PID...] [--levels LEVEL...]
                 [--slow-players N] [--crowd] [--label TEXT]

Levels: at each concurrency LEVEL, LEVEL clients run side by side for a fixed
number of requests each: even-numbered clients send batch POSTs to download.php
exactly as the launcher does (bzip2-compressed "*"-separated name list,
percent-encoded form field), odd ones GET large .bz2 files. Every reply is
compared byte for byte with the served files. Prints one table row per level:
requests, bytes, throughput, latency percentiles, failures, and the peak resident
memory of the server's processes during that level.

Slow players: N clients each POST the largest batch and read its reply slowly
(a small receive buffer, a few blocks a second), holding a PHP worker each. Once
every one of them has its first byte (or after SLOW_SETTLE seconds: "slow players
served" says how many had it), one more client asks for a small batch; its
time to first byte and its whole time are printed, its reply checked byte for
byte. The slow players give up after SLOW_HOLD seconds whatever happens, so the
case is bounded; "slow players left at" says when, counted from the small batch's
request: a first byte just after that waited for them to leave.

A crowd (--crowd): CROWD_SLOW slow players from CROWD_SLOW_ADDRESSES addresses
(127.0.0.x, a few each, as many as nginx's per-address limit lets through) read
the largest batch slowly, and CROWD_STALLED connections from
CROWD_STALLED_ADDRESSES more addresses (127.0.1.x) each ask for a batch of about
CROWD_STALLED_BYTES and never read a byte of it. Once every one of them has
sent its request, every slow player has its first byte (or half of CROWD_HOLD
has passed) and CROWD_SETTLE seconds more have passed, one more client asks for
a small batch: its time to first byte and in all, checked byte for byte. Many
addresses make per-address limits no help: only a server that frees its PHP
workers at disk speed answers the small batch at once. The crowd leaves after
CROWD_HOLD seconds whatever happens.

Each client connects from an address of its own in 127.0.0.0/8, as players come
from addresses of their own: per-address limits of the server (nginx's
limit_conn, limit_req) then apply per client, not to the whole test.

Server memory: --pids names the server's top processes (php -S; or nginx's and
php-fpm's masters), each the leader of its own process group; the other processes
of those groups are the workers. At the start of a level every process's peak
resident set is reset (/proc/PID/clear_refs, where permitted) and a sampler reads
VmHWM of every worker every 50 ms, so a worker that exits during the level still
counts. Reported: the largest PHP worker, the most PHP workers alive at once, and
the largest nginx worker.

Before the first level every batch and every large file is asked for once,
unmeasured (every reply still checked), so that the first level does not pay for
a cold page cache alone.
"""
import argparse
import bz2
import http.client
import os
import random
import re
import statistics
import socket
import sys
import threading
import time
import urllib.parse

REQUESTS_PER_CLIENT = 6
TIMEOUT = 120  # seconds without a byte before a request counts as failed
LEVEL_DEADLINE = 240  # no client starts a request after this many seconds of a level
BATCH_LIMIT = 18 * 1024 * 1024  # the launcher closes a batch past this
LARGE_LIMIT = 9 * 1024 * 1024
SLOW_HOLD = 15.0  # seconds the slow players stay connected
SLOW_SETTLE = 5.0  # at most this long the small batch waits for every slow player's first byte
SLOW_BLOCK = 16 * 1024  # bytes a slow player reads at a time
SLOW_PAUSE = 0.1  # seconds between its reads: about 160 KB/s each
SLOW_RECEIVE_BUFFER = 32 * 1024
SMALL_BATCH_FILES = 20
CROWD_SLOW = 64
CROWD_SLOW_ADDRESSES = 16
CROWD_STALLED = 384
CROWD_STALLED_ADDRESSES = 96
CROWD_STALLED_BYTES = 4 * 1024 * 1024
CROWD_SETTLE = float(os.environ.get("CROWD_SETTLE", "3"))  # seconds between the crowd's first bytes and the small batch
CROWD_HOLD = float(os.environ.get("CROWD_HOLD", "30"))  # seconds the crowd stays connected


def served_files(served):
    files = {}
    for folder, _, names in os.walk(served):
        for name in names:
            if name.endswith(".bz2"):
                path = os.path.join(folder, name)
                files[os.path.relpath(path, served)] = os.path.getsize(path)
    return files


def batches(files):
    """The batches the launcher would form from the small files."""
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


def read_served(served, relative):
    with open(os.path.join(served, relative), "rb") as f:
        return f.read()


class Request:
    """One request as the launcher sends it, and the reply it must get."""

    def __init__(self, method, path, body, expected):
        self.method, self.path, self.body, self.expected = method, path, body, expected

    @staticmethod
    def batch(served, names):
        listed = "*".join(n.replace("/", "\\") for n in names)
        body = "files=" + urllib.parse.quote(bz2.compress(listed.encode(), 9), safe="-._~")
        expected = b"".join(read_served(served, n) for n in names)
        return Request("POST", "download.php", body.encode(), expected)

    @staticmethod
    def get(served, name):
        return Request("GET", urllib.parse.quote(name), None, read_served(served, name))


class Connection:
    """An HTTP/1.1 exchange from a given source address (the client's own)."""

    def __init__(self, base, source, timeout=TIMEOUT):
        url = urllib.parse.urlsplit(base)
        self.prefix = url.path if url.path.endswith("/") else url.path + "/"
        self.connection = http.client.HTTPConnection(url.hostname, url.port, timeout=timeout,
                                                     source_address=(source, 0))

    def send(self, request):
        headers = {"Connection": "close"}
        if request.body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        self.connection.request(request.method, self.prefix + request.path, request.body, headers)
        return self.connection.getresponse()

    def close(self):
        self.connection.close()


def small_socket(host, port, source, timeout):
    """A connected socket whose receive buffer is small from the start."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SLOW_RECEIVE_BUFFER)
    sock.settimeout(timeout)
    sock.bind((source, 0))
    sock.connect((host, port))
    return sock


def exchange(base, source, request):
    """Sends `request`; returns (seconds to first byte, seconds in all, reply, error)."""
    start = time.monotonic()
    connection = Connection(base, source)
    try:
        reply = connection.send(request)
        first_byte = reply.read(1)
        first = time.monotonic() - start
        data = first_byte + reply.read()
        if reply.status != 200:
            return first, time.monotonic() - start, data, f"status {reply.status}: {data[:200]!r}"
        return first, time.monotonic() - start, data, ""
    except (OSError, http.client.HTTPException) as error:
        return None, time.monotonic() - start, b"", f"{type(error).__name__}: {error}"
    finally:
        connection.close()


def check(data, expected, error):
    if error:
        return error
    if data != expected:
        return f"reply of {len(data)} bytes differs from the {len(expected)} served"
    return ""


def run_failures(data, probe, error, reports):
    """What went wrong in a crowd run: the small batch's reply, then each player's problem."""
    why = check(data, probe.expected, error)
    found = [f"small batch: {why}"] if why else []
    return found + [problem for size, problem in reports if problem]


# ---- server memory -------------------------------------------------------------------------


def process_groups(groups):
    """Every process (pid, name) of the given process groups but their leaders.

    The servers are started as leaders of their own groups; their workers share the
    group, also when a master has died and left them behind."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, _, group = stat[stat.rindex(")") + 2:].split()[:3]
        pid = int(entry)
        if int(group) in groups and pid not in groups and state != "Z":
            out.append((pid, name))
    return out


def peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class MemorySampler:
    """Peak resident memory of the server's workers while it runs (a thread of its own)."""

    def __init__(self, top_pids):
        self.top_pids = top_pids
        self.stop = threading.Event()
        self.php_peak = self.nginx_peak = self.php_workers = 0
        self.thread = threading.Thread(target=self.run, daemon=True)

    def __enter__(self):
        for pid in self.top_pids + [pid for pid, _ in process_groups(self.top_pids)]:
            try:
                with open(f"/proc/{pid}/clear_refs", "w") as f:
                    f.write("5")  # resets VmHWM to the current resident set
            except OSError:
                pass
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
        self.sample()

    def sample(self):
        php = 0
        for pid, name in process_groups(self.top_pids):
            if name.startswith("php"):
                php += 1
                self.php_peak = max(self.php_peak, peak_kib(pid))
            elif name.startswith("nginx"):
                self.nginx_peak = max(self.nginx_peak, peak_kib(pid))
        self.php_workers = max(self.php_workers, php)

    def run(self):
        while not self.stop.wait(0.05):
            self.sample()

    def columns(self):
        nginx = f"{self.nginx_peak / 1024:.0f} MB" if self.nginx_peak else "-"
        return f"{self.php_peak / 1024:.0f} MB | {self.php_workers} | {nginx}"


# ---- the two cases -------------------------------------------------------------------------

def source_address(group, index):
    return f"127.1.{group}.{index + 1}"


def warm_up(base, served, files):
    """Asks for every batch and large file once, unmeasured; returns the failures."""
    requests = [Request.batch(served, names) for names in batches(files)]
    requests += [Request.get(served, p) for p, s in sorted(files.items()) if s > LARGE_LIMIT]
    failures = []
    for request in requests:
        _, _, data, error = exchange(base, source_address(250, 0), request)
        why = check(data, request.expected, error)
        if why:
            failures.append(f"warm-up {request.method} {request.path[:60]}: {why}")
    return failures


def run_level(level, group, base, served, files, top_pids):
    plans = batches(files)
    large = sorted(p for p, s in files.items() if s > LARGE_LIMIT)
    latencies, failures, sent = [], [], [0]
    by_kind = {"POST": [], "GET": []}
    lock = threading.Lock()
    deadline = time.monotonic() + LEVEL_DEADLINE

    def client(index):
        rng = random.Random(index)
        for _ in range(REQUESTS_PER_CLIENT):
            if time.monotonic() > deadline:
                with lock:
                    failures.append(f"client {index}: level deadline of {LEVEL_DEADLINE} s passed")
                return
            if index % 2 == 0 or not large:
                request = Request.batch(served, rng.choice(plans))
            else:
                request = Request.get(served, rng.choice(large))
            _, elapsed, data, error = exchange(base, source_address(group, index), request)
            why = check(data, request.expected, error)
            with lock:
                latencies.append(elapsed)
                by_kind[request.method].append(elapsed)
                sent[0] += len(data)
                if why:
                    failures.append(f"{request.method} {request.path[:60]}: {why}")

    threads = [threading.Thread(target=client, args=(i,), daemon=True) for i in range(level)]
    with MemorySampler(top_pids) as memory:
        start = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wall = time.monotonic() - start
    latencies.sort()
    p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))]
    median = lambda values: f"{statistics.median(values) * 1000:.0f} ms" if values else "-"
    print(f"| {level} | {len(latencies)} | {sent[0] / 1e6:.0f} MB | {sent[0] / 1e6 / wall:.0f} MB/s | "
          f"{median(latencies)} | {p(0.95) * 1000:.0f} ms | {latencies[-1] * 1000:.0f} ms | "
          f"{median(by_kind['POST'])} | {median(by_kind['GET'])} | {len(failures)} | "
          f"{memory.columns()} |", flush=True)
    for why in failures[:5]:
        print(f"    failure: {why}", file=sys.stderr)
    return not failures


def slow_player(base, source, request, got_first, leave, report):
    """POSTs `request` and reads its reply slowly until `leave` is set; reports in `report`."""
    url = urllib.parse.urlsplit(base)
    received, error = b"", ""
    try:
        sock = small_socket(url.hostname, url.port, source, TIMEOUT)
        try:
            prefix = url.path if url.path.endswith("/") else url.path + "/"
            head = (f"{request.method} {prefix}{request.path} HTTP/1.1\r\nHost: {url.netloc}\r\n"
                    f"Content-Type: application/x-www-form-urlencoded\r\n"
                    f"Content-Length: {len(request.body)}\r\nConnection: close\r\n\r\n")
            sock.sendall(head.encode() + request.body)
            while not leave.is_set():
                block = sock.recv(SLOW_BLOCK)
                if not block:
                    break
                received += block
                got_first.set()
                leave.wait(SLOW_PAUSE)
        finally:
            sock.close()
    except OSError as error_:
        error = f"{type(error_).__name__}: {error_}"
    got_first.set()
    # What arrived must be the start of the batch the server holds.
    head, _, body = received.partition(b"\r\n\r\n")
    if not error and not re.match(rb"HTTP/1\.[01] 200", head):
        error = f"slow player got {head[:80]!r}"
    elif not error:
        chunked = re.search(rb"(?im)^transfer-encoding:\s*chunked", head) is not None
        if not (chunked_prefix_matches(body, request.expected) if chunked
                else request.expected.startswith(body)):
            error = f"slow player: the {len(body)} bytes received differ from the batch's start"
    report.append((len(received), error))


def chunked_prefix_matches(body, expected):
    """Whether a chunked body received in part is a prefix of `expected`."""
    out, rest = b"", body
    while rest:
        size_line, sep, rest = rest.partition(b"\r\n")
        if not sep:
            break
        try:
            size = int(size_line.split(b";")[0], 16)
        except ValueError:
            return False
        out += rest[:size]
        rest = rest[size + 2:]
        if size == 0:
            break
    return expected.startswith(out)


def run_slow_players(count, base, served, files, top_pids, label):
    plans = batches(files)
    largest = max(plans, key=lambda names: sum(files[n] for n in names))
    slow_request = Request.batch(served, largest)
    small = sorted(p for p, s in files.items() if s <= LARGE_LIMIT)[:SMALL_BATCH_FILES]
    probe = Request.batch(served, small)
    leave = threading.Event()
    firsts = [threading.Event() for _ in range(count)]
    reports = []
    players = [threading.Thread(target=slow_player,
                                args=(base, source_address(200, i), slow_request, firsts[i], leave, reports),
                                daemon=True)
               for i in range(count)]
    failures = []
    with MemorySampler(top_pids) as memory:
        start = time.monotonic()
        for t in players:
            t.start()
        # Leave the slow players after SLOW_HOLD seconds, whatever happens.
        left = []

        def send_away():
            left.append(time.monotonic())
            leave.set()

        timer = threading.Timer(SLOW_HOLD, send_away)
        timer.start()
        served = sum(event.wait(max(0.0, start + SLOW_SETTLE - time.monotonic())) for event in firsts)
        asked = time.monotonic()
        first, whole, data, error = exchange(base, source_address(201, 0), probe)
        timer.cancel()
        leave.set()
        for t in players:
            t.join()
    failures.extend(run_failures(data, probe, error, reports))
    waited = "-" if first is None else f"{first:.3f} s"
    # When the slow players left, counted from the small batch's request: a first byte
    # just after it waited for them.
    after = f"{left[0] - asked:.1f} s" if left else "after its reply"
    print(f"| {label} | {served} of {count} | {sum(files[n] for n in largest) / 1e6:.0f} MB | {waited} | "
          f"{whole:.3f} s | {after} | {len(probe.expected) / 1e3:.0f} kB | {len(failures)} | "
          f"{memory.columns()} |", flush=True)
    for why in failures[:5]:
        print(f"    failure: {why}", file=sys.stderr)
    return not failures


def stalled_connection(base, source, request):
    """A socket that has sent `request` and will never read: the caller closes it."""
    url = urllib.parse.urlsplit(base)
    sock = small_socket(url.hostname, url.port, source, TIMEOUT)
    prefix = url.path if url.path.endswith("/") else url.path + "/"
    head = (f"{request.method} {prefix}{request.path} HTTP/1.1\r\nHost: {url.netloc}\r\n"
            f"Content-Type: application/x-www-form-urlencoded\r\n"
            f"Content-Length: {len(request.body)}\r\nConnection: close\r\n\r\n")
    sock.sendall(head.encode() + request.body)
    return sock


def run_crowd(base, served, files, top_pids, label):
    plans = batches(files)
    largest = max(plans, key=lambda names: sum(files[n] for n in names))
    slow_request = Request.batch(served, largest)
    small = sorted(p for p, s in files.items() if s <= LARGE_LIMIT)
    stalled_names, total = [], 0
    for name in reversed(small):
        if total >= CROWD_STALLED_BYTES:
            break
        stalled_names.append(name)
        total += files[name]
    stalled_request = Request.batch(served, stalled_names)
    probe = Request.batch(served, small[:SMALL_BATCH_FILES])
    leave = threading.Event()
    firsts = [threading.Event() for _ in range(CROWD_SLOW)]
    reports, failures, stalled = [], [], []
    per_slow_address = -(-CROWD_SLOW // CROWD_SLOW_ADDRESSES)
    per_stalled_address = -(-CROWD_STALLED // CROWD_STALLED_ADDRESSES)
    players = [threading.Thread(target=slow_player,
                                args=(base, f"127.0.0.{10 + i // per_slow_address}", slow_request, firsts[i],
                                      leave, reports), daemon=True)
               for i in range(CROWD_SLOW)]
    first = None
    whole = 0.0
    data, error = b"", "not sent"
    left = []

    def send_away():
        """The crowd leaves: the slow players stop, the stalled connections close."""
        left.append(time.monotonic())
        leave.set()
        for sock in list(stalled):
            sock.close()

    with MemorySampler(top_pids) as memory:
        start = time.monotonic()
        timer = threading.Timer(CROWD_HOLD, send_away)
        timer.start()
        for t in players:
            t.start()
        try:
            for i in range(CROWD_STALLED):
                stalled.append(stalled_connection(base, f"127.0.1.{1 + i // per_stalled_address}", stalled_request))
        except OSError as error_:
            failures.append(f"stalled connection {len(stalled)}: {type(error_).__name__}: {error_}")
        # Every slow player has its first byte (or half the hold has passed), then CROWD_SETTLE more.
        for event in firsts:
            event.wait(max(0.0, start + CROWD_HOLD / 2 - time.monotonic()))
        time.sleep(CROWD_SETTLE)
        served_slow = sum(event.is_set() for event in firsts)
        crowd_ready = time.monotonic() - start
        asked = time.monotonic()
        if not leave.is_set():
            first, whole, data, error = exchange(base, source_address(201, 0), probe)
        timer.join()
        for t in players:
            t.join()
    failures.extend(run_failures(data, probe, error, reports))
    waited = "-" if first is None else f"{first:.3f} s"
    print(f"| {label} | {served_slow} of {CROWD_SLOW} from {CROWD_SLOW_ADDRESSES} | "
          f"{len(stalled)} of {CROWD_STALLED} from {CROWD_STALLED_ADDRESSES} | "
          f"{sum(files[n] for n in largest) / 1e6:.0f} MB / {total / 1e6:.1f} MB | {crowd_ready:.1f} s | {waited} | "
          f"{whole:.3f} s | {left[0] - asked:.1f} s | {len(failures)} | "
          f"{memory.columns()} |", flush=True)
    for why in failures[:5]:
        print(f"    failure: {why}", file=sys.stderr)
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("base")
    parser.add_argument("served")
    parser.add_argument("--pids", required=True, help="server top processes, comma separated")
    parser.add_argument("--levels", type=int, nargs="*", default=[])
    parser.add_argument("--slow-players", type=int, default=0)
    parser.add_argument("--crowd", action="store_true",
                        help="the small batch while many slow and stalled players from many addresses are connected")
    parser.add_argument("--label", default="", help="the server's name in the slow players' table")
    args = parser.parse_args()
    top_pids = [int(p) for p in args.pids.split(",")]
    files = served_files(args.served)
    ok = True
    if args.levels:
        failures = warm_up(args.base, args.served, files)
        for why in failures[:5]:
            print(f"    failure: {why}", file=sys.stderr)
        ok = not failures
        print("| clients | requests | bytes | throughput | median | 95 % | slowest | batch median | "
              "GET median | failed | "
              "PHP worker peak RSS | PHP workers | nginx worker peak RSS |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        ok = all([run_level(level, group, args.base, args.served, files, top_pids)
                  for group, level in enumerate(args.levels)]) and ok
    if args.slow_players:
        print("| server | slow players served | their batch | small batch: first byte | whole | "
              "slow players left at | size | failed | PHP worker peak RSS | PHP workers | "
              "nginx worker peak RSS |")
        print("|---|---|---|---|---|---|---|---|---|---|---|")
        ok = run_slow_players(args.slow_players, args.base, args.served, files, top_pids,
                              args.label) and ok
    if args.crowd:
        print("| server | slow players with a byte | stalled connections | their batches | small batch asked at | "
              "small batch: first byte | whole | crowd left at | failed | PHP worker peak RSS | "
              "PHP workers | nginx worker peak RSS |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|")
        ok = run_crowd(args.base, args.served, files, top_pids, args.label) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
