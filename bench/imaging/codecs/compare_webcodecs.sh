#!/bin/bash
# WebP and JPEG XL full decodes against dwebp and djxl, and the colour conversion of a 24 MP
# picture against its JPEG decode, in one run.
#   bench/imaging/codecs/compare_webcodecs.sh <build folder> [repetitions]
# Every decode is a process writing a PPM, ours as the peers; medians of wall-clock and CPU time
# and the ratios ours / peer. The conversion is timed in-process (Google Benchmark).
set -eu
build=${1:?usage: compare_webcodecs.sh <build folder> [repetitions]}
runs=${2:-9}
ours="$build/bench/imaging/codecs/imglib_webcodecs_bench"
[ -x "$ours" ] || { echo "missing $ours: build the target imglib_webcodecs_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_THREAD_LIMIT=1

echo "making fixtures in $work ..."
convert -size 1000x750 -seed 7 plasma:fractal -blur 0x1 "$work/base.png"
convert "$work/base.png" -resize 4000x3000! -attenuate 0.3 +noise Gaussian "$work/photo-12mp.png"
cwebp -quiet -q 80 "$work/photo-12mp.png" -o "$work/photo-12mp.webp"
cjxl "$work/photo-12mp.png" "$work/photo-12mp.jxl" -d 1 --quiet
# A 24 MP photograph in Display P3: the profile rides in the JPEG's APP2 segments.
convert "$work/base.png" -resize 6000x4000! -attenuate 0.3 +noise Gaussian -quality 90 \
    "$work/photo-24mp.jpg"
"$ours" --write-p3 "$work/p3.icc"
convert "$work/photo-24mp.jpg" -profile "$work/p3.icc" "$work/photo-24mp-p3.jpg"

median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m }'; }
measure() {
    "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    : > "$work/wall"
    : > "$work/cpu"
    local TIMEFORMAT='%3U %3S' i
    for ((i = 0; i < runs; ++i)); do
        local start end
        start=$(date +%s%N)
        { time "$@" > /dev/null 2>&1; } 2> "$work/one"
        end=$(date +%s%N)
        echo $(((end - start) / 1000)) | awk '{ print $1 / 1000 }' >> "$work/wall"
        awk '{ print ($1 + $2) * 1000 }' "$work/one" >> "$work/cpu"
    done
    WALL=$(median < "$work/wall")
    CPU=$(median < "$work/cpu")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for format in webp jxl; do
    in="$work/photo-12mp.$format"
    if [ $format = webp ]; then
        measure dwebp "$in" -ppm -o "$work/peer.ppm"
    else
        measure djxl "$in" "$work/peer.ppm"
    fi
    peerWall=$WALL peerCpu=$CPU
    measure "$ours" --load "$in" "$work/ours.ppm"
    printf '12 MP %-5s peer wall %7s ms cpu %7s ms | ours wall %7s ms cpu %7s ms | ours/peer wall %s cpu %s\n' \
        $format "$peerWall" "$peerCpu" "$WALL" "$CPU" "$(ratio "$WALL" "$peerWall")" "$(ratio "$CPU" "$peerCpu")"
done
# The decode alone, without the process start: the viewer's load of the WebP beside libwebp
# doing dwebp's steps (and with dwebp's -mt), in one process; CPU time counts every thread.
IMGLIB_BENCH_DIR="$work" "$ours" --benchmark_filter='LoadWebp|Libwebp' --benchmark_repetitions=$runs \
    --benchmark_report_aggregates_only=true 2> /dev/null | grep median | tee "$work/inprocess"
awk '/LoadWebp/ { ow = $2; oc = $4 } /Libwebp12MP\/0\// { pw = $2; pc = $4 } /Libwebp12MP\/1\// { mw = $2; mc = $4 }
    END { printf "12 MP webp decode alone: ours/dwebp wall %.2f cpu %.2f | ours/dwebp -mt wall %.2f cpu %.2f\n", ow / pw, oc / pc, ow / mw, oc / mc }' "$work/inprocess"
IMGLIB_BENCH_DIR="$work" "$ours" --benchmark_filter='Jpeg24MP|Convert' --benchmark_repetitions=$runs \
    --benchmark_report_aggregates_only=true 2> /dev/null | grep median | tee "$work/colour"
# One line for each level of vector instructions this processor has (2 AVX-512, 1 AVX2, 0 none).
awk '/Jpeg24MP/ { jw = $2; jc = $4 } /Convert/ { split($1, name, "/"); level[++n] = name[2]; cw[n] = $2; cc[n] = $4 }
    END { for (i = 1; i <= n; ++i) printf "24 MP colour conversion (vector level %s) / JPEG decode: wall %.0f %% cpu %.0f %%\n", level[i], 100 * cw[i] / jw, 100 * cc[i] / jc }' "$work/colour"
