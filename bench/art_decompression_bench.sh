#!/usr/bin/env bash
# Benchmark (prints figures; not a test): events/s of the two decompression
# modules in art jobs over simulated events (jobs/tarn_sim.fcl, 5 V1720 boards
# x 20000 samples per event): TarnDecompression on table-coded products
# (sample values and differences, tables from a statistics job) and
# TarnExpDecomp on exponential-code products, which the test producer
# TarnTestCompressed makes (so the build needs its tests, TARNDAQ_TESTS on).
# Every job compares the rebuilt fragments with the simulated ones. Module
# times come from art's module summary; MB/s counts raw 16-bit samples.
#
#   bash bench/art_decompression_bench.sh [events (1000)] [statistics events (200)]
# Environment: BUILD_DIR (build) holds bin/art and the plug-ins.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
EVENTS=${1:-1000}
STAT_EVENTS=${2:-200}
ART="$BUILD_DIR/bin/art"
[ -e "$BUILD_DIR/lib/libtarndaq_ArtModules_test_TarnTestCompressed_module.so" ] || {
  echo "art_decompression_bench: $BUILD_DIR has no test plug-ins (configure with TARNDAQ_TESTS=ON)" >&2
  exit 2
}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export FHICL_FILE_PATH="$ROOT/jobs"
unset TARNDAQ_PLUGIN_PATH
cd "$WORK"

"$ART" -c statistics.fcl -n "$STAT_EVENTS" >/dev/null 2>statistics.log

# One job: simulate, make the compressed product with the given producer,
# decompress it with the given decompressor (labels coder and decoder), and
# compare the result with the simulated fragments.
bench_job() {
  local coder=$1 decoder=$2
  cat >bench.fcl <<EOF
#include "tarn_sim.fcl"
process_name: Bench
source: @local::tarn_sim
services: { scheduler: { progressEvery: 0 } }
physics: {
  producers: {
    coder: $coder
    decoder: $decoder
  }
  analyzers: {
    cmp: { module_type: TarnTestCompare expected: "daq:V1720" actual: "decoder:V1720" }
  }
  p1: [coder, decoder]
  e1: [cmp]
}
EOF
  "$ART" -c bench.fcl -n "$EVENTS" >bench.out 2>bench.log
  grep -q "^TestCompare decoder:V1720 events $EVENTS fragments [0-9]* differing 0$" bench.out || {
    echo "round trip failed:" >&2
    cat bench.out bench.log >&2
    exit 1
  }
}

# ms per event of the module with the given label, from art's module summary.
module_ms() { awk -v m="$1" '$1 == m && NF >= 7 { print $NF }' bench.log; }

print_row() {
  local coding=$1 module=$2 ms
  ms=$(module_ms decoder)
  awk -v c="$coding" -v name="$module" -v ms="$ms" -v s=100000 \
    'BEGIN { printf "%-14s %-18s %10.3f %10.1f %12.1f\n", c, name, ms, 1000 / ms,
                    2 * s / (ms * 1000) }'
}

printf '%s\n' "art decompression benchmark: $EVENTS simulated events (jobs/tarn_sim.fcl, 100000 samples each), tables from $STAT_EVENTS events"
printf '%-14s %-18s %10s %10s %12s\n' coding module "ms/event" "events/s" "MB/s raw"
for coding in values differences; do
  if [ $coding = values ]; then table=probsdaqV1720_huff_reg.txt diffs=false; else
    table=probsdaqV1720_huff_diff.txt diffs=true; fi
  bench_job "{ module_type: TarnCompression module_label: \"coder\" instance_name: \"V1720\"
              table_file: \"$table\" use_diffs: $diffs }" \
            "{ module_type: TarnDecompression compressed_label: \"coder\" instance_name: \"V1720\"
              table_file: \"$table\" }"
  print_row $coding TarnDecompression
done
bench_job '{ module_type: TarnTestCompressed fragments: "daq:V1720" code: pod bits: 12 algo: 1 }' \
          '{ module_type: TarnExpDecomp compressed_label: "coder" instance_name: "V1720" }'
print_row "exp code" TarnExpDecomp
