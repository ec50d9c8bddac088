#!/usr/bin/env bash
# Shows histogram files in JSROOT's file browser, served by the live display,
# without installing ROOT: builds the art program when it is out of date, runs
# `art --browse` on the files and prints the page's address. The page stays
# until its Quit button is pressed (or Ctrl-C).
#
#   bash scripts/browse.sh hist.root [more.root ...]
# Environment: BUILD_DIR (build), TARNDAQ_DISPLAY_PORT (8877; 0 picks a free
# port), TARNDAQ_DISPLAY_HOST (127.0.0.1: reachable from this machine only).
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: bash scripts/browse.sh FILE.root [FILE.root ...]" >&2
  exit 2
fi
# shellcheck source=SCRIPTDIR/paths.sh
source "$(dirname "$(readlink -f "$0")")/paths.sh"
if [ "$TARN_INSTALLED" = 0 ]; then
  BUILD_DIR=${BUILD_DIR:-$TARN_ROOT/build}
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$TARN_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
  fi
  ninja -C "$BUILD_DIR" -j "${JOBS:-2}" art-program >/dev/null
  TARN_BIN=$BUILD_DIR/bin
fi
unset TARNDAQ_BATCH
args=()
for f in "$@"; do args+=(--browse "$f"); done
exec "$TARN_BIN/art" "${args[@]}"
