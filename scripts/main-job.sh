#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds tarndaq and runs the main job: the
# compression chain on simulated detector events (scripts/compression-chain.sh).
# Code statistics of simulated events give the Huffman tables; the events are
# simulated again, compressed with the better table and written to a data file;
# the file is read back, decompressed, checked, dumped and compared bit for bit
# with the originals. The job ends with a summary; its files go to
# build/main-job/. EVENTS (1000), STAT_EVENTS (200), CODING (auto) and OUT are
# passed on to the chain. Installed (bin/tarndaq-main-job), it runs the chain
# with the installation's programs and job files and writes into ./main-job
# (or OUT); nothing is set up or built.
set -euo pipefail
# shellcheck source=SCRIPTDIR/paths.sh
source "$(dirname "$(readlink -f "$0")")/paths.sh"
if [ "$TARN_INSTALLED" = 1 ]; then
  exec bash "$TARN_SCRIPTS/compression-chain.sh"
fi
cd "$TARN_ROOT"
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=build bash scripts/compression-chain.sh
