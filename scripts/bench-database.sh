# Sourced by the benchmark scripts: bench_database BUILD BENCH RECORDS builds the generator
# (tools/make_bench_db) and makes the database of RECORDS records in BENCH once, again only when
# the generator has changed since. Sets `base` (the database's path without its extension) and
# `bench_database_made` (1 when it was made now, so that files made from it are stale).
bench_database() {
  local build=$1 bench=$2 records=$3
  cmake --build "$build" -j"$(nproc)" --target make_bench_db >/dev/null
  mkdir -p "$bench"
  base="$bench/BENCH$records"
  bench_database_made=0
  if [ ! -s "$base.MST" ] || [ ! -s "$base.XRF" ] || [ "$base.MST" -ot tools/make_bench_db.cpp ]; then
    echo "making $records records in $base.MST ..."
    "$build/tools/make_bench_db" "$bench" "BENCH$records" "$records"
    bench_database_made=1
  fi
}
