#!/usr/bin/env bash
# What one key costs the terminal host: the built zempo runs in a pseudo-terminal (script(1),
# 80 x 25, TERM=xterm-256color, a UTF-8 locale) on a database of a million records, and is
# given Enter $KEYS times, one key every $GAP_MS ms, then X. The same run with no Enter is
# subtracted, so start and end do not count. Reported per Enter:
#   - poll and write calls (strace -f), goal <= 2 and <= 3;
#   - bytes written to the terminal against the floor that key_bytes_floor computes from the
#     screens themselves (the fewest bytes any updater must send for these colours on this
#     terminal, the PC's colours as the nearest of the 256; see tools/key_bytes_floor.cpp),
#     goal <= 1.1 x;
#   - CPU time (user + system, without strace, median of $RUNS pairs), goal <= 0.3 ms.
#   KEYS=261 RUNS=3 GAP_MS=20 BUILD_DIR=build BENCH_DIR=/tmp/zemporal-bench scripts/bench-keys.sh
# KEY=f times the F key instead (each one turns the F view on or off: the record through the
# base's format, or the listing back), and VIEW=f the Enters in the F view (F typed once first,
# in both runs of a pair); the byte floor is the listing's, so it is left out for them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-database.sh
keys=${KEYS:-261}
runs=${RUNS:-3}
gap_ms=${GAP_MS:-20}
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/zemporal-bench}
records=1000000
key=${KEY:-enter}
view=${VIEW:-}
case "$key" in enter) key_byte=$'\r' ;; f) key_byte=f ;; *) echo "KEY is enter or f" >&2; exit 1 ;; esac

if ! command -v strace >/dev/null; then
  apt-get install -y strace >/dev/null || { apt-get update >/dev/null && apt-get install -y strace >/dev/null; }
fi
command -v script >/dev/null || { echo "script(1) (util-linux) is needed" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target zempo make_bench_db key_bytes_floor >/dev/null
zempo=$(realpath "$build/zempo")
bench_database "$build" "$bench" "$records"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gap=$(awk -v ms="$gap_ms" 'BEGIN { printf "%.3f", ms / 1000 }')
# Runs `command` (a shell line) in a pseudo-terminal of 80 x 25 while typing `count` Enters.
in_terminal() {
  local count=$1 command=$2
  {
    sleep 0.5
    if [ -n "$view" ]; then printf '%s' "$view"; sleep 0.3; fi
    for ((i = 0; i < count; i++)); do printf '%s' "$key_byte"; sleep "$gap"; done
    sleep 0.3
    printf x
    sleep 0.5
  } | TERM=xterm-256color LC_ALL=C.UTF-8 script -q -e -c "stty rows 25 cols 80; $command" /dev/null >/dev/null
}

# poll calls, write calls and bytes written to the terminal in a run of `count` Enters.
traced() {
  local count=$1 trace="$work/trace.$1"
  in_terminal "$count" "exec strace -f -o $trace -e trace=poll,ppoll,select,pselect6,write,writev $zempo $base"
  awk '/ poll\(| ppoll\(| select\(| pselect6\(/ { polls++ }
       / write\(| writev\(/ { writes++; if ($NF > 0) bytes += $NF }
       END { printf "%d %d %d\n", polls, writes, bytes }' "$trace"
}

# User + system seconds of zempo in a run of `count` Enters.
cpu() {
  local count=$1
  in_terminal "$count" "bash -c 'TIMEFORMAT=\"%3U %3S\"; { time $zempo $base 2>/dev/null; } 2> $work/cpu'"
  awk '{ print $1 + $2 }' "$work/cpu"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

read -r polls0 writes0 bytes0 <<<"$(traced 0)"
read -r polls1 writes1 bytes1 <<<"$(traced "$keys")"
floor=0
if [ "$key" = enter ] && [ -z "$view" ]; then
  floor=$("$build/tools/key_bytes_floor" "$base" "$keys" 256)  # xterm-256color: the 256 palette
fi
per_key=()
for ((r = 1; r <= runs; r++)); do
  c0=$(cpu 0)
  c1=$(cpu "$keys")
  per_key+=("$(awk -v a="$c0" -v b="$c1" -v n="$keys" 'BEGIN { printf "%.4f", (b - a) * 1000 / n }')")
done
cpu_ms=$(printf '%s\n' "${per_key[@]}" | median)

awk -v n="$keys" -v p0="$polls0" -v p1="$polls1" -v w0="$writes0" -v w1="$writes1" \
    -v b0="$bytes0" -v b1="$bytes1" -v floor="$floor" -v cpu="$cpu_ms" -v runs="${per_key[*]}" \
    -v name="$( [ "$key" = enter ] && echo Enter || echo F )" -v where="${view:+ in the F view}" 'BEGIN {
  polls = (p1 - p0) / n; writes = (w1 - w0) / n; bytes = (b1 - b0) / n
  printf "keys: %d %s%s on %s records\n", n, name, where, "1000000"
  printf "poll per %s:  %.2f (goal <= 2)\n", name, polls
  printf "write per %s: %.2f (goal <= 3)\n", name, writes
  if (floor > 0) printf "bytes per %s: %.1f, floor %.1f, ratio %.3f (goal <= 1.1)\n", name, bytes, floor / n, (b1 - b0) / floor
  else printf "bytes per %s: %.1f\n", name, bytes
  printf "CPU per %s:   %.4f ms, median of runs %s (goal <= 0.3)\n", name, cpu, runs
}'
