#!/usr/bin/env bash
# The data-model library and every plug-in of the build load no MPI or
# XML-RPC library: only the DAQ process programs link run control.
# usage: plugin_deps_test.sh <build lib dir> <build bin dir>
set -euo pipefail
lib_dir=$1
bin_dir=$2
bad=0
checked=0
for f in "$lib_dir"/libtarndaq_DAQ.so "$lib_dir"/libtarndaq_DAQ_dict.so "$lib_dir"/lib*_module.so \
         "$lib_dir"/lib*_service.so "$lib_dir"/lib*_source.so; do
  [ -e "$f" ] || continue
  checked=$((checked + 1))
  if found=$(ldd "$f" | grep -Ei 'libmpi|xmlrpc'); then
    echo "FAIL: $(basename "$f") loads: $found"
    bad=1
  fi
done
# The check must have looked at something, and must see the libraries where
# they are: the run-control programs do load both.
[ "$checked" -ge 10 ] || { echo "FAIL: only $checked libraries found in $lib_dir"; exit 1; }
for prog in assembler commandable; do
  case "$(ldd "$bin_dir/$prog")" in *libmpi*) ;; *) echo "FAIL: $prog does not load MPI"; bad=1 ;; esac
done
echo "checked $checked libraries"
exit $bad
