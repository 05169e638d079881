// The live wire's features for a whole page, computed directly on the colour channels rather
// than through the lazy graphs of LassoFeatures (which blur the four-channel page six times
// at full size and render each feature into a page-sized buffer): the coarse scales (σ 5 and
// 8) are worked out at a quarter of the resolution from 4 × 4 block averages and sampled back
// bilinearly; then each band of rows is read again with its margin, its fine scales (σ 0.5
// and 1) blurred once for the Laplacian and both derivatives, tile by tile in vector lanes,
// straight into the search's pixels. Bands run on every core allowed; nothing page-sized is
// made but the pixels.
//
// The result follows LassoFeatures' definitions: z is the mean of the fine and coarse zero
// crossings of the largest-magnitude channel's Laplacian, the x derivative the largest-
// magnitude channel's Scharr value, the y derivative red's, the gradient cost 1 − the
// largest channel's gradient length over the page's peak. The coarse scales differ from
// the graphs' within the tolerance that LiveWireFeaturePreparationTests hold.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"

namespace qtk {
class CancellationToken;
}

namespace qik {

struct LiveWirePreparedFeatures {
    // Row y of the page (from the page's bottom, as its coordinates run) at y × pixelsPerRow.
    LiveWirePixels pixels;
    std::int64_t pixelsPerRow = 0;
};

// The features of the page image's rectangle (0, 0, size); reads beyond it take the nearest
// page pixel, as the graphs' clamped blurs do. Throws internalInconsistency for an empty size
// and when the page has no gradient at all; stops early (returning nothing) once the token
// is cancelled.
[[nodiscard]] LiveWirePreparedFeatures prepareLiveWireFeatures(const ci::Image& pageImage, qic::IntegralSize size,
                                                               const qtk::CancellationToken& token);

} // namespace qik
