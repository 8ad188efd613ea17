#!/bin/bash
# Phone and camera pictures against their peers, in one run:
#   - a 12-megapixel HEIC decoded whole, against heif-convert writing raw frames (y4m);
#   - a raw file's first picture on screen (the camera's preview), against dcraw_emu's full
#     development of the same file;
#   - listing a folder of 10,000 files with the media table, and the classification alone with
#     the table and with the two-form lists it replaced.
#   bench/imaging/codecs/compare_camera.sh <build folder> [repetitions]
set -eu
build=${1:?usage: compare_camera.sh <build folder> [repetitions]}
runs=${2:-9}
ours="$build/bench/imaging/codecs/imglib_camera_bench"
[ -x "$ours" ] || { echo "missing $ours: build the target imglib_camera_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

echo "making fixtures in $work ..."
convert -size 1000x750 -seed 7 plasma:fractal -blur 0x1 -resize 4000x3000! \
    -attenuate 0.3 +noise Gaussian "$work/photo.png"
heif-enc -q 90 -o "$work/photo-12mp.heic" "$work/photo.png" > /dev/null
"$ours" makedng "$work/camera-12mp.dng" 4000 3000
mkdir "$work/folder"
for ((i = 0; i < 10000; ++i)); do
    case $((i % 10)) in
        0) : > "$work/folder/IMG_$i.JPG" ;; 1) : > "$work/folder/img_$i.jpeg" ;;
        2) : > "$work/folder/clip_$i.mp4" ;; 3) : > "$work/folder/CLIP_$i.MOV" ;;
        4) : > "$work/folder/phone_$i.HEIC" ;; 5) : > "$work/folder/raw_$i.CR2" ;;
        6) : > "$work/folder/notes_$i.txt" ;; 7) : > "$work/folder/page_$i.html" ;;
        8) : > "$work/folder/old_$i.avi" ;; 9) : > "$work/folder/pic_$i.png" ;;
    esac
done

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

echo "12 MP HEIC, whole picture (target: ours <= 1.1 x heif-convert)"
measure heif-convert --quiet "$work/photo-12mp.heic" "$work/out.y4m"
peerWall=$WALL peerCpu=$CPU
measure "$ours" heif "$work/photo-12mp.heic"
printf '  heif-convert  wall %8s ms  cpu %8s ms\n' "$peerWall" "$peerCpu"
printf '  ours          wall %8s ms  cpu %8s ms   ours/peer: wall %s  cpu %s\n' "$WALL" "$CPU" \
    "$(ratio "$WALL" "$peerWall")" "$(ratio "$CPU" "$peerCpu")"

echo "12 MP DNG: first picture on screen against dcraw_emu's development (target <= 0.2 x)"
measure dcraw_emu -w -Z - "$work/camera-12mp.dng"
peerWall=$WALL peerCpu=$CPU
measure "$ours" preview "$work/camera-12mp.dng"
printf '  dcraw_emu -w   wall %8s ms  cpu %8s ms\n' "$peerWall" "$peerCpu"
printf '  ours, preview  wall %8s ms  cpu %8s ms   ours/peer: wall %s  cpu %s\n' "$WALL" "$CPU" \
    "$(ratio "$WALL" "$peerWall")" "$(ratio "$CPU" "$peerCpu")"
measure "$ours" develop "$work/camera-12mp.dng"
printf '  ours, develop  wall %8s ms  cpu %8s ms   ours/peer: wall %s  cpu %s\n' "$WALL" "$CPU" \
    "$(ratio "$WALL" "$peerWall")" "$(ratio "$CPU" "$peerCpu")"

echo "10,000 files listed (target: no slower than before)"
"$ours" list "$work/folder" "$runs"
