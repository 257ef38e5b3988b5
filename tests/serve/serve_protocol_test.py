#!/usr/bin/env python3
"""zempo-serve over the network, as clients see it: scripted yaz-client sessions over Z39.50,
SRU over HTTP GET and POST checked with xmllint, the records compared with zempo-dump's, and
the diagnostics of bad requests. The server listens on a free loopback port of its own.

Usage: serve_protocol_test.py BUILD_DIR SOURCE_DIR"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import Server  # noqa: E402

BUILD, SOURCE = sys.argv[1], sys.argv[2]
SERVE = os.path.join(BUILD, "zempo-serve")
DUMP = os.path.join(BUILD, "zempo-dump")
DEMO = os.path.join(SOURCE, "demo", "DEMO")
MARC = os.path.join(SOURCE, "tests", "data", "isis", "abcd", "marc", "marc")
SRW = "http://www.loc.gov/zing/srw/"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def yaz_client(server, commands, marcdump=None):
    script = f"open tcp:127.0.0.1:{server.port}\n" + commands + "\nclose\nquit\n"
    with tempfile.NamedTemporaryFile("w", suffix=".yaz", delete=False) as f:
        f.write(script)
    args = ["yaz-client"] + (["-m", marcdump] if marcdump else []) + ["-f", f.name]
    try:
        out = subprocess.run(args, capture_output=True, timeout=60, stdin=subprocess.DEVNULL).stdout
    finally:
        os.unlink(f.name)
    return out.decode("utf-8", "replace")


def dump(*args):
    return subprocess.run([DUMP, *args], capture_output=True, timeout=60, check=True).stdout


def records_of(server, base, query, syntax, count, elements=None):
    """The bytes of the first `count` records of a search, as yaz-client writes them."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "records")
        commands = f"base {base}\nformat {syntax}\n" + (f"elements {elements}\n" if elements else "")
        text = yaz_client(server, commands + f"find {query}\nshow 1+{count}", path)
        data = open(path, "rb").read() if os.path.exists(path) else b""
    return text, data


def hits(text):
    found = re.findall(r"Number of hits: (\d+)", text)
    return [int(n) for n in found]


def diagnostics(text):
    return [int(n) for n in re.findall(r"^\s*\[(\d+)\]", text, re.M)]


def http(url, data=None, headers=None):
    request = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=30) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def well_formed(body):
    return subprocess.run(["xmllint", "--noout", "-"], input=body, capture_output=True).returncode == 0


def xpath(body, expression):
    r = subprocess.run(["xmllint", "--xpath", expression, "-"], input=body, capture_output=True)
    return r.stdout.decode("utf-8", "replace").strip()


def records_in(xml):
    """The <record> elements of a MARCXML text."""
    return re.findall(rb"<record[ >].*?</record>", xml, re.S)


def canonical(xml):
    """An XML record without its namespace declarations and blank text, to compare two of them."""
    text = xml.decode("utf-8", "replace") if isinstance(xml, bytes) else xml
    text = re.sub(r"<!--.*?-->", "", text, flags=re.S)
    text = re.sub(r"\s+xmlns(:\w+)?=\"[^\"]*\"", "", text)
    text = re.sub(r"<(/?)\w+:", r"<\1", text)
    text = re.sub(r">\s+<", "><", text).strip()
    return re.sub(r"<(\w+)([^<>]*)></\1>", r"<\1\2/>", text)


TITLE_BRASIL = "TW_BRASIL$ + TI_BRASIL$ + TT_BRASIL$ + TX_BRASIL$"


def z3950_records(server):
    # The word index of the demo base: MFNs 1 and 2 hold "Machado".
    text, iso = records_of(server, "demo", "machado", "usmarc", 2)
    check(hits(text) == [2], f"demo: machado: {hits(text)} hits")
    check(iso == dump("-f", "marc21", DEMO, "1", "2"), "demo: MARC 21 records differ from zempo-dump's")
    text, xml = records_of(server, "demo", "machado", "xml", 2, "marcxml")
    served = records_in(xml)
    expected = records_in(dump("-f", "marcxml", DEMO, "1", "2"))
    check(len(served) == 2 and [canonical(x) for x in served] == [canonical(x) for x in expected],
          "demo: MARCXML differs from zempo-dump's")
    # SUTRS of a base without a display format or field table: a paragraph a field, its tag and
    # its text, the same texts as zempo-dump's JSON Lines in UTF-8.
    text, sutrs = records_of(server, "demo", "machado", "sutrs", 1)
    fields = json.loads(dump("-f", "jsonl", DEMO, "1", "1"))["fields"]
    check(sutrs.decode("utf-8") == "".join(f"{tag}: {text}\n" for tag, text in fields),
          "demo: SUTRS is not the record's fields, a paragraph each")
    # The marc base's inverted file: the title keys of the select table.
    mfn_lines = dump("-f", "jsonl", "--query", TITLE_BRASIL, MARC).splitlines()
    text, iso = records_of(server, "marc", "@attr 1=4 @attr 5=1 brasil", "usmarc", 3)
    check(hits(text) == [len(mfn_lines)], f"marc: title brasil*: {hits(text)} hits, zempo-dump says {len(mfn_lines)}")
    first = dump("-f", "marc21", "--query", TITLE_BRASIL, MARC)
    ends = [m.end() for m in re.finditer(b"\x1d", first)]
    check(len(ends) >= 3 and iso == first[:ends[2]], "marc: the first three MARC 21 records differ from zempo-dump's")
    # Boolean operators against the same on zempo-dump's side.
    text = yaz_client(server, "base marc\nfind @and @attr 1=4 @attr 5=1 politic @attr 1=1003 @attr 5=1 a")
    expected = len(dump("-f", "jsonl", "--query",
                        "(TW_POLITIC$ + TI_POLITIC$ + TT_POLITIC$ + TX_POLITIC$) * (AU_A$ + AI_A$ + CR_A$)",
                        MARC).splitlines())
    check(hits(text) == [expected], f"marc: and: {hits(text)} hits, zempo-dump says {expected}")
    # Scan: the author keys from B on, with their postings as the dictionary has them.
    text = yaz_client(server, "base marc\nscan @attr 1=1003 b")
    served = re.findall(r"^[* ] (.+) \((\d+)\)$", text, re.M)
    terms = [l for l in dump("--terms", MARC, "AU_B").decode().splitlines()][:len(served)]
    expected = [(re.search(r'"term":"AU_(.*?)"', l).group(1), re.search(r'"postings":(\d+)', l).group(1)) for l in terms]
    check(len(served) >= 10 and served == expected, f"marc: scan differs from zempo-dump --terms: {served[:3]} / {expected[:3]}")
    # Element set B: the brief record is a part of the full one.
    text, brief = records_of(server, "demo", "machado", "usmarc", 1, "B")
    check(0 < len(brief) < len(dump("-f", "iso2709", DEMO, "1", "1")), "demo: the brief record is not shorter")


def sru(server):
    count = len(dump("-f", "jsonl", "--query", TITLE_BRASIL, MARC).splitlines())
    status, body = http(server.url("marc", operation="searchRetrieve", query="dc.title = brasil*",
                                   maximumRecords="3", recordSchema="marcxml"))
    check(status == 200 and well_formed(body), f"SRU GET: status {status} or not XML")
    check(xpath(body, "string(//*[local-name()='numberOfRecords'])") == str(count), "SRU GET: numberOfRecords")
    served = records_in(body)
    expected = records_in(dump("-f", "marcxml", "--query", TITLE_BRASIL, MARC))[:3]
    check(len(served) == 3 and [canonical(x) for x in served] == [canonical(x) for x in expected],
          "SRU: MARCXML records differ from zempo-dump's records")
    # POST, the same request in the body.
    form = urllib.parse.urlencode(dict(version="1.2", operation="searchRetrieve", query="dc.title = brasil*",
                                       maximumRecords="0")).encode()
    status, body = http(f"http://127.0.0.1:{server.port}/marc", form, {"Content-Type": "application/x-www-form-urlencoded"})
    check(status == 200 and xpath(body, "string(//*[local-name()='numberOfRecords'])") == str(count), "SRU POST")
    # Explain names the bases, and a base's explain its indexes and schemas.
    status, body = http(server.url("", operation="explain"))
    check(well_formed(body) and b'name="demo"' in body and b'name="marc"' in body, "SRU explain of the server")
    status, body = http(server.url("marc", operation="explain"))
    check(well_formed(body) and b">title<" in body and b"marcxml" in body, "SRU explain of a base")
    status, body = http(server.url("marc", operation="scan", scanClause="dc.creator = b", maximumTerms="5"))
    check(well_formed(body) and body.count(b"<sru:term>") + body.count(b"<zs:term>") == 5, "SRU scan")
    # The web page's own schema: fields as UTF-8 text.
    status, body = http(server.url("demo", operation="searchRetrieve", query="casmurro", recordSchema="fields",
                                   maximumRecords="1"))
    check(well_formed(body) and "Dom Casmurro".encode() in body and "356 páginas".encode() in body, "SRU fields schema")


def bad_requests(server):
    text = yaz_client(server, "base nosuch\nfind x\nbase demo\nfind @attr 1=9999 x\nfind @attr 2=5 x\n"
                              "find @attr 5=2 x\nfind machado\nshow 50\nshow 1+6\nformat grs-1\nshow 1")
    check(diagnostics(text) == [235, 114, 117, 120, 13, 12, 239], f"Z39.50 diagnostics: {diagnostics(text)}")
    text = yaz_client(server, "base demo\nfind a\nfind b\nfind c")
    check(diagnostics(text) == [112], f"result sets past the limit: {diagnostics(text)}")
    for params, code in ((dict(query="dc.title ="), "10"), (dict(query="casmurro", recordSchema="dc", maximumRecords="1"), "66"),
                         (dict(query="a", maximumRecords="6"), None)):
        status, body = http(server.url("demo", operation="searchRetrieve", **params))
        uri = xpath(body, "string(//*[local-name()='diagnostic']/*[local-name()='uri'])")
        check(well_formed(body) and (uri.endswith("/" + code) if code else uri != ""), f"SRU diagnostic {params}: {uri}")
    # Nothing outside the named bases and the page's folder.
    for path in ("web/../CMakeLists.txt", "web/%2e%2e/CMakeLists.txt", "..%2fCMakeLists.txt"):
        status, body = http(f"http://127.0.0.1:{server.port}/{path}")
        check(b"cmake_minimum_required" not in body, f"/{path} served a file outside the page")
    status, body = http(server.url("..%2Fdemo", operation="searchRetrieve", query="a"))
    check(b"/235" in body, "a base name with a path")
    # A request larger than the limit, and bytes of no protocol: answered or closed, and the
    # server goes on.
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(b"POST /demo HTTP/1.1\r\nHost: x\r\nContent-Length: 300000\r\n\r\n" + b"a" * 300000)
        s.settimeout(10)
        try:
            answer = s.recv(100)
        except (ConnectionResetError, socket.timeout):
            answer = b""
        check(answer == b"" or answer.startswith(b"HTTP/1."),
              f"an oversized request: {answer[:40]}")
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(bytes(range(256)) * 4)
        s.settimeout(10)
        try:
            s.recv(100)
        except (ConnectionResetError, socket.timeout):
            pass
    check(server.alive() and hits(yaz_client(server, "base demo\nfind machado")) == [2], "the server went on")


def page_folder_only():
    """Only the page's own folder is served: not a folder beside it whose name starts the same."""
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "web"))
        os.mkdir(os.path.join(d, "web-old"))
        with open(os.path.join(d, "web", "index.html"), "w") as f:
            f.write("<p>page</p>")
        with open(os.path.join(d, "web-old", "secret.txt"), "w") as f:
            f.write("secret")
        server = Server(SERVE, "--web", os.path.join(d, "web"), f"demo={DEMO}")
        try:
            status, body = http(f"http://127.0.0.1:{server.port}/web/index.html")
            check(status == 200 and body == b"<p>page</p>", f"the page itself: {status}")
            status, body = http(f"http://127.0.0.1:{server.port}/web-old/secret.txt")
            check(b"secret" not in body, "a folder beside the page's was served")
        finally:
            server.stop()


def main():
    server = Server(SERVE, "--max-records", "5", "--max-sets", "2", "--max-message", "64",
                    f"demo={DEMO}", f"marc={MARC}")
    try:
        for group in (z3950_records, sru, bad_requests):
            try:
                group(server)
            except Exception as e:  # a group that breaks is a failure of its own, not the end
                check(False, f"{group.__name__}: {e!r}")
        check(server.alive(), "the server ended during the tests:\n" + server.output())
    finally:
        server.stop()
    page_folder_only()
    print("every check held" if not failures else f"{len(failures)} checks failed")
    return 0 if not failures else 1


sys.exit(main())
