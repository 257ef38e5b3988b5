#!/usr/bin/env bash
# Times zempo-dump on a database of a million records against cat of the same two files:
# builds zempo-dump and the generator (tools/make_bench_db.cpp, on the tests' fixture writer),
# makes the database once (kept in $BENCH_DIR), then runs cat, the listing and the JSON Lines
# in turn, $RUNS times, all to /dev/null, and prints the median of each and its ratio to cat;
# both formats once with the default threads (one a processor) and once with --jobs 1.
#   RECORDS=1000000 RUNS=5 BUILD_DIR=build BENCH_DIR=/tmp/zemporal-bench scripts/bench-dump.sh
set -euo pipefail
cd "$(dirname "$0")/.."
records=${RECORDS:-1000000}
runs=${RUNS:-5}
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/zemporal-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target zempo-dump zemporal_core >/dev/null
dump="$build/zempo-dump"
[ -x "$dump" ] || dump="$build/src/zempo-dump"
mkdir -p "$bench"
generator="$bench/make_bench_db"
g++ -O2 -std=c++20 -Isrc -Itests tools/make_bench_db.cpp tests/support/isis_writer.cpp \
  "$build/src/libzemporal_core.a" -o "$generator"

base="$bench/BENCH$records"
if [ ! -s "$base.MST" ] || [ ! -s "$base.XRF" ] || [ "$base.MST" -ot tools/make_bench_db.cpp ]; then
  echo "making $records records in $base.MST ..."
  "$generator" "$bench" "BENCH$records" "$records"
fi
mst_bytes=$(stat -c %s "$base.MST")
xrf_bytes=$(stat -c %s "$base.XRF")
listing_bytes=$("$dump" "$base" | wc -c)
jsonl_bytes=$("$dump" -f jsonl "$base" | wc -c)
echo "database: $records records, .MST $mst_bytes bytes, .XRF $xrf_bytes bytes"
echo "output:   listing $listing_bytes bytes, jsonl $jsonl_bytes bytes"

# Microseconds that a command takes, its output to /dev/null.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

cat "$base.MST" "$base.XRF" >/dev/null  # into the page cache, so that every run reads from memory
cat_times=() listing_times=() jsonl_times=() listing1_times=() jsonl1_times=()
for ((i = 1; i <= runs; i++)); do
  cat_times+=("$(elapsed cat "$base.MST" "$base.XRF")")
  listing_times+=("$(elapsed "$dump" "$base")")
  jsonl_times+=("$(elapsed "$dump" --format jsonl "$base")")
  listing1_times+=("$(elapsed "$dump" --jobs 1 "$base")")
  jsonl1_times+=("$(elapsed "$dump" --jobs 1 --format jsonl "$base")")
done
cat_median=$(printf '%s\n' "${cat_times[@]}" | median)

report() {
  awk -v name="$1" -v us="$2" -v cat="$cat_median" -v bytes="$mst_bytes" -v all="$3" \
    'BEGIN { printf "%-8s median %7.3f s  %5.1f x cat  %6.0f MB/s of .MST   runs (ms): %s\n", name, us / 1e6, us / cat, bytes / us, all }'
}
ms() { for t in "$@"; do printf '%d ' $((t / 1000)); done; }
echo "median of $runs runs, each to /dev/null; $(nproc) processors (zempo-dump: one thread a processor, at most 16):"
for name in cat listing jsonl listing1 jsonl1; do
  declare -n times="${name}_times"
  report "$name" "$(printf '%s\n' "${times[@]}" | median)" "$(ms "${times[@]}")"
done
echo "(listing1, jsonl1: with --jobs 1)"
