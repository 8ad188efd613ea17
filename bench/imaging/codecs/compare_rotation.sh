#!/bin/bash
# A quarter turn of a 12-megapixel JPEG: ours without decoding (the lossless transform, metadata
# carried over, written beside the target and renamed) against decoding and encoding again at
# quality 75 (djpeg | cjpeg), and jpegtran's own lossless turn (the floor of the library's
# transform: its Huffman decoding of the coefficients is not vectorised), in one run.
#   bench/imaging/codecs/compare_rotation.sh <build folder> [repetitions]
set -eu
build=${1:?usage: compare_rotation.sh <build folder> [repetitions]}
runs=${2:-11}
ours="$build/bench/imaging/codecs/imglib_libcodecs_bench"
[ -x "$ours" ] || { echo "missing $ours: build the target imglib_libcodecs_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_THREAD_LIMIT=1
convert -size 1000x750 -seed 7 plasma:fractal -blur 0x1 "$work/base.png"
convert "$work/base.png" -resize 4000x3000! -attenuate 0.3 +noise Gaussian -quality 90 \
    -sampling-factor 2x2 "$work/photo.jpg"

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# measure <command...>: medians of wall and CPU (user + system) time in ms over $runs runs.
measure() {
    : > "$work/wall"
    : > "$work/cpu"
    local i TIMEFORMAT='%3R %3U %3S'
    for ((i = 0; i < runs; ++i)); do
        { time "$@" > /dev/null 2>&1; } 2> "$work/one"
        awk '{ print $1 * 1000 }' "$work/one" >> "$work/wall"
        awk '{ print ($2 + $3) * 1000 }' "$work/one" >> "$work/cpu"
    done
    WALL=$(median < "$work/wall")
    CPU=$(median < "$work/cpu")
}
measure "$ours" --rotate "$work/photo.jpg" "$work/ours.jpg"
ow=$WALL oc=$CPU
measure jpegtran -rotate 90 -trim -copy all -outfile "$work/jpegtran.jpg" "$work/photo.jpg"
jw=$WALL jc=$CPU
measure sh -c "djpeg '$work/photo.jpg' | cjpeg -quality 75 > '$work/theirs.jpg'"
echo "4000x3000 JPEG, a quarter turn (medians of $runs; ms)"
printf '  %-34s wall %8s  cpu %8s\n' "ours, lossless (as a process)" "$ow" "$oc"
printf '  %-34s wall %8s  cpu %8s\n' "jpegtran -rotate 90 -trim" "$jw" "$jc"
printf '  %-34s wall %8s  cpu %8s\n' "djpeg | cjpeg -quality 75" "$WALL" "$CPU"
awk -v a="$ow" -v b="$WALL" -v c="$oc" -v d="$CPU" \
    'BEGIN { printf "  ours / decode+encode: wall %.2f  cpu %.2f\n", a / b, c / d }'
awk -v a="$ow" -v b="$jw" -v c="$oc" -v d="$jc" \
    'BEGIN { printf "  ours / jpegtran:      wall %.2f  cpu %.2f\n", a / b, c / d }'
