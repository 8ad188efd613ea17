#!/usr/bin/env bash
# Medians of full 12-megapixel loads, ours against ImageMagick's convert, from one run.
# usage: bench/imaging/codecs/owncodecs_vs_imagemagick.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
cmake --build "$BUILD" -j2 --target bench_owncodecs >/dev/null
"$BUILD"/bench/imaging/codecs/bench_owncodecs --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | tee /dev/stderr |
awk '$1 ~ /_median$/ {
        split($1, part, "/"); kind = part[3]; sub(/_median$/, "", kind)
        t[part[2] "/" kind] = $2; if (part[2] != "startup") names[part[2]] = 1
    }
    END {
        s = t["startup/imagemagick"] + 0
        printf "\n%-10s %10s %12s %8s %14s\n", "format", "ours ms", "convert ms", "ratio", "ratio -start"
        for (n in names) {
            o = t[n "/ours"]; m = t[n "/imagemagick"]
            printf "%-10s %10.1f %12.1f %8.2f %14.2f\n", n, o, m, m / o, (m - s) / o
        }
        printf "(convert start-up alone: %.1f ms; ratio = convert time / our time)\n", s
    }'
