#!/usr/bin/env bash
# Builds everything and runs every test: the normal build first, then the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a short
# while (ZEMPORAL_FUZZ_SECONDS, default 25, all targets at once; scripts/fuzz-long.sh for a
# long run).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# clang and libFuzzer too, for the fuzz targets.
export ZEMPORAL_WITH_FUZZ=1
scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The same tests, the terminal ones under tmux included, with every read and write checked.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMPORAL_SANITIZE=ON -DZEMPORAL_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} ctest --test-dir build-asan --output-on-failure -j"$jobs"

fuzz/run.sh "${ZEMPORAL_FUZZ_SECONDS:-25}"
