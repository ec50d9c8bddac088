#!/usr/bin/env bash
# Runs the command lines that the top README.md documents, in short versions,
# and checks that each does what the README's text says: the programs of its
# "Programs" table (files written, exit statuses, event counts), the event
# counts of the job files and art's -n (scripts/monitoring.sh passes its
# arguments to `art -c monitoring.fcl`), and every CODING value of the
# compression chain. Runs without a display (TARNDAQ_BATCH=1).
#
#   readme_commands_test.sh <build dir> <source dir>
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
BIN=$BUILD/bin
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export TARNDAQ_BATCH=1 TARNDAQ_PLUGIN_PATH=$BUILD/lib FHICL_FILE_PATH=$SRC/jobs
unset TARNDAQ_DISPLAY_PORT TARNDAQ_DISPLAY_HOST

FAILED=0
fail() {
  echo "FAIL: $*" >&2
  FAILED=1
}
ok() { echo "ok: $*"; }

# Runs "$@" and records its exit status in STATUS, its output in out.txt and
# its standard error in err.txt.
run() {
  STATUS=0
  "$@" >out.txt 2>err.txt || STATUS=$?
}

# expect_status <status> <what>: checks the status of the last run.
expect_status() {
  if [ "$STATUS" -eq "$1" ]; then
    ok "$2 (status $1)"
  else
    fail "$2: status $STATUS, not $1; its standard error ends with:"
    tail -n 5 err.txt >&2
  fi
}

# The number of events read that the last art run's summary gives.
events_read() {
  sed -n 's/^Event summary: \([0-9]*\) events read.*/\1/p' out.txt err.txt | head -n 1
}

# art_events <count> <what> <art arguments...>: runs art, checks status 0 and
# that it read <count> events.
art_events() {
  local want=$1 what=$2
  shift 2
  run "$BIN/art" "$@"
  expect_status 0 "$what"
  local got
  got=$(events_read)
  if [ "$got" = "$want" ]; then
    ok "$what: $want events"
  else
    fail "$what: ${got:-no} events read, not $want"
  fi
}

# --- noisegen mean sd total_samples out_file
run "$BIN/noisegen" 0 3 5000 noise.bin
expect_status 0 "noisegen 0 3 5000 noise.bin"
[ "$(stat -c %s noise.bin 2>/dev/null)" = 10000 ] || fail "noisegen: noise.bin is not 5000 16-bit samples"
[ "$(wc -l <noise.bin2 2>/dev/null)" = 5000 ] || fail "noisegen: noise.bin2 is not 5000 text lines"

# --- codebook training_set table_file [max_samples]
run "$BIN/codebook" noise.bin table.txt
expect_status 0 "codebook noise.bin table.txt"
if [ ! -s table.txt ] || [ ! -s table.txt_reversed.txt ]; then
  fail "codebook: table.txt and table.txt_reversed.txt not both written"
fi
run "$BIN/codebook" noise.bin table1000.txt 1000
expect_status 0 "codebook noise.bin table1000.txt 1000"
run "$BIN/codebook" missing.bin t.txt
[ "$STATUS" -ne 0 ] || fail "codebook on a missing training set exits 0"

# --- roundtrip samples_file table_file [--diffs]
run "$BIN/roundtrip" noise.bin table.txt
expect_status 0 "roundtrip noise.bin table.txt"
grep -q '^round trip: OK' out.txt || fail "roundtrip: no 'round trip: OK' line"

# --- art -c job.fcl [-s file]... [-o file] [-n N] [-T hist.file]
# Simulated events written with -o, read back with -s (twice: one stream).
art_events 7 "art -c tarn_sim job -n 7 -o sim.art" -c "$SRC/tests/docs/sim_out.fcl" -n 7 -o sim.art
art_events 14 "art -c read.fcl -s sim.art -s sim.art" -c "$SRC/tests/docs/read.fcl" -s sim.art \
  -s sim.art
art_events 3 "art -c read.fcl -s sim.art -n 3 -T hist.root" -c "$SRC/tests/docs/read.fcl" -s sim.art \
  -n 3 -T hist.root
# The job files' own counts, and -n above and below them.
art_events 200 "art -c jobs/wfviewer_nodb.fcl" -c "$SRC/jobs/wfviewer_nodb.fcl"
art_events 201 "art -c jobs/wfviewer_nodb.fcl -n 201" -c "$SRC/jobs/wfviewer_nodb.fcl" -n 201
art_events 20 "art -c jobs/wfviewer_nodb.fcl -n 20" -c "$SRC/jobs/wfviewer_nodb.fcl" -n 20
art_events 501 "art -c jobs/power_spectrum.fcl -n 501" -c "$SRC/jobs/power_spectrum.fcl" -n 501
# scripts/monitoring.sh runs `art -c monitoring.fcl "$@"`: its 4000 events
# by default, more with -n.
run "$BIN/art" -c monitoring.fcl --debug-config -
expect_status 0 "art -c monitoring.fcl --debug-config -"
grep -q 'maxEvents: 4000' out.txt || fail "monitoring.fcl: the default of 4000 events is gone"
art_events 4001 "art -c monitoring.fcl -n 4001 (scripts/monitoring.sh -n 4001)" -c monitoring.fcl -n 4001
# jobs/wfviewer.fcl is wfviewer_nodb.fcl with the conditions database: its
# configuration, with the settings file of a database that is not started.
printf 'BEGIN_PROLOG\ntarndaq_conditions_db: { hostname: "127.0.0.1:1" database: "d" user: "u" password: "p" }\nEND_PROLOG\n' >conditions_db.fcl
run env FHICL_FILE_PATH="$WORK:$SRC/jobs" "$BIN/art" -c "$SRC/jobs/wfviewer.fcl" -n 500 --debug-config -
expect_status 0 "art -c jobs/wfviewer.fcl -n 500 --debug-config -"
grep -q 'maxEvents: 500' out.txt || fail "art -c jobs/wfviewer.fcl -n 500 does not ask for 500 events"
run "$BIN/art" -c "$SRC/jobs/monitor_ser.fcl" --debug-config -
grep -q 'maxEvents: 3000' out.txt || fail "monitor_ser.fcl: the default of 3000 events is gone"
# No job file caps the simulation below what -n asks.
if grep -ln '^ *source\.numberEvents' "$SRC"/jobs/*.fcl; then
  fail "a job file sets source.numberEvents, which -n cannot raise (set source.maxEvents)"
fi

# --- runspan FILE
run "$BIN/runspan" sim.art
expect_status 0 "runspan sim.art"
[ "$(cat out.txt)" = "$(printf '1\t1\t1\n1\t1\t7')" ] ||
  fail "runspan sim.art: '$(cat out.txt)', not the events 1 and 7 of run 1, subrun 1"
run "$BIN/runspan" missing.art
expect_status 255 "runspan missing.art"
[ "$(cat out.txt)" = "$(printf 'empty\tempty\tempty')" ] || fail "runspan missing.art: '$(cat out.txt)'"

# --- tarndaq-export FILE OUT.h5: the waveforms of sim.art to HDF5
run "$BIN/tarndaq-export" sim.art sim.h5
expect_status 0 "tarndaq-export sim.art sim.h5"
[ -s sim.h5 ] || fail "tarndaq-export sim.art sim.h5: no sim.h5 written"
run "$BIN/tarndaq-export" missing.art out.h5
expect_status 1 "tarndaq-export missing.art out.h5"

# --- art --browse FILE: a file that is not there is refused before serving
run "$BIN/art" --browse missing.root
expect_status 1 "art --browse missing.root"

# --- the DAQ processes and daqctl: their help, and a missing port refused
for p in boardreader assembler aggregator commandable; do
  run "$BIN/$p" -h
  expect_status 0 "$p -h"
  grep -q -- '--port' out.txt err.txt || fail "$p -h does not name -p/--port"
done
run "$BIN/daqctl" -h
expect_status 0 "daqctl -h"

# --- the compression chain: every CODING value, and a wrong one refused
for coding in auto values diffs differences order2 order3 lpc lpc_ans; do
  run env BUILD_DIR="$BUILD" OUT="$WORK/chain-$coding" EVENTS=3 STAT_EVENTS=3 CODING=$coding \
    bash "$SRC/scripts/compression-chain.sh"
  expect_status 0 "CODING=$coding compression-chain.sh"
  grep -q '^round trip: *OK, ' out.txt || fail "CODING=$coding: no successful round trip"
  grep -q '^events: *3 ' out.txt || fail "CODING=$coding: not 3 events"
  case $coding in
    values) grep -q 'sample values coded (as asked)' out.txt || fail "CODING=values: not coding values" ;;
    diffs | differences)
      grep -q 'differences coded (as asked)' out.txt || fail "CODING=$coding: not coding differences"
      ;;
    order2 | order3 | lpc | lpc_ans)
      grep -q "$coding residuals.* coded (as asked)" out.txt || fail "CODING=$coding: not coding $coding"
      ;;
    auto) grep -q 'coded (the smallest)' out.txt || fail "CODING=auto: no automatic choice" ;;
  esac
done
# roundtrip --diffs, with the differences table of the chain's statistics.
run "$BIN/roundtrip" noise.bin "$WORK/chain-diffs/probsdaqV1720_huff_diff.txt" --diffs
expect_status 0 "roundtrip noise.bin probsdaqV1720_huff_diff.txt --diffs"
run env BUILD_DIR="$BUILD" OUT="$WORK/chain-bad" CODING=diff bash "$SRC/scripts/compression-chain.sh"
expect_status 2 "CODING=diff compression-chain.sh refused"

exit "$FAILED"
