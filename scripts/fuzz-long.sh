#!/usr/bin/env bash
# A long fuzzing run: every fuzz target (or the ones named after SECONDS) for SECONDS seconds
# (default 600), all at the same time, after the build; fuzz/run.sh tells the variables that
# bound it by executions instead and run a few targets at a time:
#   ZEMPORAL_FUZZ_RUNS=10000000 ZEMPORAL_FUZZ_PARALLEL=6 scripts/fuzz-long.sh 86400
# (ZEMPORAL_FUZZ_WORKERS=2 besides: each target as two processes, half the executions each)
# Prints executions and time per target; a failing input is kept in fuzz/regressions/<target>/
# and the run ends with status 1. Needs clang and libFuzzer:
#   ZEMPORAL_WITH_FUZZ=1 scripts/install-deps.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ZEMPORAL_WITH_FUZZ=1 scripts/install-deps.sh
exec fuzz/run.sh "${1:-600}" "${@:2}"
