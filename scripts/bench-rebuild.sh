#!/usr/bin/env bash
# Times the rebuild of an index from a ten-line select table (tests/bench/ten_lines.fst, in
# the style of the catalogues' own) over a database of a million records (tools/make_bench_db,
# made once in $BENCH_DIR as scripts/bench-dump.sh makes it) against the jsonl export of the
# same base, both with the default threads, $RUNS paired rounds. The rebuild runs as
# `zempo-dump --terms --fst=ten_lines.fst BASE <FF>`: the whole dictionary is made and none of
# it written (no key starts with byte FFh), so that what is timed is the rebuild. Prints the
# medians, the median of the rounds' ratios (limit 4) and the peak resident memory of the
# rebuild (limit 1 GiB).
#   RECORDS=1000000 RUNS=5 BUILD_DIR=build BENCH_DIR=/tmp/zemporal-bench scripts/bench-rebuild.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-database.sh
records=${RECORDS:-1000000}
runs=${RUNS:-5}
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/zemporal-bench}
ratio_limit=4
rss_limit_mib=1024

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target zempo-dump >/dev/null
dump="$build/zempo-dump"
[ -x "$dump" ] || dump="$build/src/zempo-dump"
bench_database "$build" "$bench" "$records"
fst=tests/bench/ten_lines.fst
terms=$("$dump" --terms --fst="$fst" "$base" | wc -l)
echo "database: $records records, .MST $(stat -c %s "$base.MST") bytes; the rebuild makes $terms terms"

rss_file=$(mktemp)
trap 'rm -f "$rss_file"' EXIT
elapsed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$rss_file" "$@" >/dev/null 2>/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

cat "$base.MST" "$base.XRF" >/dev/null
jsonl_times="" rebuild_times="" ratios="" peak=0
for ((i = 1; i <= runs; i++)); do
  j=$(elapsed "$dump" -f jsonl "$base")
  r=$(elapsed "$dump" --terms --fst="$fst" "$base" $'\xff')
  kib=$(cat "$rss_file")
  [ "$kib" -gt "$peak" ] && peak=$kib
  jsonl_times+="$j " rebuild_times+="$r "
  ratios+="$(awk -v a="$r" -v b="$j" 'BEGIN { printf "%.3f", a / b }') "
done
jm=$(echo $jsonl_times | tr ' ' '\n' | median)
rm_=$(echo $rebuild_times | tr ' ' '\n' | median)
ratio=$(echo $ratios | tr ' ' '\n' | median)
mib=$((peak / 1024))
verdict=$(awk -v r="$ratio" -v l="$ratio_limit" -v m="$mib" -v ml="$rss_limit_mib" \
  'BEGIN { print (r <= l && m <= ml) ? "within" : "OVER" }')
echo "$runs rounds, $(nproc) processors, default threads"
printf 'jsonl export  median %7.3f s  runs (ms): %s\n' "$(awk -v us="$jm" 'BEGIN { print us / 1e6 }')" \
  "$(for t in $jsonl_times; do printf '%d ' $((t / 1000)); done)"
printf 'rebuild       median %7.3f s  ratio %5.2f x jsonl (limit %s)  peak %4d MiB (limit %d)  %s  runs (ms): %s\n' \
  "$(awk -v us="$rm_" 'BEGIN { print us / 1e6 }')" "$ratio" "$ratio_limit" "$mib" "$rss_limit_mib" "$verdict" \
  "$(for t in $rebuild_times; do printf '%d ' $((t / 1000)); done)"
