#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds tarndaq and runs the main job:
# noisegen writes a training set, codebook builds the code tables from it, and
# the samples are compressed and decompressed with them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
OUT=${OUT:-build/main-job}
mkdir -p "$OUT"
B=build/bin
echo "== noisegen: 1000000 samples of Gaussian noise, mean 0, sd 3"
"$B/noisegen" 0 3 1000000 "$OUT/noise.bin"
echo "== codebook: Huffman tables from the training set"
"$B/codebook" "$OUT/noise.bin" "$OUT/noise_table.txt"
echo "   wrote $OUT/noise_table.txt and $OUT/noise_table.txt_reversed.txt"
echo "== compress and decompress the samples with the table"
"$B/roundtrip" "$OUT/noise.bin" "$OUT/noise_table.txt"
