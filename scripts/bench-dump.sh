#!/usr/bin/env bash
# Times zempo-dump on a database of a million records against cat of the same two files:
# builds zempo-dump and the generator (tools/make_bench_db.cpp: records shaped like a MARC
# catalogue of the web system, tags above 999 included), makes the database once (kept in
# $BENCH_DIR, made again when the generator changes), then runs, $RUNS rounds, cat and each
# path a migration takes in turn, each with the default threads and with --jobs 1, all to
# /dev/null (the notes on stderr too). Prints for each its median time, the median of its
# ratios to the cat of the same round (paired, so that a machine that speeds up or slows down
# during the call moves both alike), the limit it is held to, and the peak resident memory
# (/usr/bin/time) over its runs, held to 64 MiB.
#   RECORDS=1000000 RUNS=7 BUILD_DIR=build BENCH_DIR=/tmp/zemporal-bench scripts/bench-dump.sh
# BEFORE=/path/to/another/zempo-dump times that program too, in the same rounds, so that a
# change is measured against the build before it: its rows are named with a trailing "<".
# PATHS="listing jsonl" times only the paths named.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-database.sh
records=${RECORDS:-1000000}
runs=${RUNS:-7}
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/zemporal-bench}
before=${BEFORE:-}

# name | arguments [| limit | limit with one thread]: every path a migration takes. Each is
# timed with the default threads (limit 1.5 x cat unless given) and with --jobs 1 (limit 8 x
# cat unless given, the name ending in 1).
paths=(
  "listing|-f listing"
  "utf8|-e utf8 -f listing"
  "jsonl|-f jsonl"
  "subfields|-f jsonl --subfields"
  "iso2709|-f iso2709"
  "marc21|-f marc21"
  "marcxml|-f marcxml"
  "mij|-f mij"
  # A display format of about ten constructs (tests/bench/citation.pft), held to its own limits.
  "pft|--pft @tests/bench/citation.pft|2|10"
)
threads_limit=1.5
one_thread_limit=8
rss_limit_mib=64
if [ -n "${PATHS:-}" ]; then
  chosen=()
  for p in "${paths[@]}"; do
    for want in $PATHS; do [ "${p%%|*}" = "$want" ] && chosen+=("$p"); done
  done
  paths=("${chosen[@]}")
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target zempo-dump >/dev/null
dump="$build/zempo-dump"
[ -x "$dump" ] || dump="$build/src/zempo-dump"

bench_database "$build" "$bench" "$records"
mst_bytes=$(stat -c %s "$base.MST")
xrf_bytes=$(stat -c %s "$base.XRF")
echo "database: $records records, .MST $mst_bytes bytes, .XRF $xrf_bytes bytes"
printf 'output:  '
for p in "${paths[@]}"; do
  IFS='|' read -r name args _ <<<"$p"
  # shellcheck disable=SC2086
  printf ' %s %s bytes' "$name" "$("$dump" $args "$base" 2>/dev/null | wc -c)"
done
echo

# name | limit (times cat) | program | arguments
configs=()
programs=("$dump")
[ -n "$before" ] && programs+=("$before")
for p in "${paths[@]}"; do
  IFS='|' read -r name args limit one_limit <<<"$p"
  for program in "${programs[@]}"; do
    mark=""
    [ "$program" != "$dump" ] && mark="<"
    # A build before a path existed is left out of that path's rows.
    # shellcheck disable=SC2086
    "$program" $args "$base" 1 1 >/dev/null 2>&1 || continue
    configs+=("$name$mark|${limit:-$threads_limit}|$program|$args")
    configs+=("${name}1$mark|${one_limit:-$one_thread_limit}|$program|--jobs 1 $args")
  done
done

rss_file=$(mktemp)
trap 'rm -f "$rss_file"' EXIT
# Microseconds that a command takes, its output and its notes to /dev/null; its peak resident
# KiB goes to $rss_file.
elapsed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$rss_file" "$@" >/dev/null 2>/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

cat "$base.MST" "$base.XRF" >/dev/null  # into the page cache, so that every run reads from memory
declare -A times ratios peak
cat_times=""
for ((i = 1; i <= runs; i++)); do
  cat_us=$(elapsed cat "$base.MST" "$base.XRF")
  cat_times+="$cat_us "
  for config in "${configs[@]}"; do
    IFS='|' read -r name limit program args <<<"$config"
    # shellcheck disable=SC2086
    us=$(elapsed "$program" $args "$base")
    times[$name]+="$us "
    ratios[$name]+="$(awk -v a="$us" -v b="$cat_us" 'BEGIN { printf "%.3f", a / b }') "
    kib=$(cat "$rss_file")
    if [ -z "${peak[$name]:-}" ] || [ "$kib" -gt "${peak[$name]}" ]; then peak[$name]=$kib; fi
  done
done

echo "$runs rounds, each run to /dev/null; $(nproc) processors (zempo-dump: one thread a processor, at most 16);"
echo "ratio: the median of each round's time over that round's cat; limit: what the ratio is held to"
printf '%-12s median %7.3f s  runs (ms): %s\n' cat "$(echo $cat_times | tr ' ' '\n' | median | awk '{ print $1 / 1e6 }')" \
  "$(for t in $cat_times; do printf '%d ' $((t / 1000)); done)"
for config in "${configs[@]}"; do
  IFS='|' read -r name limit program args <<<"$config"
  t=$(echo ${times[$name]} | tr ' ' '\n' | median)
  r=$(echo ${ratios[$name]} | tr ' ' '\n' | median)
  mib=$((peak[$name] / 1024))
  verdict=$(awk -v r="$r" -v l="$limit" -v m="$mib" -v ml="$rss_limit_mib" \
    'BEGIN { print (r <= l && m <= ml) ? "within" : "OVER" }')
  printf '%-12s median %7.3f s  ratio %5.2f x cat (limit %s, %s)  peak %4d MiB  runs (ms): %s\n' "$name" \
    "$(awk -v us="$t" 'BEGIN { print us / 1e6 }')" "$r" "$limit" "$verdict" "$mib" \
    "$(for u in ${times[$name]}; do printf '%d ' $((u / 1000)); done)"
done
echo "(names ending in 1: with --jobs 1; in <: the BEFORE program; memory is held to $rss_limit_mib MiB)"
