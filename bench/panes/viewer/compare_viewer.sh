#!/usr/bin/env bash
# Runs the viewer's benchmarks with their peers in one run and prints the figures to quote:
# opening a 12-megapixel JPEG to the painted, fitted picture against djpeg decoding it in full
# (target at most 1.3x), the repaints of a fitted 24-megapixel picture (target 16 ms), a step
# to a neighbour decoded ahead (target 30 ms) and the peak memory of a 24-megapixel picture
# with one edit (target 4 x its RGB size + 80 MB).
#
#   bench/panes/viewer/compare_viewer.sh [build-dir] [repetitions]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
bench=$build/bin/viewer_bench
if [[ ! -x $bench ]]; then
    echo "no $bench: build the target viewer_bench (Release or RelWithDebInfo) first" >&2
    exit 1
fi
command -v djpeg >/dev/null || { echo "djpeg is not installed (libjpeg-turbo-progs)" >&2; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null >"$out"

median() { grep "^\"$1[^,]*_median\"" "$out" | head -1 | cut -d, -f3; }
open=$(median BM_Open12MpFittedAndPainted)
djpeg=$(median BM_Djpeg12MpFullDecode)
printf 'open 12 MP to painted fit   %8.1f ms\n' "$open"
printf 'djpeg 12 MP full decode     %8.1f ms\n' "$djpeg"
awk -v a="$open" -v b="$djpeg" 'BEGIN { printf "ratio (target <= 1.3)       %8.2f\n", a / b }'
printf 'repaint 24 MP expose        %8.1f ms\n' "$(median 'BM_Repaint24MpFitted/0')"
printf 'repaint 24 MP pan step      %8.1f ms\n' "$(median 'BM_Repaint24MpFitted/1')"
printf 'repaint 24 MP resize        %8.1f ms\n' "$(median 'BM_Repaint24MpFitted/2')"
printf 'step, decoded on demand     %8.1f ms\n' "$(median 'BM_StepToNeighbour12Mp/0')"
printf 'step, decoded ahead         %8.1f ms\n' "$(median 'BM_StepToNeighbour12Mp/1')"
for operation in rotate sharpen blur; do
    "$bench" --memory "$operation" || true
done
