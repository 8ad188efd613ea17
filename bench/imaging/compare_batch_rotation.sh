#!/bin/bash
# A quarter turn of 100 JPEGs of 12 megapixels where they are, two at a time: ours (the file
# list's batch: lossless transform, metadata carried over, each file replaced by a complete new
# one) against jpegtran -rotate 90 -perfect -copy all over the same files, two processes at a time
# (xargs -P 2), in one run. Medians of wall time.
#   bench/imaging/compare_batch_rotation.sh <build folder> [repetitions]
set -eu
build=${1:?usage: compare_batch_rotation.sh <build folder> [repetitions]}
runs=${2:-3}
ours="$build/bench/imaging/batch_rotate_bench"
[ -x "$ours" ] || { echo "missing $ours: build the target batch_rotate_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 1000x750 -seed 7 plasma:fractal -blur 0x1 "$work/base.png"
convert "$work/base.png" -resize 4032x3024! -attenuate 0.3 +noise Gaussian -quality 90 \
    -sampling-factor 2x2 "$work/photo.jpg"
fresh() {
    rm -rf "$work/set" "$work/out"
    mkdir -p "$work/set" "$work/out"
    for i in $(seq -w 1 100); do cp "$work/photo.jpg" "$work/set/p$i.jpg"; done
    sync
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: > "$work/ours"
: > "$work/theirs"
for ((i = 0; i < runs; ++i)); do
    fresh
    s=$(date +%s%N); "$ours" "$work/set" > /dev/null; e=$(date +%s%N)
    echo $(((e - s) / 1000000)) >> "$work/ours"
    fresh
    s=$(date +%s%N)
    (cd "$work/set" && ls | xargs -P 2 -I{} jpegtran -rotate 90 -perfect -copy all -outfile "$work/out/{}" {})
    e=$(date +%s%N)
    echo $(((e - s) / 1000000)) >> "$work/theirs"
done
o=$(median < "$work/ours")
t=$(median < "$work/theirs")
echo "100 JPEGs 4032x3024 (a phone's 12 MP, whole blocks), a quarter turn each, two at a time (medians of $runs; ms)"
printf '  %-40s %8s\n' "ours (batch, in place)" "$o"
printf '  %-40s %8s\n' "jpegtran -rotate 90 -perfect (xargs -P 2)" "$t"
awk -v a="$o" -v b="$t" 'BEGIN { printf "  ours / jpegtran: %.2f\n", a / b }'
