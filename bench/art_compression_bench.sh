#!/usr/bin/env bash
# Benchmark (prints figures; not a test): art jobs that simulate events with
# the main job's simulation settings (jobs/tarn_sim.fcl), compress their V1720
# fragments with TarnCompression and decompress them again with
# TarnDecompression, once coding sample values and once coding differences.
# The time of each module comes from art's module summary; the figures are
# events/s and MB/s (10^6 bytes) of raw 16-bit samples through each module.
#
#   bash bench/art_compression_bench.sh [events (2000)] [statistics events (200)]
# Environment: BUILD_DIR (build) holds bin/art and the plug-ins.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
EVENTS=${1:-2000}
STAT_EVENTS=${2:-200}
ART="$BUILD_DIR/bin/art"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export FHICL_FILE_PATH="$ROOT/jobs"
unset TARNDAQ_PLUGIN_PATH
cd "$WORK"

"$ART" -c statistics.fcl -n "$STAT_EVENTS" >/dev/null 2>statistics.log

# One job: simulate, compress, decompress; the round-trip module counts the
# samples and code bits (and checks the round trip).
bench_job() {
  local use_diffs=$1 table=$2
  cat >bench.fcl <<EOF
#include "tarn_sim.fcl"
process_name: Bench
source: @local::tarn_sim
services: { scheduler: { progressEvery: 0 } }
physics: {
  producers: {
    huffV1720: { module_type: TarnCompression module_label: "huffV1720" instance_name: "V1720"
                 table_file: "$table" use_diffs: $use_diffs }
    unhuffV1720: { module_type: TarnDecompression compressed_label: "huffV1720"
                   instance_name: "V1720" table_file: "$table" }
  }
  analyzers: {
    roundtrip: { module_type: TarnRoundTripCheck decompressed_label: "unhuffV1720"
                 compressed_label: "huffV1720" simulation: @local::tarn_sim }
  }
  p1: [huffV1720, unhuffV1720]
  e1: [roundtrip]
}
EOF
  "$ART" -c bench.fcl -n "$EVENTS" >bench.out 2>bench.log
}

# ms per event of the module with the given label, from art's module summary.
module_ms() { awk -v m="$1" '$1 == m && NF >= 7 { print $NF }' bench.log; }

printf '%s\n' "art compression benchmark: $EVENTS simulated events (jobs/tarn_sim.fcl), tables from $STAT_EVENTS events"
printf '%-14s %-18s %10s %10s %12s %14s\n' coding module "ms/event" "events/s" "MB/s raw" "bits/sample"
for coding in values differences; do
  if [ $coding = values ]; then
    bench_job false probsdaqV1720_huff_reg.txt
  else
    bench_job true probsdaqV1720_huff_diff.txt
  fi
  grep -q " 0 different." bench.out || { echo "round trip failed:" >&2; cat bench.out >&2; exit 1; }
  samples=$(sed -n 's/^Compressed V1720 data: \([0-9]*\) samples.*/\1/p' bench.out)
  bits=$(sed -n 's/.* \([0-9.e+-]*\) bits per sample.*/\1/p' bench.out)
  for m in huffV1720:TarnCompression unhuffV1720:TarnDecompression; do
    ms=$(module_ms "${m%%:*}")
    awk -v c=$coding -v name="${m#*:}" -v ms="$ms" -v s="$samples" -v n="$EVENTS" -v b="$bits" \
      'BEGIN { bytes = 2 * s / n
               printf "%-14s %-18s %10.3f %10.1f %12.1f %14.3f\n", c, name, ms, 1000 / ms,
                      bytes / (ms * 1000), b }'
  done
done
grep '^Event summary' bench.log | sed 's/^/last job: /'
