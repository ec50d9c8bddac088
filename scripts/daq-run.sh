#!/usr/bin/env bash
# One run of the whole DAQ on this machine: an MPI job of board readers
# (simulated V1720 boards and the V1495 trigger module), event builders that
# build and compress the events, and an aggregator that writes them to data
# files and serves them to monitoring jobs; commanded by daqctl, with a
# summary at the end.
#
#   bash scripts/daq-run.sh [-t SECONDS] [-r RUN] [-b BOARDS] [-e BUILDERS]
#                           [--raw] [--no-write] [--rate HZ]
#
#   -t  seconds the run lasts (10)            -r  run number (1)
#   -b  V1720 board readers (4), beside one V1495 reader
#   -e  event builders (2)
#   --raw       builders do not compress (the raw V1720 fragments are written)
#   --no-write  the aggregator writes no file
#   --rate      triggers per second of every board (0: as fast as the chain takes them)
# Environment: BUILD_DIR (build) holds the programs; OUT (build/daq-run)
# receives the data files (OUT/data), the logs of every rank (OUT/logs), the
# system description (OUT/daq-system.fcl) and the code tables; DAQ_PORT
# (5200) is the first run-control port (board readers from DAQ_PORT, event
# builders from DAQ_PORT + 100, the aggregator at DAQ_PORT + 200, its
# monitoring stream at DAQ_PORT + 250); SKIP_SETUP=1 skips the set-up and
# the build (for benchmarks). Installed (bin/tarndaq-daq-run), it runs the
# installation's programs and job files, OUT defaults to ./daq-run, and
# nothing is set up or built.
set -euo pipefail
# shellcheck source=SCRIPTDIR/paths.sh
source "$(dirname "$(readlink -f "$0")")/paths.sh"
[ "$TARN_INSTALLED" = 1 ] || cd "$TARN_ROOT"

SECONDS_RUN=10 RUN=1 BOARDS=4 BUILDERS=2 RAW=0 WRITE=1 RATE=0
while [ $# -gt 0 ]; do
  case "$1" in
    -t) SECONDS_RUN=$2; shift 2 ;;
    -r) RUN=$2; shift 2 ;;
    -b) BOARDS=$2; shift 2 ;;
    -e) BUILDERS=$2; shift 2 ;;
    --raw) RAW=1; shift ;;
    --no-write) WRITE=0; shift ;;
    --rate) RATE=$2; shift 2 ;;
    *) echo "daq-run.sh: unknown argument '$1' (see the head of the script)" >&2; exit 2 ;;
  esac
done
for v in "$SECONDS_RUN" "$RUN" "$BOARDS" "$BUILDERS" "$RATE"; do
  [[ "$v" =~ ^[0-9]+$ ]] || { echo "daq-run.sh: '$v' is not a whole number" >&2; exit 2; }
done
if [ "$BOARDS" -lt 1 ] || [ "$BOARDS" -gt 32 ]; then echo "daq-run.sh: -b takes 1 to 32" >&2; exit 2; fi
[ "$BUILDERS" -ge 1 ] || { echo "daq-run.sh: -e takes at least 1" >&2; exit 2; }

if [ "$TARN_INSTALLED" = 1 ]; then
  BIN=$TARN_BIN
else
  if [ "${SKIP_SETUP:-0}" != 1 ]; then
    bash scripts/setup.sh
    bash scripts/build.sh
  fi
  BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
  BIN="$BUILD_DIR/bin"
fi
OUT=${OUT:-$TARN_OUT_BASE/daq-run}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
PORT=${DAQ_PORT:-5200}
mkdir -p "$OUT/data" "$OUT/logs"
rm -f "$OUT"/data/*.art "$OUT"/logs/*
export FHICL_FILE_PATH="$TARN_JOBS:$TARN_JOBS/daq"
export TARNDAQ_CONFIG_PATH="$OUT"
unset TARNDAQ_PLUGIN_PATH
cd "$OUT"

# The code tables of the compression, from the main job's statistics step.
if [ "$RAW" = 0 ] && [ ! -f probsdaqV1720_huff_reg.txt ]; then
  echo "== code tables from 200 simulated events (statistics.fcl)"
  "$BIN/art" -c statistics.fcl -n 200 >/dev/null 2>statistics.log
fi

# The system description: one entry per process, read by daqctl; the MPI
# job starts the same processes in the same order.
builder=daq_event_builder aggregator=daq_aggregator
[ "$RAW" = 1 ] && builder=daq_event_builder_raw
[ "$WRITE" = 0 ] && aggregator=daq_aggregator_nowrite
ids=$(seq -s ', ' 0 $((BOARDS - 1)))
ranks=() names=() ports=()
{
  echo '#include "daq_settings.fcl"'
  echo 'BEGIN_PROLOG'
  echo "run_sim: { @table::daq_sim boards: $BOARDS }"
  echo "run_reader: { @table::daq_board_reader trigger_rate_hz: $RATE }"
  echo 'END_PROLOG'
  echo 'daq: { processes: ['
  for ((i = 0; i < BOARDS; ++i)); do
    p=$((PORT + i))
    echo "  { name: \"br$i\" task: boardreader host: \"127.0.0.1\" port: $p document: { @table::run_reader"
    echo "      fragment_generator: { @table::run_sim generator_type: SimV1720 board_id: $i } } },"
    ranks+=(boardreader) names+=("br$i") ports+=("$p")
  done
  p=$((PORT + BOARDS))
  echo "  { name: \"br$BOARDS\" task: boardreader host: \"127.0.0.1\" port: $p document: { @table::run_reader"
  echo "      fragment_generator: { @table::run_sim generator_type: SimV1495 } } },"
  ranks+=(boardreader) names+=("br$BOARDS") ports+=("$p")
  for ((i = 0; i < BUILDERS; ++i)); do
    p=$((PORT + 100 + i))
    echo "  { name: \"eb$i\" task: eventbuilder host: \"127.0.0.1\" port: $p document: { @table::$builder"
    echo "      expected_fragment_ids: [ $ids, 32 ] } },"
    ranks+=(assembler) names+=("eb$i") ports+=("$p")
  done
  p=$((PORT + 200))
  echo "  { name: \"agg0\" task: aggregator host: \"127.0.0.1\" port: $p document: { @table::$aggregator"
  echo "      monitor.port: $((PORT + 250)) } }"
  ranks+=(aggregator) names+=("agg0") ports+=("$p")
  echo '] }'
} >daq-system.fcl

mpi_args=()
for ((i = 0; i < ${#ranks[@]}; ++i)); do
  [ "$i" -gt 0 ] && mpi_args+=(:)
  mpi_args+=(-n 1 "$BIN/${ranks[$i]}" -p "${ports[$i]}")
done

echo "== MPI job: $BOARDS V1720 board readers + 1 V1495 reader, $BUILDERS event builders, 1 aggregator"
mpiexec -errfile-pattern "$OUT/logs/err.%r" -outfile-pattern "$OUT/logs/out.%r" \
  "${mpi_args[@]}" </dev/null &
MPI_PID=$!
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if kill -0 "$MPI_PID" 2>/dev/null; then
    kill "$MPI_PID" 2>/dev/null || true
    sleep 1
    kill -9 "$MPI_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

DAQCTL=("$BIN/daqctl" -c "$OUT/daq-system.fcl")
# Waits until every process answers run control.
for ((tries = 0; ; ++tries)); do
  if "${DAQCTL[@]}" status >daqctl-status.log 2>&1; then break; fi
  if ! kill -0 "$MPI_PID" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "daq-run.sh: the DAQ processes did not start; see $OUT/logs and daqctl-status.log" >&2
    cat daqctl-status.log >&2
    exit 1
  fi
  sleep 0.1
done

status=0
"${DAQCTL[@]}" run -r "$RUN" -t "$SECONDS_RUN" -i 2 >daqctl-run.log 2>&1 || status=$?
grep -v '^\(init\|start\|stop\) ' daqctl-run.log | tail -n 40 || true

# The summary from every process's own figures.
python3 - "$SECONDS_RUN" "$OUT/data" "${names[@]}" -- "${ports[@]}" <<'EOF' || status=1
import os, sys, xmlrpc.client
seconds = float(sys.argv[1]); data = sys.argv[2]
rest = sys.argv[3:]; cut = rest.index("--")
names, ports = rest[:cut], rest[cut + 1:]
m = {}
for name, port in zip(names, ports):
    m[name] = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{port}/RPC2").daq.metrics()
builders = [v for k, v in m.items() if k.startswith("eb")]
agg = m["agg0"]
built = sum(b.get("events", 0) for b in builders)
raw_in = sum(b.get("bytes_in", 0) for b in builders)
incomplete = sum(b.get("incomplete", 0) for b in builders)
dropped = sum(b.get("duplicates", 0) for b in builders)
files = sorted(f for f in os.listdir(data) if f.endswith(".art"))
written = sum(os.path.getsize(os.path.join(data, f)) for f in files)
print()
print("== summary")
print(f"events built:        {built} ({incomplete} incomplete, {dropped} fragments dropped as duplicate or late)")
print(f"events written:      {agg.get('events', 0)}")
print(f"raw data in:         {raw_in / 1e6:.1f} MB, {raw_in / 1e6 / seconds:.1f} MB/s into the event builders")
print(f"sent to aggregator:  {agg.get('bytes_in', 0) / 1e6:.1f} MB, {agg.get('bytes_in', 0) / 1e6 / seconds:.1f} MB/s")
print(f"written:             {written / 1e6:.1f} MB, {written / 1e6 / seconds:.1f} MB/s in {len(files)} files in {data}")
for f in files:
    print(f"  {f:32s} {os.path.getsize(os.path.join(data, f)) / 1e6:8.1f} MB")
if agg.get("monitor_clients") is not None:
    print(f"monitoring:          {agg.get('monitor_served', 0)} events served to monitoring jobs")

# CPU time of every rank since it started (the run takes most of it), as a
# share of one core over the run, found by the rank's program and port.
def cpu_seconds(port):
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
            program = os.path.basename(args[0]).decode(errors="replace")
            if program not in ("boardreader", "assembler", "aggregator"):
                continue
            if b"-p" in args and args[args.index(b"-p") + 1:][:1] == [port.encode()]:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            continue
    return None
shares = []
for name, port in zip(names, ports):
    c = cpu_seconds(port)
    shares.append((name, f"{100 * c / seconds:.0f}" if c is not None else "-"))
print("CPU per rank:        " + ", ".join(f"{n} {p} %" for n, p in shares) + " (of one core over the run)")
print(f"figures: raw_MBps={raw_in / 1e6 / seconds:.1f} sent_MBps={agg.get('bytes_in', 0) / 1e6 / seconds:.1f} "
      f"written_MBps={written / 1e6 / seconds:.1f} events={built} incomplete={incomplete} "
      f"cpu={';'.join(f'{n}={p}%' for n, p in shares)}")
sys.exit(0 if built == agg.get("events", -1) and incomplete == 0 else 1)
EOF

"${DAQCTL[@]}" shutdown >daqctl-shutdown.log 2>&1 || status=1
for ((tries = 0; tries < 100; ++tries)); do
  kill -0 "$MPI_PID" 2>/dev/null || break
  sleep 0.1
done
wait "$MPI_PID" 2>/dev/null || status=1
trap - EXIT
echo "logs of every rank: $OUT/logs; run control: $OUT/daqctl-run.log"
exit "$status"
