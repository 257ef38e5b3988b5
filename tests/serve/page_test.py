#!/usr/bin/env python3
"""The web page in headless Chromium against a zempo-serve of the demo base (page_test.mjs
drives the browser). Usage: page_test.py BUILD_DIR SOURCE_DIR
Chromium is found as ZEMPORAL_CHROMIUM or on PATH; puppeteer-core in tests/serve/node_modules
(scripts/install-deps.sh installs it)."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import Server  # noqa: E402

build, source = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
chromium = os.environ.get("ZEMPORAL_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
if not chromium or not os.path.isdir(os.path.join(here, "node_modules", "puppeteer-core")):
    print("page test: needs chromium and puppeteer-core (scripts/install-deps.sh)")
    sys.exit(1)
server = Server(os.path.join(build, "zempo-serve"), "demo=" + os.path.join(source, "demo", "DEMO"),
                "biblo=" + os.path.join(source, "tests", "data", "bases", "biblo", "data", "biblo") + " encoding=windows-1252")
try:
    url = f"http://127.0.0.1:{server.port}/web/index.html"
    result = subprocess.run(["node", os.path.join(here, "page_test.mjs"), url, chromium, "machado", "2", "Dom Casmurro"],
                            cwd=here, timeout=200)
    code = result.returncode
    if not server.alive():
        print("page test: the server ended:\n" + server.output())
        code = 1
finally:
    server.stop()
sys.exit(code)
