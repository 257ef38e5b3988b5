#!/usr/bin/env bash
# Times the browser's search against grep -F of the master file, on a database of a million
# records made once by tools/make_bench_db (kept in $BENCH_DIR): the search looks for a text
# that no record holds, so it must rule out every record, as grep must read every byte. Runs
# $RUNS rounds of grep -F, grep -F -i (the same case-insensitive work as the search) and one
# search (tests/bench/search_bench, which also times a plain read of every record); prints the
# medians and the median of each round's ratio of the search to grep -F, held to 1.5.
#   RECORDS=1000000 RUNS=5 BUILD_DIR=build BENCH_DIR=/tmp/zemporal-bench scripts/bench-search.sh
# BEFORE=/path/to/another/search_bench times that build's search too, in the same rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-database.sh
records=${RECORDS:-1000000}
runs=${RUNS:-5}
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/zemporal-bench}
before=${BEFORE:-}
text="texto que nenhum registro tem"  # search_bench looks for the same

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMPORAL_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target search_bench make_bench_db >/dev/null
bench_database "$build" "$bench" "$records"
cat "$base.MST" "$base.XRF" >/dev/null  # into the page cache

seconds() {  # the wall seconds of a command, its output dropped
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true  # grep finds nothing: status 1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
# The search's own seconds (and the plain read's) from one run of search_bench.
search_seconds() { "$1" "$base" 1 | awk -F'[: ]+' '/^search, not found/ { s = $4 } /^plain sequential read/ { p = $4 } END { print s, p }'; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

grep_s="" grepi_s="" search_s="" plain_s="" ratios="" before_s="" before_ratios=""
for ((i = 1; i <= runs; i++)); do
  g=$(seconds grep -F -c "$text" "$base.MST")
  gi=$(seconds grep -F -i -c "$text" "$base.MST")
  read -r s p <<<"$(search_seconds "$build/tests/search_bench")"
  grep_s+="$g " grepi_s+="$gi " search_s+="$s " plain_s+="$p "
  ratios+="$(awk -v a="$s" -v b="$g" 'BEGIN { printf "%.3f", a / b }') "
  if [ -n "$before" ]; then
    read -r bs _ <<<"$(search_seconds "$before")"
    before_s+="$bs "
    before_ratios+="$(awk -v a="$bs" -v b="$g" 'BEGIN { printf "%.3f", a / b }') "
  fi
done
m() { echo $1 | tr ' ' '\n' | median; }
echo "database: $records records, .MST $(stat -c %s "$base.MST") bytes; $runs rounds; the text: \"$text\""
printf 'grep -F        median %.3f s   runs: %s\n' "$(m "$grep_s")" "$grep_s"
printf 'grep -F -i     median %.3f s   runs: %s\n' "$(m "$grepi_s")" "$grepi_s"
printf 'plain read     median %.3f s   (ReadRecord of every record, for scale)\n' "$(m "$plain_s")"
r=$(m "$ratios")
printf 'search         median %.3f s   ratio %.2f x grep -F (limit 1.5, %s)   runs: %s\n' "$(m "$search_s")" "$r" \
  "$(awk -v r="$r" 'BEGIN { print (r <= 1.5) ? "within" : "OVER" }')" "$search_s"
if [ -n "$before" ]; then
  printf 'search before  median %.3f s   ratio %.2f x grep -F   runs: %s\n' "$(m "$before_s")" "$(m "$before_ratios")" "$before_s"
fi
