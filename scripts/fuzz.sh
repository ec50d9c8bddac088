#!/bin/bash
# Runs the libFuzzer targets of fuzz/ and prints what they did.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# Builds build-fuzz (clang, TARNDAQ_FUZZ) when needed, writes fresh seeds with
# make_seeds, runs each target (all of them by default) for the given time
# (default 60 s) on its corpus, and prints one line per target: executions,
# executions per second, corpus size and findings. Corpora grow across runs
# in build-fuzz/runs/corpus/<target>; an input that makes a target fail is
# saved as build-fuzz/runs/crashes/<target>-*; copy it into
# tests/fuzz/<target>/regressions/ once the fault is fixed, so that ctest
# replays it for good. Each run is logged in build-fuzz/runs/<target>.log and
# its figures are added to build-fuzz/runs/totals.txt.
# JOBS (default 1) runs that many targets at once. The fuzzers run at nice 10,
# so that they take only what the machine has to spare.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$here/build-fuzz}
seconds=${1:-60}
shift || true
all=(table decoder exp_decode fragment compressed fhicl datafile rpc event_message fragment_wire
  stream_frame)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
jobs=${JOBS:-1}

# A build directory configured from another source tree (a copy) would fuzz
# that tree's code: its configuration is dropped, the runs and corpora kept.
cache=$build/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache"; then
  echo "fuzz.sh: $build was configured from another source tree; configuring it for $here" >&2
  rm -rf "$cache" "$build/CMakeFiles" "$build/build.ninja"
fi
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DTARNDAQ_FUZZ=ON \
    -DTARNDAQ_TESTS=OFF -DTARNDAQ_BENCH=OFF >/dev/null
fi
fuzz_targets=()
for t in "${targets[@]}"; do fuzz_targets+=("${t}_fuzz"); done
ninja -C "$build" -j2 make_seeds "${fuzz_targets[@]}" >/dev/null

# The number of files a glob pattern matches (0 when it matches none).
count_files() {
  local n=0 f
  for f in $1; do [ -e "$f" ] && n=$((n + 1)); done
  echo "$n"
}

runs=$build/runs
mkdir -p "$runs/crashes" "$runs/seeds"
"$build/fuzz/make_seeds" "$runs/seeds" "$here"

# Longest input a target is given; the data files need room for their pages.
max_len() {
  case $1 in
    datafile) echo 65536 ;;
    fhicl | rpc | table) echo 8192 ;;
    *) echo 2048 ;;
  esac
}

run_one() {
  local t=$1 corpus=$runs/corpus/$1 log=$runs/$1.log
  mkdir -p "$corpus"
  local extra=()
  for d in "$here/tests/fuzz/$t/seeds" "$here/tests/fuzz/$t/regressions"; do
    [ -d "$d" ] && extra+=("$d")
  done
  local before
  before=$(count_files "$runs/crashes/$t-*")
  # -close_fd_mask=3: the readers write notes and log lines on the standard
  # streams, which would slow the runs down; libFuzzer and the sanitizers
  # still report on their own copy of standard error. Replaying a saved
  # input with the target shows the target's own message.
  nice -n 10 "$build/fuzz/${t}_fuzz" "$corpus" "$runs/seeds/$t" "${extra[@]}" \
    -max_total_time="$seconds" -max_len="$(max_len "$t")" -print_final_stats=1 \
    -close_fd_mask=3 -rss_limit_mb=2048 -timeout=20 \
    -artifact_prefix="$runs/crashes/$t-" >"$log" 2>&1 || true
  local execs secs after
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/.*Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  [ -z "$execs" ] && execs=0
  [ -z "$secs" ] && secs=$seconds
  after=$(count_files "$runs/crashes/$t-*")
  printf '%s %s %s %s %s\n' "$t" "$execs" "$secs" "$(count_files "$corpus/*")" "$((after - before))" \
    >"$runs/$t.result"
  echo "$(date -u +%FT%TZ) $t $execs $secs $((after - before))" >>"$runs/totals.txt"
}

pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
wait

printf '%-12s %12s %10s %8s %9s\n' target executions execs/s corpus findings
for t in "${targets[@]}"; do
  read -r name execs secs corpus found <"$runs/$t.result"
  [ "$secs" -gt 0 ] || secs=1
  printf '%-12s %12s %10s %8s %9s\n' "$name" "$execs" "$((execs / secs))" "$corpus" "$found"
done
if [ "$(count_files "$runs/crashes/*")" -gt 0 ]; then
  echo "inputs that made a target fail: $runs/crashes/"
fi
