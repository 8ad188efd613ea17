#!/bin/sh
# Runs the HEIF and camera raw reader fuzzers, seeded with heif-enc's files (HEIC with a
# thumbnail, AVIF) and a 16-bit TIFF for the raw parsers.
#   fuzz/imaging/codecs/run_camera_fuzzers.sh <fuzz build folder> [seconds per fuzzer]
# The build folder is configured as for run_libcodecs_fuzzers.sh; the targets
# imglib_fuzz_heif and imglib_fuzz_raw are built.
set -eu
build=$(cd "${1:?usage: run_camera_fuzzers.sh <fuzz build folder> [seconds]}" && pwd)
seconds=${2:-600}
seeds=$build/fuzz-seeds
mkdir -p "$seeds/heif" "$seeds/raw"
convert -size 64x48 gradient:red-blue "$seeds/source.png"
heif-enc -q 50 -t 32 -o "$seeds/heif/small.heic" "$seeds/source.png" > /dev/null
heif-enc -A -p chroma=422 -q 50 -o "$seeds/heif/small.avif" "$seeds/source.png" > /dev/null
# A raw seed: a 16-bit grey TIFF renamed is what LibRaw's DNG and TIFF parsers start from.
convert -size 32x24 gradient: -depth 16 "$seeds/raw/grey.tif"
for reader in heif raw; do
    mkdir -p "$build/fuzz-corpus/$reader" "$build/fuzz-findings/$reader"
    cp -n "$seeds/$reader/"* "$build/fuzz-corpus/$reader/" 2> /dev/null || true
    (cd "$build/fuzz-findings/$reader" && "$build/fuzz/imglib_fuzz_$reader" \
        -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$build/fuzz-corpus/$reader" > "$build/fuzz-$reader.log" 2>&1) &
done
wait
for reader in heif raw; do
    printf '%-9s %s\n' "$reader" "$(grep -E '^Done|ERROR' "$build/fuzz-$reader.log" | head -1)"
done
