#!/usr/bin/env bash
# Searches with a present of ten MARC 21 records a second, side by side in one run, on the
# loopback: zempo-serve on a catalogue made by tools/make_bench_db; yaz-ztest, YAZ's own
# frontend with a backend that does nothing (the framework's ceiling; it makes its hits up, so
# it is sent "100", which it takes as a hit count); and Zebra serving the same records exported
# by zempo-dump as MARC 21, on the same queries. Each of $ROUNDS rounds runs $CLIENTS clients
# for $SECONDS s against each server in turn (tests/bench/serve_bench.cpp); it prints every
# round and the medians with their ratios. The servers are stopped at the end, whatever happens.
#   RECORDS=20000 CLIENTS=8 SECONDS=5 ROUNDS=5 BUILD_DIR=build BENCH_DIR=/tmp/zemporal-serve-bench scripts/bench-serve.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-database.sh
records=${RECORDS:-20000}
clients=${CLIENTS:-8}
seconds=${SECONDS_EACH:-${SECONDS:-5}}
rounds=${ROUNDS:-5}
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/zemporal-serve-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMPORAL_BENCHMARKS=ON -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target serve_bench make_bench_db zempo-serve zempo-dump >/dev/null
bench_database "$build" "$bench" "$records"
[ "$bench_database_made" = 1 ] && rm -rf "$bench/zebra"

# Zebra's register of the same records, as MARC 21.
zebra="$bench/zebra"
if [ ! -d "$zebra/reg" ]; then
  mkdir -p "$zebra/reg" "$zebra/lock" "$zebra/tmp" "$zebra/records"
  "$build/zempo-dump" -f marc21 "$base" >"$zebra/records/bench.mrc" 2>/dev/null
  cat >"$zebra/zebra.cfg" <<CFG
profilePath: /usr/share/idzebra-2.0/tab
attset: bib1.att
attset: explain.att
recordType: grs.marcxml.marc21
modulePath: /usr/lib/x86_64-linux-gnu/idzebra-2.0/modules:/usr/lib/idzebra-2.0/modules
register: $zebra/reg:1G
lockDir: $zebra/lock
keyTmpDir: $zebra/tmp
storeData: 1
CFG
  echo "indexing $records records in Zebra ..."
  zebraidx -c "$zebra/zebra.cfg" -d bench update "$zebra/records" >"$bench/zebraidx.log" 2>&1
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
wait_port() {
  for _ in $(seq 100); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "no server on port $1" >&2
  return 1
}
zp=$(free_port); tp=$(free_port); bp=$(free_port)
"$build/zempo-serve" --listen "tcp:127.0.0.1:$zp" "bench=$base" 2>"$bench/zempo-serve.log" & pids+=($!)
yaz-ztest -T -v fatal "tcp:127.0.0.1:$tp" 2>"$bench/yaz-ztest.log" & pids+=($!)
zebrasrv -T -c "$zebra/zebra.cfg" -v fatal "tcp:127.0.0.1:$bp" 2>"$bench/zebrasrv.log" & pids+=($!)
wait_port "$zp"; wait_port "$tp"; wait_port "$bp"

"$build/tests/serve_bench" --clients "$clients" --seconds "$seconds" --rounds "$rounds" \
  --query machado --query "@attr 1=4 brasil" --query lisboa --query "@attr 1=1003 assis" \
  --query sociedade --query "@and economia brasil" --query "@attr 1=21 @attr 5=1 educa" \
  zempo-serve="127.0.0.1:$zp/bench" yaz-ztest="127.0.0.1:$tp/Default=100" zebra="127.0.0.1:$bp/bench"
