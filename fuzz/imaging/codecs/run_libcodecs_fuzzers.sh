#!/bin/sh
# Runs the reader fuzzers of the standard-library codecs, each on a corpus seeded by our writers.
#   fuzz/imaging/codecs/run_libcodecs_fuzzers.sh <fuzz build folder> [seconds per fuzzer]
# The build folder is configured with CC=clang CXX=clang++ and -DTOVIMERA_FUZZ=ON; the targets
# imglib_fuzz_{jpeg,png,tiff,gif,filetype,webp,jxl,svg,icc} and imglib_make_seeds are built. Findings land in
# <build>/fuzz-findings/<reader>/, logs in <build>/fuzz-<reader>.log.
set -eu
build=$(cd "${1:?usage: run_libcodecs_fuzzers.sh <fuzz build folder> [seconds]}" && pwd)
seconds=${2:-600}
"$build/fuzz/imaging/codecs/imglib_make_seeds" "$build/fuzz-seeds" > /dev/null
for reader in jpeg png tiff gif filetype webp jxl svg icc; do
    mkdir -p "$build/fuzz-corpus/$reader" "$build/fuzz-findings/$reader"
    cp -n "$build/fuzz-seeds/$reader/"* "$build/fuzz-corpus/$reader/" 2> /dev/null || true
    (cd "$build/fuzz-findings/$reader" && "$build/fuzz/imglib_fuzz_$reader" \
        -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=32768 \
        -print_final_stats=1 "$build/fuzz-corpus/$reader" > "$build/fuzz-$reader.log" 2>&1) &
done
wait
for reader in jpeg png tiff gif filetype webp jxl svg icc; do
    printf '%-9s %s\n' "$reader" "$(grep -E '^Done|ERROR' "$build/fuzz-$reader.log" | head -1)"
done
