#!/usr/bin/env bash
# Checks that the tree stays formatted and its shell scripts clean:
# clang-format (the committed .clang-format) over every C++ file under
# version control, and shellcheck over every shell script. Prints what
# deviates and exits 1 when anything does. `--fix` formats the C++ files in
# place instead (shellcheck findings are for a person to fix).
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; fi

mapfile -t cxx < <(git ls-files '*.cc' '*.hh' '*.h' '*.cpp' '*.hpp')
mapfile -t shells < <(git ls-files '*.sh' .ci/run)

if [ "$fix" = 1 ]; then
  clang-format -i "${cxx[@]}"
  exit 0
fi

status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! clang-format --dry-run -Werror "${cxx[@]}" 2>"$log"; then
  echo "lint: these files are not formatted (bash scripts/lint.sh --fix formats them):"
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /'
  status=1
fi
if ! shellcheck -x "${shells[@]}"; then
  echo "lint: shellcheck found the problems above"
  status=1
fi
if [ "$status" = 0 ]; then echo "lint: ${#cxx[@]} C++ files formatted, ${#shells[@]} scripts clean"; fi
exit "$status"
