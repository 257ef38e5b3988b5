#!/usr/bin/env bash
# Builds everything and runs every test: the normal build first, then the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a short
# while (ZEMPORAL_FUZZ_SECONDS, default 25, all targets at once; scripts/fuzz-long.sh for a
# long run). Each stage is announced as it starts and timed when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

stage_name=""
stage_start=0
stage() {
  finish_stage
  stage_name=$1
  stage_start=$(date +%s)
  echo "==== $stage_name"
}
finish_stage() {
  if [ -n "$stage_name" ]; then echo "==== $stage_name: done in $(($(date +%s) - stage_start)) s"; fi
  stage_name=""
}
trap 'if [ -n "$stage_name" ]; then echo "==== $stage_name: FAILED after $(($(date +%s) - stage_start)) s"; fi' ERR

stage "installing what is missing"
# clang and libFuzzer too, for the fuzz targets.
export ZEMPORAL_WITH_FUZZ=1
scripts/install-deps.sh

stage "build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build -j"$jobs"
stage "tests"
ctest --test-dir build --output-on-failure -j"$jobs"

# The same tests, the terminal ones under tmux included, with every read and write checked.
stage "sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMPORAL_SANITIZE=ON -DZEMPORAL_BENCHMARKS=OFF \
  -DBUILD_TESTING=ON
cmake --build build-asan -j"$jobs"
stage "tests under the sanitizers"
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} ctest --test-dir build-asan --output-on-failure -j"$jobs"

stage "fuzzing, ${ZEMPORAL_FUZZ_SECONDS:-25} s a target"
fuzz/run.sh "${ZEMPORAL_FUZZ_SECONDS:-25}"
finish_stage
