#!/usr/bin/env bash
# Compares, in one run, the key-frame pictures the strip takes for a video whose pictures are
# missing (its default key frames, and a file of 20 key frames) with one ffmpeg run writing the
# same exact frames at the same size (select filter), and checks every picture shows its frame.
# usage: bench/keyframes/compare_keyframes.sh [build dir] [clip folder]
set -euo pipefail
BUILD=${1:-build}
CLIPS=${2:-${TMPDIR:-/tmp}/tovimera-player-bench}
BENCH=$BUILD/bench/keyframes/keyframes_bench
RUNS=${RUNS:-5}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$CLIPS"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

echo "Clips in $CLIPS (made once by player_bench): 20 s 1080p H.264 MOV, GOP 250; 10 s 640x480 MPEG-4 AVI"
"$BUILD/bench/video/player_bench" generate "$CLIPS" 2>/dev/null

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# file, frame count, picture width, picture height, label, frames...
row() {
    local file=$1 n=$2 w=$3 h=$4 label=$5
    shift 5
    local frames=("$@")
    local select=""
    for f in "${frames[@]}"; do select+="${select:++}eq(n\\,$f)"; done
    local ours=() whole=() ff=()
    for _ in $(seq "$RUNS"); do
        rm -rf "$OUT/ours" "$OUT/ff"; mkdir -p "$OUT/ff"
        local s; s=$(now)
        ours+=("$("$BENCH" pictures "$file" "$OUT/ours" "${frames[@]}" 2>/dev/null)")
        whole+=("$(echo "$(now) - $s" | bc)")
        s=$(now)
        ffmpeg -v error -an -i "$file" -vf "select='$select',scale=$w:$h" -vsync 0 -q:v 5 "$OUT/ff/%03d.jpg"
        ff+=("$(echo "$(now) - $s" | bc)")
    done
    local o; o=$(printf '%s\n' "${ours[@]}" | median)
    local p; p=$(printf '%s\n' "${whole[@]}" | median)
    local f; f=$(printf '%s\n' "${ff[@]}" | median)
    printf '%-8s %-22s ours %.3f s (whole process %.3f s)  ffmpeg %.3f s  ratio %.2f (process %.2f)\n' \
        "$(basename "$file")" "$label" "$o" "$p" "$f" "$(echo "$o / $f" | bc -l)" "$(echo "$p / $f" | bc -l)"
    local base; base=$(basename "$file"); base=${base%.*}
    local shown=() wanted=()
    for f in "${frames[@]}"; do
        shown+=("$OUT/ours/$base$((f + 1)).jpg"); wanted+=("$f")
    done
    local got; got=$("$BENCH" code "${shown[@]}" 2>/dev/null)
    local ffgot; ffgot=$("$BENCH" code "$OUT"/ff/*.jpg 2>/dev/null)
    printf '         frames wanted %s\n         ours show     %s\n         ffmpeg shows  %s\n' \
        "${wanted[*]}" "$got" "$ffgot"
}

spread() { local n=$1; for i in $(seq 0 19); do echo $((i * n / 20 + n / 40)); done; }

echo
echo "Key-frame pictures, median of $RUNS (ours: reading the file, taking every missing picture"
echo "and rendering its cell, GStreamer started; the whole process too, like ffmpeg's)"
row "$CLIPS/hd.mov" 500 266 150 "default (2 frames)" 125 375
row "$CLIPS/hd.mov" 500 266 150 "20 key frames" $(spread 500)
row "$CLIPS/vga.avi" 250 200 150 "default (2 frames)" 62 187
row "$CLIPS/vga.avi" 250 200 150 "20 key frames" $(spread 250)
