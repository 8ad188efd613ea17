#!/usr/bin/env bash
# Opening a video in the viewer pane to its first frame painted, against the preroll of the same
# file by gst-launch-1.0 playbin (converted to the pane's pixel format, no display).
# usage: bench/panes/viewer/compare_videopane.sh [build dir] [clip folder]
set -euo pipefail
BUILD=${1:-build}
CLIPS=${2:-${TMPDIR:-/tmp}/tovimera-player-bench}
BENCH=$BUILD/bench/panes/viewer/videopane_bench
RUNS=${RUNS:-7}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$CLIPS"
"$BUILD/bench/video/player_bench" generate "$CLIPS" 2>/dev/null

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Seconds from the start of gst-launch to "Pipeline is PREROLLED".
preroll() {
    local file=$1 s line
    s=$(now)
    while IFS= read -r line; do
        case $line in *PREROLLED*) echo "$(now) - $s" | bc; break ;; esac
    done < <(timeout 20 gst-launch-1.0 playbin "uri=file://$file" \
        "video-sink=videoconvert ! video/x-raw,format=BGRx ! fakesink" audio-sink=fakesink 2>&1)
}

row() {
    local file=$1 warm=$2
    local ours=() cold=() peer=() shown=""
    for _ in $(seq "$RUNS"); do
        local out; out=$("$BENCH" open "$file" "$warm" 2>/dev/null)
        ours+=("${out% *}"); shown=${out#* }
        local s; s=$(now); "$BENCH" open "$file" >/dev/null 2>&1; cold+=("$(echo "$(now) - $s" | bc)")
        peer+=("$(preroll "$file")")
    done
    local o c p
    o=$(printf '%s\n' "${ours[@]}" | median); c=$(printf '%s\n' "${cold[@]}" | median)
    p=$(printf '%s\n' "${peer[@]}" | median)
    printf '%-8s pane %.3f s (whole process %.3f s)  playbin preroll %.3f s  ratio %.2f (process %.2f)  frame shown %s\n' \
        "$(basename "$file")" "$o" "$c" "$p" "$(echo "$o / $p" | bc -l)" "$(echo "$c / $p" | bc -l)" "$shown"
}

echo "Open to first frame painted, median of $RUNS (pane: in a running program; process: a whole process"
echo "like gst-launch's)"
row "$CLIPS/hd.mov" "$CLIPS/vga.avi"
row "$CLIPS/vga.avi" "$CLIPS/cif.mpg"
