#!/bin/sh
# Times libvips on the work of bench_image_graph: a σ = 10 Gaussian blur of a 6000 × 4000
# RGBA8 image (float and integer precision) and ten such layers composited with nine blend
# modes; and on that of bench_layer_effects: a σ = 16.7 Gaussian blur (what two box passes
# of radius 20 approach) of a 2048 × 2048 RGBA8 image. Run it in the same session as the
# benchmark programs so the figures compare.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60
vips bandjoin "n.v n.v n.v n.v" n4.v
vips cast n4.v multi.v uchar
vips copy multi.v rgba.v --interpretation srgb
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
time_it "vips gaussblur sigma 10, float precision" vips gaussblur rgba.v out.v 10 --precision float
time_it "vips gaussblur sigma 10, integer precision" vips gaussblur rgba.v out.v 10 --precision integer
vips extract_area rgba.v layer.v 0 0 2048 2048
time_it "vips gaussblur sigma 16.7 of 2048 x 2048, float precision" vips gaussblur layer.v out.v 16.7 --precision float
time_it "vips gaussblur sigma 16.7 of 2048 x 2048, integer precision" vips gaussblur layer.v out.v 16.7 --precision integer
layers=""
for i in 0 1 2 3 4 5 6 7 8 9; do
    vips linear rgba.v "l$i.v" "1 1 1 1" "$((i * 7)) $((i * 11)) $((i * 13)) $((i * 17))" --uchar
    vips copy "l$i.v" "s$i.v" --interpretation srgb && mv "s$i.v" "l$i.v"
    layers="${layers:+$layers }l$i.v"
done
time_it "vips composite of ten layers, nine blend modes" vips composite "$layers" out.v \
    "17 14 18 15 16 22 21 23 24" # darken multiply lighten screen overlay soft-light hard-light difference exclusion
