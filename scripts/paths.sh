# shellcheck shell=bash
# shellcheck disable=SC2034  # the variables are for the scripts that source this file
# Sourced by the scripts a user runs (main-job.sh, compression-chain.sh,
# monitoring.sh, browse.sh, conditions-db.sh, daq-run.sh): where the programs, the job
# files and the SQL files are. A script of the source tree (this folder
# beside the top CMakeLists.txt) uses the tree and a build of it; a script of
# an installation (<prefix>/share/tarndaq/scripts, started by
# <prefix>/bin/tarndaq-<name>) uses the installation, and sets up and builds
# nothing.
#   TARN_INSTALLED  1 in an installation, 0 in the source tree
#   TARN_SCRIPTS    this folder
#   TARN_ROOT       the source tree ("" in an installation)
#   TARN_BIN        the programs: <prefix>/bin (in the source tree the script
#                   sets it from its build folder)
#   TARN_JOBS       the job files
#   TARN_SQL        the conditions database's schema and seed
#   TARN_OUT_BASE   the default folder of the files a script writes: build
#                   (of the source tree) or the current folder
TARN_SCRIPTS=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
if [ -f "$TARN_SCRIPTS/../CMakeLists.txt" ]; then
  TARN_INSTALLED=0
  TARN_ROOT=$(cd "$TARN_SCRIPTS/.." && pwd)
  TARN_BIN=
  TARN_JOBS=$TARN_ROOT/jobs
  TARN_SQL=$TARN_ROOT/tarndaq/online/ArtServices/sql
  TARN_OUT_BASE=$TARN_ROOT/build
else
  TARN_INSTALLED=1
  TARN_ROOT=
  TARN_BIN=$(cd "$TARN_SCRIPTS/../../../bin" && pwd)
  TARN_JOBS=$(cd "$TARN_SCRIPTS/../jobs" && pwd)
  TARN_SQL=$(cd "$TARN_SCRIPTS/../sql" && pwd)
  TARN_OUT_BASE=$PWD
fi
