#!/usr/bin/env bash
# Start to a 12-megapixel photo painted, the program started as its desktop entry starts it
# (tovimera --no-splash photo.jpg), against the distribution's viewers in the same run (qimgv,
# eog, feh: those installed). Each start is timed from outside by startwatch, which reads the
# screen's middle until the photo's colour is there. Runs under its own Xvfb unless DISPLAY is
# set. Target: at most 0.8 x the fastest peer.
# usage: bench/app/compare_start.sh [build dir] [repetitions]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
xvfb=
if [ -z "${DISPLAY:-}" ]; then
    Xvfb :93 -screen 0 1920x1080x24 >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=:93
    sleep 1
fi
export HOME=$work/home QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
# A first start opens on the samples beside the program (./run makes them).
mkdir -p "$build/bin/samples"
# A flat photo fills the middle of any viewer's window; noise keeps its JPEG at a camera's size.
convert -size 4000x3000 xc:'#c83c28' -attenuate 0.4 +noise Gaussian -quality 92 "$work/photo.jpg"
echo "12 MP photo: $(du -h "$work/photo.jpg" | cut -f1); load: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
measure() { # name, then the command
    local name=$1; shift
    local times=()
    for _ in $(seq "$runs"); do
        times+=("$("$build/bin/startwatch" c83c28 "$@" 2>/dev/null || echo fail)")
        sleep 0.3
    done
    printf '%-10s median %6s s   runs: %s\n' "$name" \
        "$(printf '%s\n' "${times[@]}" | grep -v fail | median)" "${times[*]}"
}
measure tovimera "$build/bin/tovimera" --no-splash "$work/photo.jpg"
for peer in qimgv eog feh; do
    if command -v "$peer" >/dev/null; then
        case $peer in
            feh) measure feh feh -. "$work/photo.jpg" ;;
            *) measure "$peer" "$peer" "$work/photo.jpg" ;;
        esac
    fi
done
