#!/usr/bin/env bash
# Installs what is missing on a fresh machine, through apt-get; nothing that is present.
#   scripts/install-deps.sh --browser   what building zempo and zempo-dump needs (the demo)
#   scripts/install-deps.sh             that, and what the tests need (GoogleTest, Google
#                                       Benchmark, tmux, python3, yaz); ZEMPORAL_WITH_FUZZ=1 adds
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
