#!/usr/bin/env bash
# Seeks and back steps on H.264 clips as phones and camcorders write them (MP4, Matroska with
# and without cues, AVCHD-like MTS) against ffmpeg -ss to the same frame, in one run. Each
# picture's frame number is read from its pixels: ours and ffmpeg's are both checked.
# By default 2-minute clips; LONG=1 uses 60-minute ones (made in half a minute by joining a
# 4096-frame part without coding it again).
# usage: bench/video/compare_containers.sh [build dir] [clip folder]
set -euo pipefail
BUILD=${1:-build}
CLIPS=${2:-${TMPDIR:-/tmp}/tovimera-container-bench}
BENCH=$BUILD/bench/video/player_bench
RUNS=${RUNS:-3}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$CLIPS"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

if [ "${LONG:-0}" = 1 ]; then
    files="60min.mp4 60min.mkv 60min-cues.mkv 60min.mts"
    minutes="1 10 30 59"
else
    files="2min.mp4 2min.mkv 2min.mts"
    minutes="0.1 0.5 1 1.9"
fi
echo "Clips (160x120 H.264 with B-frames, GOP 12, 25 fps, with sound) in $CLIPS, made once"
# shellcheck disable=SC2086
"$BENCH" long "$CLIPS" $files 2>/dev/null
echo "load: $(uptime | sed 's/.*load average: //')"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The times ffprobe gives the video's frames, in the order shown, from the file's start (joined
# parts leave small gaps where the sound of a part ran longer, so frame f is not at f / 25 s).
frame_times() {
    local start; start=$(ffprobe -v error -show_entries format=start_time -of csv=p=0 "$1")
    ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$1" |
        cut -d, -f1 | grep -E '^[0-9]' | sort -g |
        awk -v s="$start" '{ printf "%.6f\n", $1 - s }' > "$OUT/times.txt"
}

# Seconds for ffmpeg to show frame f as a picture (asked a millisecond before the frame's own
# time), and the frame it shows (median of RUNS).
ffmpeg_seek() {
    local file=$1 frame=$2 times=() code=-1
    local t; t=$(awk -v f="$frame" 'NR == f + 1 { printf "%.3f", $1 - 0.001 }' "$OUT/times.txt")
    for _ in $(seq "$RUNS"); do
        local s; s=$(now)
        ffmpeg -nostdin -v error -ss "$t" -i "$file" -frames:v 1 -y "$OUT/ff.bmp"
        times+=("$(echo "$(now) - $s" | bc)")
        code=$("$BENCH" code "$OUT/ff.bmp" 2>/dev/null)
    done
    echo "$(printf '%s\n' "${times[@]}" | median) $code"
}

printf '%-15s %-9s %6s %9s %9s %7s %s\n' file what minute ours-s ffmpeg-s ratio "exact: ours / ffmpeg shows (want, frame mod 4096)"
for f in $files; do
    "$BENCH" index "$CLIPS/$f" 2>/dev/null | sed "s/^/$f index /"
    frame_times "$CLIPS/$f"
    # shellcheck disable=SC2086
    "$BENCH" seeks "$CLIPS/$f" $minutes 2>/dev/null > "$OUT/seeks.txt" || true
    while read -r what minute secs exact; do
        if [ "$what" = seek ] || [ "$what" = grab ] || [ "$what" = firstback ]; then
            # As player_bench counts: seeks and grabs at frame m * 60 * 25 + 7, the first step
            # back from m * 60 * 25 + 200.
            frame=$(awk -v m="$minute" -v w="$what" \
                'BEGIN { printf "%d", m * 60 * 25 + (w == "firstback" ? 199 : 7) }')
            read -r ff code < <(ffmpeg_seek "$CLIPS/$f" "$frame")
            printf '%-15s %-9s %6s %9.3f %9.3f %7.2f %s / %s (%d)\n' "$f" "$what" "$minute" "$secs" "$ff" \
                "$(echo "$secs / $ff" | bc -l)" "$exact" "$code" "$((frame % 4096))"
        else
            printf '%-15s %-9s %6s %9.3f %9s %7s %s\n' "$f" "$what" "$minute" "$secs" - - "$exact"
        fi
    done < "$OUT/seeks.txt"
done
echo "load: $(uptime | sed 's/.*load average: //')"
