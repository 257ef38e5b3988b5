#!/usr/bin/env bash
# fuzz/run.sh [SECONDS [TARGET...]]: builds the fuzz targets with clang (libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz, makes their seeds, and runs
# every target (or the ones named) for SECONDS seconds (default 25), all at the same time.
# ZEMPORAL_FUZZ_RUNS=N ends each target after N executions instead (SECONDS still bounds it);
# ZEMPORAL_FUZZ_PARALLEL=N runs N targets at a time; ZEMPORAL_FUZZ_WORKERS=W runs each target as
# W processes sharing its corpus, each with a W-th of the executions (the table sums them, and
# a slot of ZEMPORAL_FUZZ_PARALLEL is one process; "2 dump=8" gives dump eight and the others
# two); ZEMPORAL_FUZZ_BUILD names the folder,
# ZEMPORAL_BUILD_JOBS the compiler jobs (default: every processor).
# Each target's corpus grows in build-fuzz/fuzz/corpus/<target> from run to run. An input
# that fails is copied into fuzz/regressions/<target>/, which the normal tests replay, and
# the run ends with status 1: commit the input with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(database display dump colours edit_field browse index search iso2709 code_page ffi format query select_table)
build=${ZEMPORAL_FUZZ_BUILD:-build-fuzz}

cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "fuzz: no clang++ (scripts/install-deps.sh installs it when ZEMPORAL_WITH_FUZZ=1)" >&2
  exit 1
fi
# The compiler is chosen once, when the folder is made: CMake starts afresh if it changes.
compiler=()
[ -e "$build/CMakeCache.txt" ] || compiler=(-DCMAKE_CXX_COMPILER="$cxx")
cmake -S . -B "$build" "${compiler[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMPORAL_FUZZ=ON \
  -DZEMPORAL_SANITIZE=ON -DZEMPORAL_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"${ZEMPORAL_BUILD_JOBS:-$(nproc)}"

# Every function the coverage list names by its exact name must still be there, or its entry
# exempts nothing (a renamed or moved function): say which.
defined=$(find "$build/src" -name '*.o' -print0 | xargs -0 nm --defined-only 2>/dev/null | awk '{print $NF}' | sort -u)
for name in $(sed -n 's/^fun://p' fuzz/coverage_ignore.txt); do
  grep -qxF -- "$name" <<<"$defined" || echo "fuzz: fuzz/coverage_ignore.txt names no function of the build: $name" >&2
done

out="$build/fuzz"
rm -rf "$out/seeds"
"$out/make_seeds" "$out/seeds"

# Inputs larger than this are cut by libFuzzer (a database input loses the end of its master
# file, never its pointers).
max_len() {
  case "$1" in
    database | display | dump | ffi) echo 65536 ;;
    search) echo 9000 ;;
    format) echo 20000 ;;
    browse) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

# More runs for the inputs that run fast: a damaged directory of 32,767 fields costs an export
# milliseconds, and without this the inputs that hold one take most of the run.
extra_flags() {
  case "$1" in
    dump) echo -entropic_scale_per_exec_time=1 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# ZEMPORAL_FUZZ_WORKERS is a number for every target, or words such as "2 browse=6 dump=8": a
# number for the targets not named, and the processes of those named.
workers_of() {
  local spec count=1
  for spec in ${ZEMPORAL_FUZZ_WORKERS:-1}; do
    case "$spec" in
      "$1"=*) echo "${spec#*=}"; return ;;
      *=*) ;;
      *) count=$spec ;;
    esac
  done
  echo "$count"
}
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  rm -f "$out/artifacts/$t"/*
  dirs=("$out/corpus/$t" "$out/seeds/$t")
  [ -d "fuzz/regressions/$t" ] && dirs+=("fuzz/regressions/$t")
  # shellcheck disable=SC2046
  # At most ZEMPORAL_FUZZ_PARALLEL targets at once (default: all): the next starts when one ends.
  rm -f "$out/$t".*.log
  workers=$(workers_of "$t")
  runs_each=""
  [ -n "${ZEMPORAL_FUZZ_RUNS:-}" ] && runs_each=$(((ZEMPORAL_FUZZ_RUNS + workers - 1) / workers))
  for ((w = 1; w <= workers; w++)); do
    while [ -n "${ZEMPORAL_FUZZ_PARALLEL:-}" ] && [ "$(jobs -rp | wc -l)" -ge "$ZEMPORAL_FUZZ_PARALLEL" ]; do
      wait -n || true
    done
    log="$out/$t.log"
    [ "$workers" -gt 1 ] && log="$out/$t.$w.log"
    # shellcheck disable=SC2046
    "$out/fuzz_$t" $(extra_flags "$t") ${runs_each:+-runs="$runs_each"} -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" "${dirs[@]}" >"$log" 2>&1 &
    pids+=($!)
  done
done

status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || true
done
printf '%-12s %12s %8s %8s %10s %8s\n' target executions seconds coverage corpus crashes
for t in "${targets[@]}"; do
  logs=("$out/$t.log")
  [ "$(workers_of "$t")" -gt 1 ] && logs=("$out/$t".*.log)
  execs="" took=0 cov="" finished=0
  for log in "${logs[@]}"; do
    e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    [ -n "$e" ] || continue
    finished=$((finished + 1))
    execs=$((${execs:-0} + e))
    s=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    [ -n "$s" ] && [ "$s" -gt "$took" ] && took=$s
    # A target that fails on a seed never reports coverage: grep finds nothing, and the table goes on.
    c=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
    [ -n "$c" ] && [ "$c" -gt "${cov:-0}" ] && cov=$c
  done
  [ "$finished" -eq "${#logs[@]}" ] || execs=
  crashes=$(find "$out/artifacts/$t" -type f | wc -l)
  printf '%-12s %12s %8s %8s %10s %8s\n' "$t" "${execs:-?}" "${took:-?}" "${cov:-?}" "$(ls "$out/corpus/$t" | wc -l)" "$crashes"
  for found in "$out/artifacts/$t"/*; do
    [ -e "$found" ] || continue
    mkdir -p "fuzz/regressions/$t"
    cp "$found" "fuzz/regressions/$t/"
    echo "fuzz: $t failed; the input is kept as fuzz/regressions/$t/$(basename "$found") (log: ${logs[*]})" >&2
    grep -h -m 3 -E "zemporal fuzz failure|ERROR: |runtime error" "${logs[@]}" >&2 || true
    status=1
  done
  if [ -z "$execs" ] && [ $status -eq 0 ]; then
    echo "fuzz: $t did not finish its run (log: ${logs[*]})" >&2
    status=1
  fi
done
exit $status
