#!/bin/bash
# Thumbnail step and full loads against their peers, in one run.
#   bench/imaging/codecs/compare_thumbnail.sh <build folder> [repetitions]
# Makes its fixtures (a 12-megapixel quality-90 JPEG; a 3-megapixel picture as JPEG, PNG, TIFF
# and GIF) with ImageMagick, runs every command N times and prints medians of wall-clock time
# and of CPU time (user + system; steadier than wall time on a busy machine) and the ratios
# ours / peer.
#
# Ours is measured twice: in-process (the builder's step inside the running program, Google
# Benchmark) and as a process like the peers, which adds our start-up (loading Qt).
set -eu
build=${1:?usage: compare_thumbnail.sh <build folder> [repetitions]}
runs=${2:-15}
ours="$build/bench/imaging/codecs/imglib_libcodecs_bench"
[ -x "$ours" ] || { echo "missing $ours: build the target imglib_libcodecs_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One thread each, as ours: a per-core comparison.
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1

echo "making fixtures in $work ..."
# A photograph-like picture: fractal plasma (detail at every scale) and grain.
convert -size 1000x750 -seed 7 plasma:fractal -blur 0x1 "$work/base.png"
convert "$work/base.png" -resize 4000x3000! -attenuate 0.3 +noise Gaussian -quality 90 \
    -sampling-factor 2x2 "$work/photo-12mp-q90.jpg"
convert "$work/base.png" -resize 2000x1500! -attenuate 0.3 +noise Gaussian "$work/photo-3mp.png"
convert "$work/photo-3mp.png" -quality 90 "$work/photo-3mp.jpg"
convert "$work/photo-3mp.png" -compress LZW "$work/photo-3mp.tif"
convert "$work/photo-3mp.png" +dither -colors 256 "$work/photo-3mp.gif"

median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m }'; }

# measure <command...>: one warm-up, then $runs runs; sets WALL and CPU (medians, ms).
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

line() { # label wall cpu [our wall, our cpu]
    if [ $# -ge 5 ]; then
        printf '  %-32s wall %8s ms  cpu %8s ms   ours/peer: wall %s  cpu %s\n' \
            "$1" "$2" "$3" "$(ratio "$4" "$2")" "$(ratio "$5" "$3")"
    else
        printf '  %-32s wall %8s ms  cpu %8s ms\n' "$1" "$2" "$3"
    fi
}

# In-process medians from Google Benchmark: "name wall cpu" in ms.
IMGLIB_BENCH_DIR="$work" "$ours" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null \
    | awk -F, '/_median"/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); printf "%s %.1f %.1f\n", $1, $3, $4 }' \
    > "$work/inprocess"
inproc() { awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$work/inprocess"; }

jpg="$work/photo-12mp-q90.jpg"
echo
echo "Thumbnail step: 4000x3000 quality-90 JPEG to fit 70x70 (medians of $runs)"
iw=$(inproc BM_ThumbnailStep 2)
ic=$(inproc BM_ThumbnailStep 3)
measure "$ours" --thumbnail "$jpg" "$work/ours.ppm"
pw=$WALL pc=$CPU
line "ours, in-process" "$iw" "$ic"
line "ours, as a process" "$pw" "$pc"
for peer in djpeg vips im; do
    case $peer in
    djpeg) label="djpeg -scale 1/8"; measure sh -c "djpeg -scale 1/8 '$jpg' > '$work/djpeg.ppm'" ;;
    vips) label="vipsthumbnail -s 70x70"; measure vipsthumbnail "$jpg" -s 70x70 -o "$work/vips.ppm" ;;
    im) label="convert jpeg:size -thumbnail"
        measure convert -define jpeg:size=140x140 "$jpg" -thumbnail 70x70 "$work/im.ppm" ;;
    esac
    line "$label" "$WALL" "$CPU"
    line "  vs ours in-process" "$WALL" "$CPU" "$iw" "$ic"
    line "  vs ours as a process" "$WALL" "$CPU" "$pw" "$pc"
done

echo
echo "Full loads: 2000x1500 picture (medians of $runs)"
for ext in jpg png tif gif; do
    case $ext in jpg) name=BM_FullLoad/jpeg ;; png) name=BM_FullLoad/png ;;
        tif) name=BM_FullLoad/tiff ;; gif) name=BM_FullLoad/gif ;; esac
    iw=$(inproc "$name" 2)
    ic=$(inproc "$name" 3)
    measure "$ours" --load "$work/photo-3mp.$ext" "$work/load.ppm"
    pw=$WALL pc=$CPU
    measure convert "$work/photo-3mp.$ext[0]" -depth 8 "rgb:$work/load.rgb"
    echo " $ext:"
    line "ours, in-process" "$iw" "$ic"
    line "ours, as a process (+ PPM out)" "$pw" "$pc"
    line "convert -> raw RGB" "$WALL" "$CPU"
    line "  vs ours in-process" "$WALL" "$CPU" "$iw" "$ic"
    line "  vs ours as a process" "$WALL" "$CPU" "$pw" "$pc"
done
