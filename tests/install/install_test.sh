#!/usr/bin/env bash
# Installs the built program under a temporary prefix, checks what a desktop needs of it, and
# starts the installed copy as a file manager's "Open with" does: on a picture, with the user's
# folders in temporary places and Qt's offscreen platform.
# install_test.sh <build folder> <sample maker>
set -euo pipefail
build=$1
make_samples=$2

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# GStreamer's plug-in registry of the real user, so that the program need not scan them again.
registry=${XDG_CACHE_HOME:-$HOME/.cache}/gstreamer-1.0/registry.$(uname -m).bin
[ -f "$registry" ] && export GST_REGISTRY=$registry

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/tovimera share/applications/tovimera.desktop \
    share/icons/hicolor/scalable/apps/tovimera.svg share/icons/hicolor/48x48/apps/tovimera.png \
    share/icons/hicolor/256x256/apps/tovimera.png share/tovimera/help/index.html; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done

# Width x height from a PNG's header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}
for size in 48 256; do
    got=$(png_size "$prefix/share/icons/hicolor/${size}x${size}/apps/tovimera.png")
    [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done

entry=$prefix/share/applications/tovimera.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
for line in '^Exec=tovimera --no-splash %f$' '^Icon=tovimera$' '^Name=Tovimera$' '^GenericName=.' \
    '^Categories=.*Graphics' '^MimeType=.*image/jpeg;' '^MimeType=.*video/x-msvideo;' \
    '^MimeType=.*image/heif;' '^MimeType=.*image/avif;' '^MimeType=.*image/x-adobe-dng;' \
    '^MimeType=.*image/x-canon-cr2;' '^MimeType=.*video/mp4;' '^MimeType=.*video/x-matroska;' \
    '^MimeType=.*video/mp2t;' '^MimeType=.*video/quicktime;'; do
    grep -q "$line" "$entry" || fail "the desktop entry lacks $line"
done
grep -q '<title>Tovimera Help</title>' "$prefix/share/tovimera/help/index.html" || fail "help page"

# A user of the installed program: folders of their own, a folder of photos and videos.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovimera" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
photos=$work/photos
mkdir -p "$photos"
"$make_samples" "$photos" >/dev/null
picture=$(ls "$photos"/*.jpg | head -n 1)
video=$(ls "$photos"/*.avi | head -n 1)
[ -n "$picture" ] && [ -n "$video" ] || fail "no samples"
# The still goes by the video's name and a hash of its folder: twelve hex digits.
still_pattern="$XDG_CACHE_HOME/tovimera/$(basename "$video")~????????????.jpg"
has_still() { compgen -G "$still_pattern" >/dev/null; }
printf '[1]\nenvironment.pathName=%s\n' "$photos" >"$XDG_CONFIG_HOME/Tovimera/Tovimera.conf"

"$prefix/bin/tovimera" "$picture" &
pid=$!
for _ in $(seq 1 600); do
    has_still && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.2
done
has_still || fail "no still in the user's cache folder ($still_pattern)"
# Asked to end (as a session ending does), it ends through its usual path and keeps its settings.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"

profile=$XDG_CONFIG_HOME/Tovimera/Tovimera.conf
grep -qF "File1=$picture" "$profile" || fail "the picture was not opened (no recent file)"
grep -qF "pathName=$XDG_CACHE_HOME/tovimera" "$profile" || fail "the cache folder default"
ls "$XDG_CACHE_HOME"/thumbnails/normal/*.png >/dev/null 2>&1 || fail "no shared thumbnails"
[ ! -e "$prefix/bin/cache" ] || fail "a cache folder beside the installed program"
echo "installed and started: $prefix"
