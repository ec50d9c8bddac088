#!/usr/bin/env bash
# Runs the code examples of the top README.md on files made by short jobs, so
# that they stay true: the JSROOT example (Node) on the histogram file of a
# monitoring job, the Python example on the data file of the compression
# chain. Each example is taken from the README as it stands; only the file
# names are pointed at the files made here.
#
#   readme_examples_test.sh <build dir> <source dir>
# Exits 77 (skipped) when web/node_modules or Debian's python3 with numpy is
# missing.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export TARNDAQ_BATCH=1 TARNDAQ_PLUGIN_PATH=$BUILD/lib FHICL_FILE_PATH=$SRC/jobs
unset TARNDAQ_DISPLAY_PORT TARNDAQ_DISPLAY_HOST

[ -d "$SRC/web/node_modules/jsroot" ] || { echo "skip: no web/node_modules"; exit 77; }
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "skip: no python3 numpy"; exit 77; }

# The lines of the first fenced block of kind $1 ("js", "python") after the
# README heading $2.
example() {
  awk -v kind="$1" -v heading="$2" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && $0 == "```" kind { code = 1; next }
    code && $0 == "```" { exit }
    code { print }' "$SRC/README.md"
}

# JSROOT on a monitoring job's histogram file.
"$BUILD/bin/art" -c monitoring.fcl -n 30 -T "$WORK/monitoring_hists.root" >art.log 2>&1 ||
  { tail -n 20 art.log; echo "FAIL: the monitoring job"; exit 1; }
ln -s "$SRC/web/node_modules" node_modules
example js "## Opening tarndaq's files with outside tools" |
  sed "s|'monitoring_hists.root'|'$WORK/monitoring_hists.root'|" >example.mjs
[ -s example.mjs ] || { echo "FAIL: no js example in the README"; exit 1; }
node example.mjs >js.out 2>&1 || { cat js.out; echo "FAIL: the JSROOT example"; exit 1; }
grep -Eq '^TH1[FID] [1-9]' js.out || { cat js.out; echo "FAIL: the JSROOT example read no filled histogram"; exit 1; }
echo "ok: the JSROOT example: $(head -n 1 js.out)"

# Python on the compression chain's data file.
OUT=$WORK/chain EVENTS=3 STAT_EVENTS=3 BUILD_DIR=$BUILD \
  bash "$SRC/scripts/compression-chain.sh" >chain.log 2>&1 ||
  { tail -n 20 chain.log; echo "FAIL: the compression chain"; exit 1; }
example python "## Reading data files from Python" |
  sed "s|\"build/main-job/compressed.art\"|\"$WORK/chain/compressed.art\"|" >example.py
[ -s example.py ] || { echo "FAIL: no python example in the README"; exit 1; }
PYTHONPATH=$BUILD/lib/python /usr/bin/python3 example.py >py.out 2>&1 ||
  { cat py.out; echo "FAIL: the Python example"; exit 1; }
[ "$(wc -l <py.out)" -ge 3 ] || { cat py.out; echo "FAIL: the Python example printed too little"; exit 1; }
echo "ok: the Python example: $(head -n 1 py.out)"
