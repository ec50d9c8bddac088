#!/usr/bin/env bash
# Builds the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan (BUILD_DIR) and runs it. The run fails on any failing test and
# on any sanitizer report, also from a program that a test starts and whose
# failure the test expects (every report is written to a file and listed here).
# Tests labelled no_sanitize are left out; the label is set where the test is
# defined, with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build-asan}

# -O1: sanitizer builds are slow to compile and gain little from -O2.
build_start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DTARNDAQ_SANITIZE=ON -DTARNDAQ_BENCH=OFF >/dev/null
ninja -C "$BUILD_DIR" -j "${JOBS:-2}"
build_end=$(date +%s)

reports="$(cd "$BUILD_DIR" && pwd)/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j 2 -LE no_sanitize) || status=$?
test_end=$(date +%s)

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
  echo "sanitizer reports:"
  for f in $found; do
    echo "==== $f"
    cat "$f"
  done
  status=1
fi
# UndefinedBehaviorSanitizer beside AddressSanitizer (gcc's two runtimes)
# ignores log_path and writes to standard error: look for its reports in the
# output of every test, passing ones included.
log="$BUILD_DIR/Testing/Temporary/LastTest.log"
ub=$(grep -c -E 'runtime error: |ERROR: (Address|Leak)Sanitizer' "$log" || true)
if [ "$ub" != 0 ]; then
  echo "sanitizer reports in the tests' output ($log):"
  grep -n -E -A3 'runtime error: |ERROR: (Address|Leak)Sanitizer' "$log"
  status=1
fi
tests=$(grep -c -E '^[0-9]+/[0-9]+ Testing: ' "$log" || true)
echo "sanitizer run: $tests tests, build $((build_end - build_start)) s," \
  "tests $((test_end - build_end)) s, $(echo "$found" | grep -c . || true) report files," \
  "$ub reports in the test output"
exit $status
