#!/usr/bin/env bash
# Installs every Debian package that tarndaq needs to build, test and run.
# Safe to run again: installs only what is missing. Needs root (or sudo).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libfmt-dev
  libzstd-dev libflac-dev zlib1g-dev
  xz-utils flac zstd
  libsqlite3-dev libsigc++-2.0-dev libssl-dev
  libboost-program-options-dev libboost-date-time-dev libboost-filesystem-dev
  mpich libmpich-dev libxmlrpc-c++8-dev xmlrpc-api-utils
  libgsl-dev libcpp-httplib-dev nlohmann-json3-dev
  libpqxx-dev postgresql libfftw3-dev libboost-dev
  clang libclang-rt-dev clang-format shellcheck
  chromium
  python3-dev python3-numpy python3-pybind11 pybind11-dev python3-h5py libhdf5-dev
)
# Node.js and npm: Debian's packages unless the machine already has its own
# (a Node.js that bundles npm conflicts with Debian's npm package).
if ! command -v node >/dev/null 2>&1; then PACKAGES+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi

# The live display's page draws canvases with JSROOT, served from the
# installed package (pinned in web/package-lock.json); the browser test drives
# Debian's Chromium with playwright-core. No install scripts run: jsroot's
# optional native canvas build is not used by the page.
cd "$(dirname "$0")/../web"
if [ ! -d node_modules/jsroot ] || [ ! -d node_modules/playwright-core ]; then
  echo "setup: installing the web packages (npm ci)"
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
fi
