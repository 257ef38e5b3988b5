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
  fresh_page_cache "$base.MST" "$base.XRF"
}

# The files' pages dropped from the page cache and read back once, so that every benchmark
# starts from the cache a fresh read makes. Pages cached for hours get split and scattered on
# this machine: cat of the two files took 57-77 ms from such a cache and 28-54 ms after a fresh
# read, and the programs timed against it move less, so every ratio moved with the cache's age.
fresh_page_cache() {
  python3 - "$@" <<'PY'
import os, sys
for name in sys.argv[1:]:
    fd = os.open(name, os.O_RDONLY)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    while os.read(fd, 1 << 20):
        pass
    os.close(fd)
PY
}
