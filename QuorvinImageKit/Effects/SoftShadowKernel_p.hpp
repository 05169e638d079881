// A soft drop shadow or outer glow made in one kernel on one channel: the shape's coverage
// taken once per tile into a float plane, the two box passes run on that plane alone, the
// offset applied as a whole-pixel shift plus the fractional bilinear step, and the knock-out
// and colour applied in the same pass that writes the tile. The image equals the one the
// general image operations compose (GlowEffect::composedOutputImage) to within float
// rounding: colour × (clamp(gain · box²(coverage)) moved by the offset) × (1 − coverage).
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

namespace qik {

struct SoftShadowSettings {
    // The radius of each of the two box passes, as "CIBoxBlur" rounds the one it is given.
    int boxRadius = 0;
    // The blurred coverage is scaled by the gain and, when clamped, kept within 0 … 1, before
    // it is moved.
    float gain = 1;
    bool clamps = false;
    cg::Vector offset;
    bool knocksOut = true;
    // Where the shape's pixels hold the coverage: 3 (alpha) for an image, 0 for an opaque
    // mask's level.
    int coverageChannel = 3;
    // Unpremultiplied, as the effect keeps it.
    ci::Color color;
    // Integral; nothing outside it is drawn.
    cg::Rect extent;
};

[[nodiscard]] ci::Image softShadowImage(const ci::Image& shape, const SoftShadowSettings& settings);

} // namespace qik
