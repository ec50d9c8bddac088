#!/usr/bin/env bash
# The compression chain on simulated detector events, run with the art program
# of an existing build and the job files in jobs/:
#   1. statistics.fcl  code statistics of STAT_EVENTS simulated events, written
#                      as Huffman tables for sample values, for differences,
#                      for the residuals of the predictors of orders 2 and 3
#                      and for those of the fitted linear predictor (with its
#                      coefficients in probsdaqV1720_lpc.txt), and a rANS
#                      frequency table of the latter's residuals
#                      (probsdaqV1720_ans_lpc.txt);
#   2. compress.fcl    EVENTS simulated events compressed in the coding whose
#                      table codes the statistics sample in fewest bits per
#                      sample (exactly, by the statistics job's summary),
#                      written to the data file compressed.art (compressed
#                      V1720 data, trigger and TDC fragments; no raw V1720
#                      data);
#   3. decompress.fcl  the data file read back, decompressed, checked by the
#                      consistency filter, dumped, and every rebuilt fragment
#                      compared bit for bit with the original, made again by
#                      replaying the simulation; the code table is the one
#                      recorded in the data file, checked against the table
#                      file of the prefix codes (lpc_ans names none).
# Ends with a summary; exits 1 when a job fails, a fragment differs from its
# original or the filter rejects an event.
#
# Environment: BUILD_DIR (build) holds bin/art and the plug-ins; OUT
# (build/main-job) receives every file; EVENTS (1000) and STAT_EVENTS (200)
# are the event counts; CODING (auto) chooses the coding: "auto" takes the
# smallest by the statistics, "values", "diffs" (also "differences"),
# "order2", "order3", "lpc" or "lpc_ans" (the fitted predictor's residuals
# with the rANS coder) force one; directories in FHICL_FILE_PATH are
# searched for job files before jobs/
# (to run the chain with other simulation settings). Installed, the programs
# and job files are the installation's and OUT defaults to ./main-job.
set -euo pipefail
# shellcheck source=SCRIPTDIR/paths.sh
source "$(dirname "$(readlink -f "$0")")/paths.sh"
if [ "$TARN_INSTALLED" = 0 ]; then
  cd "$TARN_ROOT"
  BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
  TARN_BIN=$BUILD_DIR/bin
fi
OUT=${OUT:-$TARN_OUT_BASE/main-job}
EVENTS=${EVENTS:-1000}
STAT_EVENTS=${STAT_EVENTS:-200}
CODING=${CODING:-auto}
case "$CODING" in
  auto | values | differences | order2 | order3 | lpc | lpc_ans) ;;
  diffs) CODING=differences ;;
  *)
    echo "CODING must be auto, values, diffs (also differences), order2, order3, lpc or lpc_ans, not '$CODING'" >&2
    exit 2
    ;;
esac
ART="$TARN_BIN/art"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
export FHICL_FILE_PATH="${FHICL_FILE_PATH:+$FHICL_FILE_PATH:}$TARN_JOBS"
cd "$OUT"

# Runs the art program with the given arguments; its standard error goes to
# the log file $1. On failure prints the log's last lines and exits.
run_art() {
  local log=$1
  shift
  if ! "$ART" "$@" 2>"$log"; then
    echo "art $* failed; the end of $OUT/$log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

# Field $2 of the line of coding $1 in the statistics job's summary file: the
# exact size of the statistics sample coded with each table written (the sum
# of count times code length over the samples seen; for lpc_ans the
# information content with the frequency table).
summary_field() {
  awk -v c="$1" -v f="$2" '$1 == c { for (i = 2; i < NF; ++i) if ($i == f) print $(i + 1) }' \
    probsdaqV1720_summary.txt
}

# Bits per sample of coding $1 on the statistics sample, with three decimals.
bits_per_sample() {
  awk -v b="$(summary_field "$1" bits_per_sample)" 'BEGIN { if (b == "") print "nan"; else printf "%.3f", b }'
}

# The share of the compress job's time taken by the simulation source, the
# compression and the writing of the data file, from art's event and module
# summaries in the log $1 (the source's time is what the modules leave).
stage_shares() {
  awk '/^Event summary:/ { for (i = 1; i < NF; ++i) if ($(i + 1) == "s") total = $i }
       $2 == "TarnCompression" && NF >= 7 { comp += $6 }
       $2 == "RootOutput" && NF >= 7 { out += $6 }
       END { if (total <= 0) exit
             sim = total - comp - out; if (sim < 0) sim = 0
             printf "%.3f s: simulation %.0f %%, compression %.0f %%, writing the data file %.0f %%",
                    total, 100 * sim / total, 100 * comp / total, 100 * out / total }' "$1"
}

# A number of bytes in MB (10^6 bytes), with one decimal.
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }

echo "== 1/3 code statistics of $STAT_EVENTS simulated events (statistics.fcl)"
run_art statistics.log -c statistics.fcl -n "$STAT_EVENTS" >/dev/null
BITS_VALUES=$(bits_per_sample values)
BITS_DIFFS=$(bits_per_sample differences)
BITS_ORDER2=$(bits_per_sample order2)
BITS_ORDER3=$(bits_per_sample order3)
BITS_LPC=$(bits_per_sample lpc)
BITS_LPC_ANS=$(bits_per_sample lpc_ans)
if [ "$CODING" = auto ]; then
  # The coding of fewest bits on the statistics sample, compared exactly.
  CODING=$(awk '$1 == "smaller" { print $2 }' probsdaqV1720_summary.txt)
  case "$CODING" in
    values | differences | order2 | order3 | lpc | lpc_ans) ;;
    *) echo "no coding named in $OUT/probsdaqV1720_summary.txt" >&2; exit 1 ;;
  esac
  HOW="the smallest"
else
  HOW="as asked"
fi
case "$CODING" in
  values) USE_DIFFS=false TABLE=probsdaqV1720_huff_reg.txt CODED="sample values" ;;
  differences) USE_DIFFS=true TABLE=probsdaqV1720_huff_diff.txt CODED="differences" ;;
  lpc_ans) USE_DIFFS=false TABLE=probsdaqV1720_ans_lpc.txt CODED="lpc_ans residuals" ;;
  *) USE_DIFFS=false TABLE=probsdaqV1720_huff_$CODING.txt CODED="$CODING residuals" ;;
esac
# The fitted predictor's coefficients, for the lpc codings only.
LPC_LINE=
if [ "$CODING" = lpc ] || [ "$CODING" = lpc_ans ]; then
  LPC_LINE='physics.producers.huffV1720.lpc_file: "probsdaqV1720_lpc.txt"'
  CODED="$CODED (order $(awk '$1 == "order" { print $2 }' probsdaqV1720_lpc.txt))"
fi
# The decompression reads the table recorded in the data file; naming the
# table file as well makes it check the two agree. A frequency table is
# taken from the data file alone.
UNHUFF_TABLE_LINE="physics.producers.unhuffV1720.table_file: \"$TABLE\""
[ "$CODING" != lpc_ans ] || UNHUFF_TABLE_LINE=
SIZES_LINE="sample values $BITS_VALUES, differences $BITS_DIFFS, order2 $BITS_ORDER2, order3 $BITS_ORDER3, lpc $BITS_LPC, lpc_ans $BITS_LPC_ANS bits/sample"
echo "   $SIZES_LINE: coding $CODED ($HOW)"

# The job files with the chosen coding.
cat >compress-job.fcl <<EOF
#include "compress.fcl"
physics.producers.huffV1720.use_diffs: $USE_DIFFS
physics.producers.huffV1720.coding: "$CODING"
physics.producers.huffV1720.table_file: "$TABLE"
$LPC_LINE
EOF
cat >decompress-job.fcl <<EOF
#include "decompress.fcl"
$UNHUFF_TABLE_LINE
EOF

echo "== 2/3 compress $EVENTS simulated events into compressed.art (compress.fcl)"
run_art compress.log -c compress-job.fcl -n "$EVENTS" >/dev/null

echo "== 3/3 decompress, check, dump and compare with the originals (decompress.fcl)"
JOB3=0
"$ART" -c decompress-job.fcl -s compressed.art >dump.txt 2>decompress.log || JOB3=$?

ROUND=$(grep '^Round trip of V1720 data:' dump.txt || true)
SIZES=$(grep '^Compressed V1720 data:' dump.txt || true)
READ=$(sed -n 's/^Event summary: \([0-9]*\) events read, \([0-9]*\) passed.*/\1 \2/p' decompress.log)
EVENTS_READ=${READ% *}
EVENTS_PASSED=${READ#* }
FRAGMENTS=$(echo "$ROUND" | sed -n 's/.* \([0-9]*\) fragments compared.*/\1/p')
IDENTICAL=$(echo "$ROUND" | sed -n 's/.*, \([0-9]*\) identical.*/\1/p')
SAMPLES=$(echo "$SIZES" | sed -n 's/.*: \([0-9]*\) samples.*/\1/p')
RAW_BYTES=$(echo "$SIZES" | sed -n 's/.* \([0-9]*\) bytes raw.*/\1/p')
COMP_BYTES=$(echo "$SIZES" | sed -n 's/.* \([0-9]*\) bytes compressed.*/\1/p')
BITS=$(echo "$SIZES" | sed -n 's/.* \([0-9.e+-]*\) bits per sample.*/\1/p')
FILE_BYTES=$(stat -c %s compressed.art)

OK=1
[ "$JOB3" -eq 0 ] || OK=0
[ -n "$ROUND" ] && [ "${IDENTICAL:-x}" = "${FRAGMENTS:-y}" ] || OK=0
[ -n "$READ" ] && [ "$EVENTS_READ" = "$EVENTS_PASSED" ] || OK=0

echo
echo "== summary"
echo "events:              ${EVENTS_READ:-?} simulated, compressed, stored and read back"
echo "code statistics:     $SIZES_LINE ($STAT_EVENTS events): $CODED coded ($HOW)"
if [ -n "$SIZES" ]; then
  echo "raw samples:         $(mb "$RAW_BYTES") ($SAMPLES samples of 16 bits)"
  SHARE=$(awk -v c="$COMP_BYTES" -v r="$RAW_BYTES" 'BEGIN { printf "%.1f", 100 * c / r }')
  BITS=$(awk -v b="$BITS" 'BEGIN { printf "%.3f", b }')
  echo "compressed:          $(mb "$COMP_BYTES") ($BITS bits per sample, $SHARE % of raw)"
fi
echo "data file:           $(mb "$FILE_BYTES") (compressed V1720 data with the trigger and TDC fragments)"
STAGES=$(stage_shares compress.log)
[ -z "$STAGES" ] || echo "compress stage:      $STAGES"
echo "consistency filter:  ${EVENTS_PASSED:-?} of ${EVENTS_READ:-?} events passed"
if [ "$OK" -eq 1 ]; then
  echo "round trip:          OK, $IDENTICAL of $FRAGMENTS fragments identical to the originals, bit for bit"
else
  echo "round trip:          FAILED (${ROUND:-no result}; job exit status $JOB3; see $OUT/decompress.log and dump.txt)"
fi
echo "files written in $OUT:"
for f in compressed.art probsdaqV1720_huff_reg.txt probsdaqV1720_huff_reg_rev.txt \
  probsdaqV1720_huff_diff.txt probsdaqV1720_huff_diff_rev.txt probsdaqV1720_probs_reg.txt \
  probsdaqV1720_probs_diff.txt probsdaqV1720_huff_order2.txt probsdaqV1720_huff_order2_rev.txt \
  probsdaqV1720_probs_order2.txt probsdaqV1720_huff_order3.txt probsdaqV1720_huff_order3_rev.txt \
  probsdaqV1720_probs_order3.txt probsdaqV1720_huff_lpc.txt probsdaqV1720_huff_lpc_rev.txt \
  probsdaqV1720_probs_lpc.txt probsdaqV1720_lpc.txt probsdaqV1720_ans_lpc.txt \
  probsdaqV1720_summary.txt compress-job.fcl decompress-job.fcl \
  dump.txt statistics.log compress.log decompress.log; do
  [ -e "$f" ] && printf '  %-34s %s\n' "$f" "$(mb "$(stat -c %s "$f")")"
done
[ "$OK" -eq 1 ]
