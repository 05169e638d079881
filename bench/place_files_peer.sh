#!/bin/sh
# Times libvips reading the three 6000 × 4000 JPEGs that bench_place_files places (run that
# first: it leaves them in $TMPDIR/qv-place-files-bench) and writing them to .v, its own
# uncompressed format: the decode that placing them needs. Run it in the same session as the
# benchmark so the figures compare.
set -eu
dir=${TMPDIR:-/tmp}/qv-place-files-bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for n in 1 2 3; do
    [ -f "$dir/picture$n.jpg" ] || { echo "run bench_place_files first" >&2; exit 1; }
done
repetitions=${1:-5}
i=0
while [ "$i" -lt "$repetitions" ]; do
    start=$(date +%s.%N)
    for n in 1 2 3; do
        vips copy "$dir/picture$n.jpg" "$out/picture$n.v"
    done
    end=$(date +%s.%N)
    echo "vips copy of three 6000 x 4000 JPEGs to .v: $(echo "($end - $start) * 1000" | bc) ms"
    i=$((i + 1))
done
