// The warp of the warp tool: content near `from` pushed towards `to` (general kernel "warp" of
// the framework's kernel library). Each output pixel within `radius` of `to` reads the source
// moved back along the push, by a weight that falls smoothly from 1 at `to` to 0 at the
// radius; every other pixel is the source's own. The warp rectangle W is the union of the
// squares of half-side `boundsRadius` around both points: the output extent is the image's
// united with W, and a requested rectangle that meets W needs W as well. Builds a recipe.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

namespace qik {

[[nodiscard]] ci::Image qik_warped(const ci::Image& image, cg::Point from, cg::Point to, double radius,
                                   double boundsRadius);
// W of the description above.
[[nodiscard]] cg::Rect warpRectangle(cg::Point from, cg::Point to, double boundsRadius);

} // namespace qik
