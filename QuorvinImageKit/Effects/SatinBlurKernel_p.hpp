// The satin's blurred shape made by one kernel on one channel, over the whole shape at once:
// the shape's coverage (its alpha) taken into a float plane, 0 outside the shape, the two box
// passes run on that plane alone (Platform/ci/BoxBlurPlane.hpp), and every pixel written as
// the opaque grey that two "CIBoxBlur" passes of the shape's mask (its coverage over black,
// everywhere) give: the same to within float rounding, where the graph blurs four channels
// and every tile reads the margins of its neighbours again.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qik {

// Two passes of `boxRadius` (rounded as the box blur rounds its radius, at least 1) over the
// coverage of `shape`, an image of finite extent; the result has no bounds.
[[nodiscard]] ci::Image satinBlurredShape(const ci::Image& shape, int boxRadius);

} // namespace qik
