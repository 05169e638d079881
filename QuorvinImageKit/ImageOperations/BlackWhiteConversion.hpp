// Kernel "bwConversion": the grey of a colour weighted by the six hue ranges of the Black &
// White adjustment. With the straight colour's channels sorted max ≥ mid ≥ min, the range of
// the largest channel (red, green or blue) weighs max − mid and the range opposite the
// smallest channel (yellow, cyan or magenta) weighs mid − min:
//   grey = min + (max − mid) · primary factor + (mid − min) · secondary factor,
// so that greys keep their level, a pure colour of a range becomes its factor, and a larger
// factor lightens every colour of its range. Alpha is kept; nothing is clamped (negative
// factors may darken below 0, callers clamp).
//
// Registered once, on first use, in the framework's kernel library. Builds a recipe over the
// input's extent; any thread.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qik {

struct BlackWhiteFactors {
    double red = 0.4;
    double yellow = 0.6;
    double green = 0.4;
    double cyan = 0.6;
    double blue = 0.2;
    double magenta = 0.8;
};

// The grey of one straight colour (what the kernel computes per pixel).
[[nodiscard]] float blackWhiteGray(const float* rgb, const BlackWhiteFactors& factors);

[[nodiscard]] ci::Image qik_bwConverted(const ci::Image& image, const BlackWhiteFactors& factors);

} // namespace qik
