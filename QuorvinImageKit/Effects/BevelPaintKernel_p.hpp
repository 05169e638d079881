// One of a bevel's two paints (highlight or shadow) made in one kernel from its normals: the
// light's dot product, the amount's scale, bias and clamp (and for the shadow its inversion),
// the colour masked by the amount and the area, and the paint's opacity, in the operations
// and order of the general image operations the bevel composes them from, so the image is
// theirs to the bit; only the blend over the background stays apart.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"
#include "Platform/ci/Values.hpp"

namespace qik {

struct BevelPaintSettings {
    // The light's direction, as the dot product takes it.
    ci::Vector light{0, 0, 1};
    // Input 0 holds the shading already (opaque grey, a gloss contour applied) rather than
    // normals.
    bool readsShading = false;
    // amount = clamp(scale · shading + bias), and 1 − that for the shadow.
    double scale = 1;
    double bias = 0;
    bool inverts = false;
    // Unpremultiplied, as the effect keeps it.
    ci::Color color;
    // Below 1, applied as compositing applies an opacity.
    double opacity = 1;
};

// The paint over the intersection of the normals' (or shading's) and the area's extents.
[[nodiscard]] ci::Image bevelPaintImage(const ci::Image& normals, const ci::Image& area,
                                        const BevelPaintSettings& settings);
// The kernel's row at a lane width (it runs at the widest), for tests that hold every width
// to the one-pixel loop's bits; its inputs are the normals (or shading) and the area, its
// values those bevelPaintImage gives it.
void bevelPaintRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row);

} // namespace qik
