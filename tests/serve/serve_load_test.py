#!/usr/bin/env python3
"""zempo-serve under load on the loopback: many SRU clients on kept-alive connections and many
yaz-client sessions at once, a fixed number of searches with a present of ten records each.
Every answer is checked against zempo-dump's count for the same search, no request may fail,
and the server's resident memory after the load may not have grown past a small margin over
what it held after a first, warming round. Bounded in count and in time: it stops by itself.

Usage: serve_load_test.py BUILD_DIR SOURCE_DIR"""
import http.client
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import Server  # noqa: E402

BUILD, SOURCE = sys.argv[1], sys.argv[2]
DUMP = os.path.join(BUILD, "zempo-dump")
MARC = os.path.join(SOURCE, "tests", "data", "isis", "abcd", "marc", "marc")
SRU_CLIENTS, SRU_REQUESTS = 24, 40
Z_CLIENTS, Z_SEARCHES = 8, 25
DEADLINE = time.time() + 150
MEMORY_MARGIN_KIB = 16 * 1024


def sanitized(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            return "ZEMPORAL_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


# AddressSanitizer's allocator keeps caches a thread, and the frontend makes a thread a
# connection: the sanitizer build gets a wider margin (its quarantine is kept small below).
if sanitized(BUILD):
    MEMORY_MARGIN_KIB = 64 * 1024

# CQL, PQF and the same search in the browser's language, for zempo-dump's count.
TITLE = "TW_{0}$ + TI_{0}$ + TT_{0}$ + TX_{0}$"
AUTHOR = "AU_{0}$ + AI_{0}$ + CR_{0}$"
SEARCHES = [
    ("dc.title = brasil*", "@attr 1=4 @attr 5=1 brasil", TITLE.format("BRASIL")),
    ("dc.title = politic*", "@attr 1=4 @attr 5=1 politic", TITLE.format("POLITIC")),
    ("dc.creator = a*", "@attr 1=1003 @attr 5=1 a", AUTHOR.format("A")),
    ("dc.title = educa*", "@attr 1=4 @attr 5=1 educa", TITLE.format("EDUCA")),
    ("dc.title = historia", "@attr 1=4 historia", TITLE.format("HISTORIA").replace("$", "")),
]
expected = [len(subprocess.run([DUMP, "-f", "jsonl", "--query", q, MARC], capture_output=True, check=True,
                               timeout=60).stdout.splitlines()) for _, _, q in SEARCHES]
errors = []
lock = threading.Lock()


def fail(what):
    with lock:
        if len(errors) < 20:
            errors.append(what)


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def sru_client(port, number, requests):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    for i in range(requests):
        if time.time() > DEADLINE:
            fail(f"SRU client {number}: out of time after {i} requests")
            return
        k = (number + i) % len(SEARCHES)
        query = urllib.parse.urlencode(dict(version="1.2", operation="searchRetrieve", query=SEARCHES[k][0],
                                            maximumRecords="10", recordSchema="marcxml"))
        try:
            connection.request("GET", "/marc?" + query)
            response = connection.getresponse()
            body = response.read()
        except (OSError, http.client.HTTPException) as e:
            fail(f"SRU client {number}: {e!r}")
            connection.close()
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            continue
        count = re.search(rb"<zs:numberOfRecords>(\d+)<", body)
        records = body.count(b"<record xmlns=\"http://www.loc.gov/MARC21/slim\">")
        if response.status != 200 or not count or int(count.group(1)) != expected[k] or \
                records != min(10, expected[k]) or b"diagnostic" in body:
            fail(f"SRU client {number}: {SEARCHES[k][0]}: status {response.status}, "
                 f"{count.group(1) if count else '?'} hits of {expected[k]}, {records} records")
    connection.close()


def z3950_client(port, number, searches):
    # One result set a session, replaced by each search ("setnames" turns the numbering off).
    lines = [f"open tcp:127.0.0.1:{port}", "setnames", "base marc", "format usmarc"]
    order = [(number + i) % len(SEARCHES) for i in range(searches)]
    for k in order:
        lines += [f"find {SEARCHES[k][1]}", "show 1+10"]
    lines += ["close", "quit"]
    with tempfile.NamedTemporaryFile("w", suffix=".yaz", delete=False) as f:
        f.write("\n".join(lines) + "\n")
    try:
        out = subprocess.run(["yaz-client", "-f", f.name], capture_output=True, stdin=subprocess.DEVNULL,
                             timeout=max(1, DEADLINE - time.time())).stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        fail(f"Z39.50 client {number}: out of time")
        return
    finally:
        os.unlink(f.name)
    hits = [int(n) for n in re.findall(r"Number of hits: (\d+)", out)]
    shown = re.findall(r"^Records: (\d+)", out, re.M)
    if hits != [expected[k] for k in order] or shown != [str(min(10, expected[k])) for k in order] or \
            "Diagnostic" in out:
        fail(f"Z39.50 client {number}: hits {hits[:5]}..., records {shown[:5]}...")


def round_of(port, sru_requests, z_searches):
    threads = [threading.Thread(target=sru_client, args=(port, n, sru_requests)) for n in range(SRU_CLIENTS)]
    threads += [threading.Thread(target=z3950_client, args=(port, n, z_searches)) for n in range(Z_CLIENTS)]
    start = time.time()
    for t in threads:
        t.start()
    for t in threads:
        t.join(max(1, DEADLINE - time.time()))
    if any(t.is_alive() for t in threads):
        fail("clients still running at the deadline")
    return time.time() - start


def main():
    # Under AddressSanitizer freed memory waits in a quarantine (256 MiB by default), which would
    # look like growth: the server's is kept small.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1").lstrip(":")
    server = Server(os.path.join(BUILD, "zempo-serve"), "--max-sets", "4", f"marc={MARC}", env=env)
    try:
        round_of(server.port, 4, 2)  # warms the server: threads, buffers, the files' pages
        before = resident_kib(server.proc.pid)
        seconds = round_of(server.port, SRU_REQUESTS, Z_SEARCHES)
        after = resident_kib(server.proc.pid)
        total = SRU_CLIENTS * SRU_REQUESTS + Z_CLIENTS * Z_SEARCHES
        print(f"load: {SRU_CLIENTS} SRU clients x {SRU_REQUESTS} and {Z_CLIENTS} Z39.50 clients x {Z_SEARCHES} "
              f"searches with a present of 10: {total} in {seconds:.1f} s ({total / seconds:.0f}/s); "
              f"resident memory {before} KiB after warming, {after} KiB after the load")
        if after - before > MEMORY_MARGIN_KIB:
            fail(f"resident memory grew by {after - before} KiB, more than {MEMORY_MARGIN_KIB} KiB")
        if not server.alive():
            fail("the server ended:\n" + server.output())
    finally:
        server.stop()
    for e in errors:
        print("FAILED:", e)
    print("every check held" if not errors else f"{len(errors)} failures")
    return 0 if not errors else 1


sys.exit(main())
