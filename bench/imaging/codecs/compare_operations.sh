#!/usr/bin/env bash
# Times every pixel operation of the imaging library and the closest ImageMagick operation on
# the same 24-megapixel picture (6000 × 4000) and prints the medians and their ratio.
#
#   bench/imaging/codecs/compare_operations.sh [build-dir] [runs]
#
# build-dir: a Release build holding bench/imaging/codecs/imglib_operations_bench (default build-release)
# runs: repetitions on each side (default 5)
#
# ImageMagick's time for an operation is the median of `convert in.ppm <op> out.ppm` minus the
# median of `convert in.ppm out.ppm`, the runs of both interleaved so that both see the same
# load. ImageMagick runs with its OpenMP threads on all cores and with resource limits that keep
# the pictures in memory (the distribution's 256 MiB would page them to disk and slow it down).
set -euo pipefail

build=${1:-build-release}
runs=${2:-5}
bench=$build/bench/imaging/codecs/imglib_operations_bench
convert=${CONVERT:-$(command -v convert-im6.q16 || command -v convert)}

if [[ ! -x $bench ]]; then
    echo "no $bench: build the target imglib_operations_bench in Release first" >&2
    exit 1
fi
if [[ -z $convert ]]; then
    echo "ImageMagick's convert is not installed" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH=$work

"$bench" --write-input="$work/in.ppm"

# Our benchmark name, then the ImageMagick options it is compared with.
comparisons=(
    "rotate_90cw|-rotate 90"
    "rotate_180|-rotate 180"
    "rotate_90acw|-rotate -90"
    "crop_half|-crop 3000x2000+1500+1000 +repage"
    "resample_reduce_50|-resize 3000x2000!"
    "resample_enlarge_125|-resize 7500x5000!"
    "shrink_1920x1280|-scale 1920x1280!"
    "sharpen_5|-sharpen 0x1"
    "sharpen_5|-unsharp 0x1"
    "blur_60|-blur 0x2"
    "brighter_5|-brightness-contrast 5x0"
    "contrast_6|-brightness-contrast 0x6"
    "grey_scale|-grayscale Rec709Luma"
    "grey_scale|-colorspace Gray"
    "quantize_256|+dither -colors 256"
    "quantize_256|-dither FloydSteinberg -colors 256"
)

echo "Our side: $runs repetitions of each benchmark ..." >&2
"$bench" --input="$work/in.ppm" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$work/ours.csv" 2>/dev/null

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_ms() { # options… → milliseconds of one convert run
    local start end
    start=$(date +%s%N)
    # shellcheck disable=SC2068 # the options are meant to split into words
    "$convert" "$work/in.ppm" $@ "$work/out.ppm"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

echo "ImageMagick ($convert): $runs rounds ..." >&2
: >"$work/base.txt"
for i in "${!comparisons[@]}"; do : >"$work/im$i.txt"; done
for ((round = 0; round < runs; ++round)); do
    run_ms >>"$work/base.txt"
    for i in "${!comparisons[@]}"; do
        run_ms "${comparisons[i]#*|}" >>"$work/im$i.txt"
    done
done
base=$(median <"$work/base.txt")

printf '\nconvert in.ppm out.ppm (read + write, subtracted): %s ms\n\n' "$base"
printf '%-22s %10s   %-44s %10s %8s\n' "operation" "ours ms" "ImageMagick" "IM ms" "ours/IM"
for i in "${!comparisons[@]}"; do
    name=${comparisons[i]%%|*}
    options=${comparisons[i]#*|}
    ours=$(awk -F, -v n="$name" 'index($1, "\"" n "/") == 1 || index($1, "\"" n "_median") == 1 {
        if ($1 ~ /_median"$/) print $3 }' "$work/ours.csv")
    im_total=$(median <"$work/im$i.txt")
    im=$(awk -v t="$im_total" -v b="$base" 'BEGIN { print t - b }')
    ratio=$(awk -v o="$ours" -v m="$im" 'BEGIN { if (m > 0) printf "%.3f", o / m; else print "n/a" }')
    printf '%-22s %10.1f   %-44s %10.1f %8s\n' "$name" "$ours" "$options" "$im" "$ratio"
done
