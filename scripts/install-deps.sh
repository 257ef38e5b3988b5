#!/usr/bin/env bash
# Installs what is missing on a fresh machine, through apt-get; nothing that is present.
#   scripts/install-deps.sh --browser   what building zempo and zempo-dump needs (the demo)
#   scripts/install-deps.sh             that, and what the tests need (GoogleTest, Google
#                                       Benchmark, tmux, python3, yaz, Catmandu's MARC
#                                       importers, MARC::Lint; for zempo-serve YAZ's
#                                       server library, xmllint, Zebra, Chromium and, from npm,
#                                       puppeteer-core in tests/serve); ZEMPORAL_WITH_FUZZ=1 adds
#                                       clang and libFuzzer for the fuzz targets
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/ncurses.h ] || need+=(libncurses-dev)
if [ "${1:-}" != --browser ]; then
  command -v tmux >/dev/null 2>&1 || need+=(tmux)
  [ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  python3 -c 'import json' >/dev/null 2>&1 || need+=(python3)
  # An ISO 2709 reader nobody here wrote, for reading the export's ISO 2709 back.
  command -v yaz-marcdump >/dev/null 2>&1 || need+=(yaz)
  # zempo-serve: YAZ's frontend server library; its tests: xmllint, a browser and node; its
  # benchmark: Zebra.
  command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
  [ -e /usr/include/yaz/backend.h ] || need+=(libyaz-dev)
  command -v xmllint >/dev/null 2>&1 || need+=(libxml2-utils)
  command -v zebrasrv >/dev/null 2>&1 || need+=(idzebra-2.0)
  command -v chromium >/dev/null 2>&1 || need+=(chromium)
  command -v node >/dev/null 2>&1 || need+=(nodejs)
  command -v npm >/dev/null 2>&1 || need+=(npm)
  # Two more MARC readers for the marc21, marcxml and mij exports: Catmandu (its ISO, XML and
  # MiJ importers) and MARC::Lint.
  perl -MCatmandu::Importer::MARC -e1 >/dev/null 2>&1 || need+=(libcatmandu-marc-perl)
  perl -MMARC::Lint -e1 >/dev/null 2>&1 || need+=(libmarc-lint-perl)
  if [ "${ZEMPORAL_WITH_FUZZ:-0}" = 1 ]; then
    command -v clang++ >/dev/null 2>&1 || need+=(clang)
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
  fi
fi

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
fi

# The web page's test drives Debian's chromium through puppeteer-core, which downloads no
# browser; it lives in tests/serve/node_modules, out of the committed files.
if [ "${1:-}" != --browser ] && [ ! -d "$(dirname "$0")/../tests/serve/node_modules/puppeteer-core" ]; then
  (cd "$(dirname "$0")/../tests/serve" && npm ci --no-audit --no-fund --loglevel=error)
fi
