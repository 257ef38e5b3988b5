#!/usr/bin/env bash
# Times the browser's search against a plain sequential read of the same records, on a
# database of a million records made once by tools/make_bench_db (kept in $BENCH_DIR): the
# search looks for a text that no record holds, so it reads and compares every record. Prints
# the medians of $RUNS paired runs and their ratio, and cat of the two files for scale.
#   RECORDS=1000000 RUNS=5 BUILD_DIR=build BENCH_DIR=/tmp/zemporal-bench scripts/bench-search.sh
set -euo pipefail
cd "$(dirname "$0")/.."
records=${RECORDS:-1000000}
runs=${RUNS:-5}
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/zemporal-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMPORAL_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target search_bench make_bench_db >/dev/null
mkdir -p "$bench"
base="$bench/BENCH$records"
if [ ! -s "$base.MST" ] || [ ! -s "$base.XRF" ] || [ "$base.MST" -ot tools/make_bench_db.cpp ]; then
  echo "making $records records in $base.MST ..."
  "$build/tools/make_bench_db" "$bench" "BENCH$records" "$records"
fi
start=$(date +%s%N)
cat "$base.MST" "$base.XRF" >/dev/null
end=$(date +%s%N)
echo "cat of both files: $(( (end - start) / 1000000 )) ms"
"$build/tests/search_bench" "$base" "$runs"
