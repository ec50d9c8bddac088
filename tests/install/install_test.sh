#!/usr/bin/env bash
# The installed tree works and can be built on.
#
#   install_test.sh prefix <build dir> <source dir> <C++ compiler>
#       cmake --install into a temporary prefix, then the checks below there;
#       also compiles every installed header in one unit.
#   install_test.sh deb <build dir> <source dir> <C++ compiler>
#       cpack -G DEB, the package's fields, then the checks in the package
#       unpacked with dpkg-deb -x (no root needed).
#   install_test.sh apt <build dir> <source dir> <C++ compiler>
#       cpack -G DEB, apt install ./tarndaq_*.deb, the checks in /usr, apt
#       remove. Skips (77) unless run as root with TARNDAQ_DEB_INSTALL_TEST=1,
#       or when a tarndaq package is installed already.
#
# The checks: the layout (the platform layers' libraries and headers only in
# their private folders, no test header, nothing including gtest); every
# installed program, library and plug-in resolves its libraries and symbols
# (ldd -r), inside the tree or the system, never in the build tree; the main
# job (bin/tarndaq-main-job) and runspan run from the tree; the installed art
# finds its job files, plug-ins and web assets with no environment variable;
# an outside CMake project finds the package (find_package(tarndaq)), builds
# a program and an analyzer plug-in with the same compiler, and the installed
# art runs the plug-in from the project's folder (TARNDAQ_PLUGIN_PATH).
set -euo pipefail
mode=$1
build_dir=$(cd "$2" && pwd)
source_dir=$(cd "$3" && pwd)
cxx=$4
consumer_src=$source_dir/tests/install/consumer

work=$(mktemp -d)
cleanup_work() { rm -rf "$work"; }
trap cleanup_work EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files of the tree, relative to its prefix, one a line, in $work/files.
list_tree() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files"
}

check_layout() {
  local prefix=$1 f
  for f in bin/art bin/runspan bin/tarndaq-main-job bin/tarndaq-monitoring bin/tarndaq-conditions-db \
    bin/tarndaq-daq-run bin/tarndaq-browse lib/libtarndaq_DAQ.so lib/tarndaq/libart.so lib/tarndaq/libRoot.so \
    lib/tarndaq/plugins/libart_Framework_IO_Root_RootOutput_module.so \
    lib/tarndaq/plugins/libtarndaq_Simulation_TarnDetectorSim_source.so \
    lib/cmake/tarndaq/tarndaqConfig.cmake include/tarndaq/DAQ/V172xFragment.hh \
    include/tarndaq-platform/TH1F.h include/tarndaq-platform/art/Framework/Core/EDAnalyzer.h \
    share/tarndaq/jobs/compress.fcl share/tarndaq/jobs/daq/daq_settings.fcl \
    share/tarndaq/sql/conditions_schema.sql share/tarndaq/web/jsroot/modules/main.mjs \
    share/tarndaq/scripts/paths.sh; do
    grep -qx "$f" "$work/files" || fail "$f is not installed"
  done
  # lib/ holds only tarndaq's own libraries, include/ only tarndaq's own
  # folder and the platform's private one.
  if bad=$(grep -E '^lib/[^/]+\.so' "$work/files" | grep -v '^lib/libtarndaq_'); then
    fail "libraries in the common lib/: $bad"
  fi
  if bad=$(grep '^include/' "$work/files" | grep -Ev '^include/(tarndaq|tarndaq-platform)/'); then
    fail "headers outside include/tarndaq and include/tarndaq-platform: $bad"
  fi
  if bad=$(grep '^include/' "$work/files" | grep -E '_test|/test/|Scratch'); then
    fail "test headers installed: $bad"
  fi
  while IFS= read -r f; do
    if grep -q 'gtest' "$prefix/$f"; then fail "installed header $f includes gtest"; fi
  done < <(grep '^include/' "$work/files")
}

is_elf() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }

# Every ELF file of the tree: its libraries found (ldd), and for programs,
# libraries and plug-ins its symbols too (ldd -r; a Python extension takes
# the interpreter's symbols from the interpreter, so it gets ldd alone).
check_libraries() {
  local prefix=$1 f out checked=0
  while IFS= read -r f; do
    case "$f" in bin/* | lib/*) ;; *) continue ;; esac
    is_elf "$prefix/$f" || continue
    case "$f" in
      lib/python3/*) out=$(ldd "$prefix/$f" 2>&1) ;;
      *) out=$(ldd -r "$prefix/$f" 2>&1) ;;
    esac
    if grep -E 'not found|undefined symbol' <<<"$out"; then fail "$f does not load"; fi
    if grep -F "$build_dir" <<<"$out"; then fail "$f loads libraries from the build tree"; fi
    checked=$((checked + 1))
  done <"$work/files"
  [ "$checked" -ge 30 ] || fail "only $checked binaries found"
  # The Python module imports with the system's interpreter.
  if grep -q '^lib/python3/dist-packages/tarndaq' "$work/files"; then
    PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c 'import tarndaq' ||
      fail "the installed Python module does not import"
  fi
  echo "libraries of $checked installed binaries resolve"
}

# The main job from the tree, runspan on its data file, and the installed
# art with no environment: job files, plug-ins, the page's JSROOT.
check_programs() {
  local prefix=$1 out
  out=$(cd "$work" && env -u FHICL_FILE_PATH -u TARNDAQ_PLUGIN_PATH -u TARNDAQ_JSROOT_DIR \
    EVENTS=20 STAT_EVENTS=10 CODING=auto "$prefix/bin/tarndaq-main-job") ||
    fail "tarndaq-main-job failed: $out"
  grep -q '^round trip: *OK, 100 of 100 fragments identical' <<<"$out" || fail "main job: $out"
  [ -s "$work/main-job/compressed.art" ] || fail "the main job wrote no ./main-job/compressed.art"
  out=$("$prefix/bin/runspan" "$work/main-job/compressed.art") || fail "runspan failed: $out"
  [ "$out" = $'1\t1\t1\n1\t1\t20' ] || fail "runspan printed: $out"
  # A job file named without a folder is one of the installed ones.
  out=$(cd "$work" && env -u FHICL_FILE_PATH "$prefix/bin/art" -c wfviewer_nodb.fcl --debug-config -) ||
    fail "the installed art does not find its job file wfviewer_nodb.fcl: $out"
  grep -q 'process_name: *"\{0,1\}WFViewer' <<<"$out" || fail "wfviewer_nodb.fcl read as: $out"
  check_display "$prefix"
  echo "main job, runspan, the job files and the display run from the tree"
}

check_display() {
  local prefix=$1 pid url status=0
  (cd "$work" && exec env -u FHICL_FILE_PATH -u TARNDAQ_PLUGIN_PATH -u TARNDAQ_JSROOT_DIR -u TARNDAQ_BATCH \
    TARNDAQ_DISPLAY_PORT=0 "$prefix/bin/art" -c "$consumer_src/display.fcl" \
    >"$work/display.out" 2>"$work/display.err") &
  pid=$!
  for _ in $(seq 200); do
    url=$(sed -n 's/^display: //p' "$work/display.out")
    [ -n "$url" ] || ! kill -0 "$pid" 2>/dev/null || { sleep 0.1; continue; }
    break
  done
  [ -n "$url" ] || { kill -9 "$pid" 2>/dev/null; fail "no display address: $(cat "$work/display.err")"; }
  python3 - "$url" <<'EOF' || { kill -9 "$pid"; fail "the page's JSROOT is not served"; }
import sys, urllib.request
with urllib.request.urlopen(sys.argv[1] + "jsroot/modules/main.mjs", timeout=10) as r:
    sys.exit(0 if r.status == 200 and len(r.read()) > 100 else 1)
EOF
  kill -INT "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 130 ] || fail "the display job ended with status $status: $(tail -n 5 "$work/display.err")"
}

# The outside project: configured and built against the tree with the same
# compiler, its program run, its analyzer run by the installed art.
check_outside_project() {
  local prefix=$1 headers_unit=${2:-} out
  cmake -S "$consumer_src" -B "$work/outside" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release ${headers_unit:+-DHEADERS_UNIT="$headers_unit"} \
    >"$work/outside.log" 2>&1 || { cat "$work/outside.log"; fail "the outside project does not configure"; }
  cmake --build "$work/outside" >>"$work/outside.log" 2>&1 ||
    { tail -n 40 "$work/outside.log"; fail "the outside project does not build"; }
  out=$("$work/outside/consumer")
  [ "$out" = "9 bits, words[0]=249, round trip ok, board 0" ] || fail "consumer printed: $out"
  out=$(cd "$work" && env -u FHICL_FILE_PATH TARNDAQ_PLUGIN_PATH="$work/outside/plugins" \
    "$prefix/bin/art" -c "$consumer_src/outside.fcl" 2>"$work/outside-job.err") ||
    fail "the outside plug-in's job failed: $(tail -n 5 "$work/outside-job.err")"
  grep -Eq '^OutsideSamples: [1-9][0-9]* samples, mean [0-9.e+]+$' <<<"$out" || fail "outside job: $out"
  [ -s "$work/outside_hists.root" ] || fail "the outside job wrote no histogram file"
  echo "outside project built and its plug-in run: $out"
}

# One unit that includes every installed header: each is complete in the
# tree (what it includes is installed or the system's).
write_headers_unit() {
  local f
  while IFS= read -r f; do
    case "$f" in
      include/tarndaq-platform/*) echo "#include \"${f#include/tarndaq-platform/}\"" ;;
      include/*) echo "#include \"${f#include/}\"" ;;
    esac
  done <"$work/files" >"$work/all_headers.cc"
  echo "$work/all_headers.cc"
}

check_tree() {
  local prefix=$1 headers_unit=""
  check_layout "$prefix"
  check_libraries "$prefix"
  [ "$mode" != prefix ] || headers_unit=$(write_headers_unit)
  check_outside_project "$prefix" "$headers_unit"
  check_programs "$prefix"
}

make_deb() {
  cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { tail -n 30 "$work/cpack.log"; fail "cpack -G DEB failed"; }
  local debs=("$work"/pkg/tarndaq_*.deb)
  if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single tarndaq_*.deb: $(ls "$work/pkg")"
  fi
  deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Package)" = tarndaq ] || fail "the package is not named tarndaq"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in libc6 libstdc++6 libsqlite3 libpqxx mpich python3 libsigc++-2.0-dev; do
    grep -q "$d" <<<"$depends" || fail "the package does not depend on $d: $depends"
  done
}

case "$mode" in
  prefix)
    cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
      { tail -n 20 "$work/install.log"; fail "cmake --install failed"; }
    list_tree "$work/prefix"
    check_tree "$work/prefix"
    ;;
  deb)
    make_deb
    dpkg-deb -x "$deb" "$work/root"
    list_tree "$work/root/usr"
    check_tree "$work/root/usr"
    ;;
  apt)
    if [ "$(id -u)" -ne 0 ] || [ "${TARNDAQ_DEB_INSTALL_TEST:-}" != 1 ]; then
      echo "skipped: needs root and TARNDAQ_DEB_INSTALL_TEST=1 (installs the package into /usr)"
      exit 77
    fi
    if dpkg-query -W -f='${Status}' tarndaq 2>/dev/null | grep -q 'install ok installed'; then
      echo "skipped: a tarndaq package is installed already; not touching it"
      exit 77
    fi
    make_deb
    remove_package() {
      DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --purge tarndaq >/dev/null 2>&1 || true
      cleanup_work
    }
    trap remove_package EXIT
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
      >"$work/apt.log" 2>&1 ||
      { tail -n 20 "$work/apt.log"; fail "apt install $deb failed"; }
    dpkg-query -L tarndaq | while IFS= read -r f; do [ -f "$f" ] && echo "${f#/usr/}"; done |
      sort >"$work/files"
    check_tree /usr
    remove_package
    trap - EXIT
    [ ! -e /usr/bin/runspan ] || fail "apt remove left /usr/bin/runspan"
    ;;
  *) fail "unknown mode '$mode' (prefix, deb or apt)" ;;
esac
echo "install test ($mode) passed"
