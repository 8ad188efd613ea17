#!/bin/bash
# Time and peak memory of loading each damaged-input file, each load a process of its own.
#   bench/imaging/codecs/hostile_files.sh <build folder>
# Every file must be refused or loaded in under 0.2 s and 100 MB (the process's own start-up,
# a few MB of Qt, included).
set -eu
build=${1:?usage: hostile_files.sh <build folder>}
ours="$build/bench/imaging/codecs/imglib_libcodecs_bench"
[ -x "$ours" ] || { echo "missing $ours: build the target imglib_libcodecs_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ours" --write-hostile "$work" > "$work/list"
# The process's start-up alone, for reference: a load of a missing file.
sed -i '1i missing.gif refused' "$work/list"
printf '%-30s %-8s %8s %10s %s\n' file expected seconds "peak KB" result
while read -r name expected; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$ours" --load "$work/$name" "$work/out.ppm" \
        > /dev/null 2>&1 && result=loaded || result=refused
    read -r seconds peak < <(tail -n 1 "$work/time")
    printf '%-30s %-8s %8s %10s %s\n' "$name" "$expected" "$seconds" "$peak" "$result"
done < "$work/list"
