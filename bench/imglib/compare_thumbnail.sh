#!/bin/sh
# Thumbnail step and full loads against their peers, in one run.
#   bench/imglib/compare_thumbnail.sh <build folder> [repetitions]
# Makes its fixtures (a 12-megapixel quality-90 JPEG, a 3-megapixel picture as JPEG, PNG, TIFF
# and GIF) with ImageMagick, times every command the same way (the median of N runs, wall
# clock) and prints each peer's median and the ratio ours / peer.
set -eu
build=${1:?usage: compare_thumbnail.sh <build folder> [repetitions]}
runs=${2:-15}
ours="$build/bench/imglib/imglib_libcodecs_bench"
[ -x "$ours" ] || { echo "missing $ours: build the target imglib_libcodecs_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_THREAD_LIMIT=1 # one thread, as ours: a fair per-core comparison
export VIPS_CONCURRENCY=1

echo "making fixtures in $work ..."
# A photograph-like picture: fractal plasma (noise at every scale) over soft gradients.
convert -size 1000x750 -seed 7 plasma:fractal -blur 0x1 \
    \( -size 1000x750 gradient:'#603020'-'#20a0e0' \) -compose blend -define compose:args=60 \
    -composite "$work/base.png"
convert "$work/base.png" -resize 4000x3000! -attenuate 0.3 +noise Gaussian -quality 90 \
    -sampling-factor 2x2 "$work/photo-12mp-q90.jpg"
convert "$work/base.png" -resize 2000x1500! -attenuate 0.3 +noise Gaussian "$work/photo-3mp.png"
convert "$work/photo-3mp.png" -quality 90 "$work/photo-3mp.jpg"
convert "$work/photo-3mp.png" -compress LZW "$work/photo-3mp.tif"
convert "$work/photo-3mp.png" +dither -colors 256 "$work/photo-3mp.gif"

# median_ms <command...>: runs the command $runs times (after one warm-up), prints the median.
median_ms() {
    "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    i=0
    : > "$work/times"
    while [ $i -lt "$runs" ]; do
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s%N)
        echo $(( (end - start) / 1000 )) >> "$work/times"
        i=$((i + 1))
    done
    sort -n "$work/times" | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

report() { # name ours peer-name peer
    printf '%-34s ours %8s ms   %-28s %8s ms   ratio %s\n' "$1" "$2" "$3" "$4" "$(ratio "$2" "$4")"
}

jpg="$work/photo-12mp-q90.jpg"
echo "thumbnail step, 4000x3000 quality 90 JPEG to fit 70x70 ($runs runs, medians):"
t_ours=$(median_ms "$ours" --thumbnail "$jpg" "$work/ours.ppm")
t_djpeg=$(median_ms sh -c "djpeg -scale 1/8 '$jpg' > '$work/djpeg.ppm'")
t_vips=$(median_ms vipsthumbnail "$jpg" -s 70x70 -o "$work/vips.ppm")
t_im=$(median_ms convert -define jpeg:size=140x140 "$jpg" -thumbnail 70x70 "$work/im.ppm")
report "thumbnail (process)" "$t_ours" "djpeg -scale 1/8" "$t_djpeg"
report "thumbnail (process)" "$t_ours" "vipsthumbnail" "$t_vips"
report "thumbnail (process)" "$t_ours" "convert jpeg:size -thumbnail" "$t_im"

echo "full loads, 2000x1500 ($runs runs, medians; decode and write raw RGB):"
for ext in jpg png tif gif; do
    f="$work/photo-3mp.$ext"
    l_ours=$(median_ms "$ours" --load "$f" "$work/load.ppm")
    l_im=$(median_ms convert "$f[0]" -depth 8 "rgb:$work/load.rgb")
    report "load $ext (process)" "$l_ours" "convert -> rgb" "$l_im"
done

echo "in-process (Google Benchmark, median of $runs):"
IMGLIB_BENCH_DIR="$work" "$ours" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median|Benchmark" || true
