// The live wire's features for a whole page, computed directly on the colour channels rather
// than through the lazy graphs of LassoFeatures (which blur the four-channel page six times
// at full size and render each feature into a page-sized buffer): the page is read once for
// the coarse scales (σ 5 and 8), worked out at a quarter of the resolution from 4 × 4 block
// averages and sampled back bilinearly, and for a bound on each tile's gradient; then each
// tile reads its rows with their margin again, blurs its fine scales (σ 0.5 and 1) once for
// the Laplacian and both derivatives in vector lanes, straight into the search's pixels.
//
// The gradient cost is normalised by the page's peak gradient, so no tile is final before
// the peak is known: the tiles whose bound can reach it are computed first, highest bound
// first, until the highest computed gradient reaches every other tile's bound. The rest can
// then fill in while the search runs, nearest the seed first, each tile the same bits
// whenever and on whichever thread it is computed.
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

#include <functional>
#include <memory>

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

// A page's features being filled into pixels (size.width × size.height, row y at
// y × size.width) tile by tile. Any thread; tiles may be computed on several at once.
class LiveWireFeatureFill {
public:
    // Each tile blurs its pixels and a margin of its own, and its scratch stays within a
    // core's second-level cache.
    static constexpr std::int64_t tileRows = 32;
    static constexpr std::int64_t tileColumns = 256;

    // Reads the page, works out the coarse scales and the peak gradient (computing the tiles
    // that may hold it on every core allowed). Throws internalInconsistency for an empty
    // size and when the page has no gradient at all; none once the token is cancelled.
    // pixels must outlive the fill.
    [[nodiscard]] static std::unique_ptr<LiveWireFeatureFill> make(const ci::Image& pageImage, qic::IntegralSize size,
                                                                   LiveWirePixel* pixels,
                                                                   const qtk::CancellationToken& token);
    ~LiveWireFeatureFill();
    LiveWireFeatureFill(const LiveWireFeatureFill&) = delete;
    LiveWireFeatureFill& operator=(const LiveWireFeatureFill&) = delete;

    [[nodiscard]] bool isComplete() const;
    // Whether every tile that the page pixels of the rectangle lie in is ready.
    [[nodiscard]] bool isReady(const qic::IntegralRect& rect) const;
    // Returns once every tile that the page pixels of the rectangle lie in is ready, those
    // that no thread has started computed on this one.
    void prepare(const qic::IntegralRect& rect);
    // Computes every tile not yet ready on every core allowed, until the token is cancelled.
    void fillAll(const qtk::CancellationToken& token);
    // searchLiveWireDistanceMap from the seed while the tiles not yet ready fill in on
    // another core, nearest the seed first; the search computes a tile it reaches itself
    // unless another thread already is. Returns once those threads have stopped: as the
    // search returns, with every tile ready when it finished.
    bool searchWhileFilling(float* distanceMap, LiveWirePosition seed, const qtk::CancellationToken& token,
                            const std::function<bool()>& seeded);

private:
    struct State;
    explicit LiveWireFeatureFill(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace qik
