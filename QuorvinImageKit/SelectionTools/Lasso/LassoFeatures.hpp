// The live wire's edge features, lazy image graphs of the page image (nothing renders
// here): the Laplacian's zero crossings (0 on edges, 1 elsewhere), the Scharr derivatives
// along x and y, each the mean of a fine and a coarse scale, and the gradient-magnitude cost
// (0 at the image's strongest gradient, 1 where there is none). Any thread; no state.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qik {

[[nodiscard]] ci::Image laplacianZeroCrossingImage(const ci::Image& image);
[[nodiscard]] ci::Image partialDerivativeXImage(const ci::Image& image);
[[nodiscard]] ci::Image partialDerivativeYImage(const ci::Image& image);
// Throws internalInconsistency when the image has no gradient at all or its peak cannot be
// read, and when the two extents differ or are infinite.
[[nodiscard]] ci::Image gradientMagnitudeCostImage(const ci::Image& x, const ci::Image& y);

// The kernels the features use, a unit of their own in the framework's kernel library.
// Each pixel's colour channels become the one of largest magnitude, sign kept.
[[nodiscard]] ci::Image maximumMagnitudeChannelImage(const ci::Image& image);
// Near 0 where the signed input changes sign towards a neighbour of larger magnitude, else 1.
[[nodiscard]] ci::Image zeroCrossingImage(const ci::Image& image);
// sqrt(x² + y²) channel by channel; alpha of x.
[[nodiscard]] ci::Image channelsEuclidianDistanceImage(const ci::Image& x, const ci::Image& y);

} // namespace qik
