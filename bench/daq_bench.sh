#!/usr/bin/env bash
# Benchmark (prints figures; not a test): the whole DAQ of scripts/daq-run.sh
# for 1, 2 and 4 V1720 board readers (beside the V1495 reader) and 1 and 2
# event builders, three ways: compressing and writing, writing raw events,
# and compressing without writing. Prints raw MB/s into the event builders,
# MB/s sent to the aggregator and written, and the CPU share of every rank.
#
#   bash bench/daq_bench.sh [seconds per run (5)]
# Environment: BUILD_DIR (build); CPUS: the cores the MPI job may use, as
# taskset takes them (default 0,1: the two cores of the project's machines);
# OUT (build/daq-bench).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
SECONDS_RUN=${1:-5}
CPUS=${CPUS:-0,1}
export OUT=${OUT:-build/daq-bench}
export SKIP_SETUP=1

printf 'DAQ benchmark: %s s per run, MPI job on cores %s of %s\n' "$SECONDS_RUN" "$CPUS" "$(nproc)"
printf '%-8s %-8s %-20s %10s %10s %12s  %s\n' readers builders mode "raw MB/s" "sent MB/s" "written MB/s" \
  "CPU per rank (% of one core)"
port=7200
for mode in "compress+write" "raw+write" "compress"; do
  case "$mode" in
    compress+write) flags=() ;;
    raw+write) flags=(--raw) ;;
    compress) flags=(--no-write) ;;
  esac
  for builders in 1 2; do
    for readers in 1 2 4; do
      port=$((port + 300))
      line=$(DAQ_PORT=$port taskset -c "$CPUS" bash scripts/daq-run.sh -t "$SECONDS_RUN" \
        -b "$readers" -e "$builders" "${flags[@]}" 2>&1 | grep '^figures:' || true)
      if [ -z "$line" ]; then
        printf '%-8s %-8s %-20s run failed (see %s/logs)\n' "$readers" "$builders" "$mode" "$OUT"
        continue
      fi
      get() { sed -n "s/.* $1=\\([^ ]*\\).*/\\1/p" <<<"$line"; }
      printf '%-8s %-8s %-20s %10s %10s %12s  %s\n' "$readers" "$builders" "$mode" "$(get raw_MBps)" \
        "$(get sent_MBps)" "$(get written_MBps)" "$(get cpu | tr ';' ' ')"
    done
  done
done
rm -rf "$OUT/data"
