#!/bin/sh
# Times the peers of bench_color_lookup from the shell on a 4096 × 4096 RGB8 noise image:
# ImageMagick's `convert -hald-clut` with a level-6 Hald table (36 points per axis, the
# nearest to 33) and libvips' `vips icc_transform` between two RGB profiles (sRGB in, Adobe
# RGB out). bench_color_lookup runs the same peers itself; this is for a look by hand.
#
# vips reads .v files mapped: a copy onto its own input truncates the file under the pages
# it is reading, and the process dies of a bus error, so every step writes a new file.
# `convert` is taken only where it answers as ImageMagick (a program of that name that is
# not ImageMagick may come first on the path); IMAGEMAGICK names another.
set -eu
im=""
for candidate in ${IMAGEMAGICK:-} magick /usr/bin/convert convert; do
    if "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
        im=$candidate
        break
    fi
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
vips gaussnoise n.v 4096 4096 --mean 128 --sigma 60
vips bandjoin "n.v n.v n.v" n3.v
vips cast n3.v c.v uchar
vips copy c.v rgb.v --interpretation srgb
rm n.v n3.v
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
if [ -n "$im" ]; then
    vips pngsave c.v rgb.png --compression 1
    "$im" rgb.png rgb.mpc
    "$im" hald:6 -gamma 1.2 hald.png
    time_it "$im -hald-clut (level 6), PNG in and out" "$im" rgb.png hald.png -hald-clut out.png
    time_it "$im -hald-clut (level 6), MPC in, null out" "$im" rgb.mpc hald.png -hald-clut null:
else
    echo "no ImageMagick: the -hald-clut figure is left out"
fi
time_it "vips icc_transform sRGB -> Adobe RGB" vips icc_transform rgb.v out.v "$icc/compatibleWithAdobeRGB1998.icc" --input-profile "$icc/sRGB.icc"
