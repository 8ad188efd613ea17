#!/usr/bin/env bash
# Compares, in one run, the frame grabber with ffmpeg -ss and ffmpegthumbnailer at the same
# frame and size, measures paused frame steps and 1080p playback against ffmpeg's decoding, and
# seeks, back steps and grabs on 20- and 60-minute MPG, DAT and MPEG-4 AVI against ffmpeg -ss, and
# the same seeks and steps made without waiting (how long the event loop is held).
# LONG=0 leaves the long files out (making them takes a few minutes once).
# usage: bench/video/compare_player.sh [build dir] [clip folder]
set -euo pipefail
BUILD=${1:-build}
CLIPS=${2:-${TMPDIR:-/tmp}/tovimera-player-bench}
BENCH=$BUILD/bench/video/player_bench
RUNS=${RUNS:-5}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$CLIPS"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

echo "Clips in $CLIPS (made once): 20 s 1080p H.264 MOV, GOP 250; 10 s 640x480 MPEG-4 AVI; 10 s 352x288 MPEG-1 MPG"
"$BENCH" generate "$CLIPS" 2>/dev/null

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# file, frame count, width, height of the picture (at most 150 high)
grab_row() {
    local file=$1 frames=$2 w=$3 h=$4
    local frame=$((frames / 4))       # the default frame with frame.number 2
    local t; t=$(awk -v f=$frame 'BEGIN { printf "%.3f", f / 25 }')
    local warm=$CLIPS/vga.avi
    [ "$file" = "$CLIPS/vga.avi" ] && warm=$CLIPS/cif.mpg
    local ours=() cold=() ff=() th=()
    for _ in $(seq "$RUNS"); do
        ours+=("$("$BENCH" grab "$file" "$OUT/ours.jpg" -1 "$warm" 2>/dev/null)")
        local s; s=$(now); "$BENCH" grab "$file" "$OUT/cold.jpg" -1 >/dev/null 2>&1; cold+=("$(echo "$(now) - $s" | bc)")
        s=$(now); ffmpeg -v error -ss "$t" -i "$file" -frames:v 1 -vf "scale=$w:$h" -y "$OUT/ffmpeg.jpg"; ff+=("$(echo "$(now) - $s" | bc)")
        s=$(now); ffmpegthumbnailer -i "$file" -o "$OUT/thumb.jpg" -s "$w" -t "$(awk -v t="$t" 'BEGIN { printf "%02d:%02d:%06.3f", t / 3600, (t % 3600) / 60, t - int(t / 60) * 60 }')" >/dev/null 2>&1 || true
        th+=("$(echo "$(now) - $s" | bc)")
    done
    printf '%-8s frame %-4d  GrabVideoFrame %.3f s (cold process %.3f s)  ffmpeg -ss %.3f s  ffmpegthumbnailer %.3f s\n' \
        "$(basename "$file")" "$frame" \
        "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${cold[@]}" | median)" \
        "$(printf '%s\n' "${ff[@]}" | median)" "$(printf '%s\n' "${th[@]}" | median)"
    printf '         frame shown: ours %s, ffmpeg %s, ffmpegthumbnailer %s\n' \
        "$("$BENCH" code "$OUT/ours.jpg" 2>/dev/null)" "$("$BENCH" code "$OUT/ffmpeg.jpg" 2>/dev/null)" \
        "$("$BENCH" code "$OUT/thumb.jpg" 2>/dev/null)"
}

echo
echo "GrabVideoFrame at the default frame against ffmpeg -ss T and ffmpegthumbnailer (median of $RUNS; ours in a"
echo "running program with GStreamer started, and as a whole process like the peers)"
grab_row "$CLIPS/hd.mov" 500 266 150
grab_row "$CLIPS/vga.avi" 250 200 150
grab_row "$CLIPS/cif.mpg" 250 187 150

echo
echo "Paused frame steps (30 forward, 10 back)"
for f in hd.mov vga.avi cif.mpg; do
    printf '%-8s ' "$f"; "$BENCH" step "$CLIPS/$f" 100 2>/dev/null
done

echo
echo "Playback, 10 s of 1080p H.264 at 25 fps"
"$BENCH" play "$CLIPS/hd.mov" 10 2>/dev/null

echo
echo "CPU seconds for 10 s of 1080p H.264: our playback against ffmpeg -i clip -f null - (decoding alone)"
cpu() { /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f", $1 + $2 }'; }
ours=$(cpu "$BENCH" play "$CLIPS/hd.mov" 10)
theirs=$(cpu ffmpeg -v error -t 10 -i "$CLIPS/hd.mov" -f null -)
echo "ours $ours s, ffmpeg $theirs s"

[ "${LONG:-1}" = 0 ] && exit 0
echo
echo "Long files (160x120, GOP 12): made once in $CLIPS"
"$BENCH" long "$CLIPS" 2min.mpg 2min.dat 20min.mpg 20min.dat 20min.avi 60min.mpg 60min.dat 60min.avi 2>/dev/null
# Frame f of clip at minute m: m * 60 * 25 + 7 (as player_bench seeks counts).
ffmpeg_seek() {
    local file=$1 frame=$2
    local t; t=$(awk -v f="$frame" 'BEGIN { printf "%.3f", f / 25 }')
    local s; s=$(now)
    ffmpeg -nostdin -v error -ss "$t" -i "$file" -frames:v 1 -y "$OUT/long.bmp"
    echo "$(echo "$(now) - $s" | bc) $("$BENCH" code "$OUT/long.bmp" 2>/dev/null)"
}
printf '%-10s %-8s %6s %10s %10s %8s %s\n' file what minute ours ffmpeg ratio "exact: ours / ffmpeg shows (frame mod 4096)"
for f in 20min.mpg 20min.dat 20min.avi 60min.mpg 60min.dat 60min.avi; do
    case $f in 20*) minutes="1 10 19";; *) minutes="1 10 30 59";; esac
    "$BENCH" index "$CLIPS/$f" 2>/dev/null | sed "s/^/$f index /"
    "$BENCH" seeks "$CLIPS/$f" $minutes 2>/dev/null > "$OUT/seeks.txt" || true
    while read -r what minute secs exact; do
        if [ "$what" = seek ] || [ "$what" = grab ]; then
            frame=$(awk -v m="$minute" 'BEGIN { printf "%d", m * 60 * 25 + 7 }')
            read -r ff code < <(ffmpeg_seek "$CLIPS/$f" "$frame")
            printf '%-10s %-8s %6s %10.3f %10.3f %8.2f %s / %s (want %d)\n' "$f" "$what" "$minute" "$secs" "$ff" \
                "$(echo "$secs / $ff" | bc -l)" "$exact" "$code" "$((frame % 4096))"
        else
            printf '%-10s %-8s %6s %10.3f\n' "$f" "$what" "$minute" "$secs"
        fi
    done < "$OUT/seeks.txt"
done

echo
echo "The same seeks and steps without waiting, as the video pane makes them: time to the frame and"
echo "the longest time the event loop was held (the interface's longest pause)"
printf '%-10s %-8s %6s %10s %10s %s\n' file what minute frame-s held-s exact
for f in 20min.mpg 20min.dat 20min.avi 60min.mpg 60min.dat 60min.avi; do
    case $f in 20*) minutes="1 10 19";; *) minutes="1 10 30 59";; esac
    "$BENCH" async "$CLIPS/$f" $minutes 2>/dev/null | while read -r what minute secs held exact; do
        printf '%-10s %-8s %6s %10.3f %10.3f %s\n' "$f" "$what" "$minute" "$secs" "$held" "$exact"
    done || true
done
