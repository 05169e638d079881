#!/bin/sh
# Times the peers of bench_color_lookup on a 4096 × 4096 RGB8 noise image: ImageMagick's
# `convert -hald-clut` with a level-6 Hald table (36 points per axis, the nearest to 33)
# and libvips' `vips icc_transform` between two RGB profiles (sRGB in, Adobe RGB out).
# Run it in the same session as the benchmark program so the figures compare.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
vips gaussnoise n.v 4096 4096 --mean 128 --sigma 60
vips bandjoin "n.v n.v n.v" n3.v
vips cast n3.v rgb.v uchar
vips copy rgb.v rgb.png
vips copy rgb.v rgb.v --interpretation srgb
convert hald:6 -gamma 1.2 hald.png
icc=/usr/share/color/icc
time_it() {
    label=$1
    shift
    best=""
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    done
    echo "$label: best of 3 ${best}s"
}
time_it "convert -hald-clut (level 6), PNG in and out" convert rgb.png hald.png -hald-clut out.png
time_it "convert -hald-clut (level 6), MPC in, null out" sh -c 'convert rgb.png rgb.mpc && convert rgb.mpc hald.png -hald-clut null:'
time_it "vips icc_transform sRGB -> Adobe RGB" vips icc_transform rgb.v out.v "$icc/compatibleWithAdobeRGB1998.icc" --input-profile "$icc/sRGB.icc"
