#!/usr/bin/env bash
# Benchmark (prints figures; not a test): events per second of the full
# monitoring job (jobs/monitoring.fcl: simulated events of 5 V1720 boards,
# 40 channels of 2500 samples, through the waveform viewer and all monitors)
# in three settings: batch (no display), the live display served but no page
# open, and the page open in headless Chromium. The rate is that of the event
# loop after its first progress line (after the page has drawn, with the
# page), so start-up and the end-of-run fits are not counted.
#
#   bash bench/monitoring_bench.sh [events (20000); the page needs a few seconds to open]
# Environment: BUILD_DIR (build) holds bin/art and the plug-ins; the page
# setting needs web/node_modules and Chromium and is skipped without them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
EVENTS=${1:-20000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export FHICL_FILE_PATH="$ROOT/jobs"
export TARNDAQ_WEB_DIR="$ROOT/web"
unset TARNDAQ_PLUGIN_PATH
cd "$WORK"

# The monitoring job, ending after its last event, with a progress line
# every 250 events.
cat >bench.fcl <<EOF
#include "monitoring.fcl"
services.scheduler.progressEvery: 250
source.numberEvents: -1
physics.analyzers.app.dont_quit: false
EOF

rate() {  # mode, then environment settings
  local mode=$1
  shift
  env "$@" node "$ROOT/bench/monitoring_rate.mjs" "$mode" "$BUILD_DIR/bin/art" -c bench.fcl -n "$EVENTS"
}

echo "monitoring job, $EVENTS simulated events of 40 channels x 2500 samples"
printf '%-28s %s\n' "batch (no display):" "$(rate nopage TARNDAQ_BATCH=1)"
printf '%-28s %s\n' "display, no page open:" "$(rate nopage -u TARNDAQ_BATCH TARNDAQ_DISPLAY_PORT=0)"
if [ -f "$ROOT/web/node_modules/playwright-core/package.json" ] && [ -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
  printf '%-28s %s\n' "display, page open:" "$(rate page -u TARNDAQ_BATCH TARNDAQ_DISPLAY_PORT=0)"
else
  echo "display, page open:          skipped (npm ci --ignore-scripts in web/, apt-get install chromium)"
fi
