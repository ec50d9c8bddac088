#!/usr/bin/env bash
# Online monitoring on simulated detector events with the live page: installs
# what is missing (scripts/setup.sh), builds the art program and the plug-ins
# the job needs when they are out of date, then runs jobs/monitoring.fcl (the
# waveform viewer and all monitors) and prints the page's address. The page
# stays live after the last event until its Quit button is pressed.
#
#   bash scripts/monitoring.sh [art arguments, e.g. -n 10000]
# 4000 events unless -n gives another number (the job file's source.maxEvents).
# Environment: BUILD_DIR (build), TARNDAQ_DISPLAY_PORT (8877; 0 picks a free
# port), TARNDAQ_DISPLAY_HOST (127.0.0.1: the page is reachable from this
# machine only). Installed (bin/tarndaq-monitoring), it runs the
# installation's art and job file; nothing is set up or built.
set -euo pipefail
# shellcheck source=SCRIPTDIR/paths.sh
source "$(dirname "$(readlink -f "$0")")/paths.sh"
if [ "$TARN_INSTALLED" = 0 ]; then
  cd "$TARN_ROOT"
  BUILD_DIR=${BUILD_DIR:-build}

  bash scripts/setup.sh
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
  fi
  targets=(art-program tarndaq_Simulation_TarnDetectorSim_source)
  for m in RootApplication WFViewer MonitorBaseline PowerSpectrum MonitorSer MonitorSpectrum MonitorTrigger; do
    targets+=("tarndaq_online_ArtModules_${m}_module")
  done
  ninja -C "$BUILD_DIR" -j "${JOBS:-2}" "${targets[@]}" >/dev/null
  TARN_BIN=$BUILD_DIR/bin
fi

export FHICL_FILE_PATH="$TARN_JOBS"
unset TARNDAQ_BATCH TARNDAQ_PLUGIN_PATH
# The layer prints "display: <address>" once the page is served.
"$TARN_BIN/art" -c monitoring.fcl "$@" | while IFS= read -r line; do
  printf '%s\n' "$line"
  case "$line" in
    "display: "*) echo "Monitoring page: ${line#display: }  (open it in a browser; Quit on the page ends the job)" ;;
  esac
done
