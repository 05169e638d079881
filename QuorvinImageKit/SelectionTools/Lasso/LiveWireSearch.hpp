// The live wire's path search: from a seed pixel, the cheapest cost of a pixel path to every
// pixel of the page, where stepping onto a pixel is cheap on strong edges running along the
// step (a Laplacian zero-crossing term, a gradient-magnitude term and a gradient-direction
// term, weighted 0.43, 0.43 and 0.14). Costs are whole-page; a step costs 0 … 255, so a
// queue of 256 buckets expands whole-number costs in increasing order; within a bucket the
// position queued last goes first.
//
// The trace reads the map while a search may still be filling it: once the seed is in, every
// element is read and written as one relaxed atomic float, and the trace goes only to
// strictly smaller values, so it always ends. Buffers share one row length (pixelsPerRow).
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/PixelModel/UnclearedAllocator.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qtk {
class CancellationToken;
}

namespace qik {

enum class LiveWireMapState : std::uint8_t { invalid, partial, complete };

struct LiveWirePosition {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const LiveWirePosition&) const = default;
};

// What the search reads of one pixel, together so that a neighbour costs one memory access:
// z and gradientCost are 0 … 1, the edge direction (across the gradient) has length 1, or is
// (0, 0) where there is no gradient.
// Default-initialised, it holds nothing (buffers of it are written before they are read).
struct LiveWirePixel {
    float z;
    float gradientCost;
    float edgeX;
    float edgeY;
};
using LiveWirePixels = std::vector<LiveWirePixel, qic::UnclearedAllocator<LiveWirePixel>>;
using LiveWireCosts = std::vector<float, qic::UnclearedAllocator<float>>;

// Pixels addressed y × pixelsPerRow + x.
struct LiveWireFeatures {
    const LiveWirePixel* pixels = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t pixelsPerRow = 0;
};

// The pixels of the feature buffers (all of into's length, one layout): the zero crossings,
// the derivatives along x and y (only their direction counts) and the gradient cost.
void packLiveWireFeatures(std::span<const float> z, std::span<const float> ix, std::span<const float> iy,
                          std::span<const float> gradientCost, std::span<LiveWirePixel> into);
// The same a field at a time, so that each buffer can go as soon as it is packed.
void setLiveWireZeroCrossings(std::span<const float> z, std::span<LiveWirePixel> pixels);
void setLiveWireEdgeDirections(std::span<const float> ix, std::span<const float> iy, std::span<LiveWirePixel> pixels);
// One pixel's: the unit vector across the gradient (ix, iy), or (0, 0) without one.
void setLiveWireEdgeDirection(float ix, float iy, LiveWirePixel& pixel);
// Also replaces the gradient cost for a search: the learned one, or the plain one again.
void setLiveWireGradientCost(std::span<const float> gradientCost, std::span<LiveWirePixel> pixels);

class LiveWireBucketQueue {
public:
    static constexpr std::size_t bucketCount = 256;

    [[nodiscard]] std::size_t count() const { return m_count; }
    void push(LiveWirePosition position, float cost);
    // The entry of the position in the bucket of the cost, searched from the bucket's end;
    // nothing when it is not there.
    void remove(LiveWirePosition position, float cost);
    // The last position queued in the first non-empty bucket from the cursor on; only while
    // count() is not 0.
    [[nodiscard]] LiveWirePosition pop();
    // The position that many pops after the next would give, while they stay in the current
    // bucket; none past its start.
    [[nodiscard]] std::optional<LiveWirePosition> peek(std::size_t later) const;

private:
    [[nodiscard]] static std::size_t bucketOf(float cost) { return static_cast<std::size_t>(cost) & 255U; }

    std::array<std::vector<LiveWirePosition>, bucketCount> m_buckets;
    std::size_t m_cursor = 0;
    std::size_t m_count = 0;
};

// The cost of stepping from p onto its neighbour q, 0 … 255.
[[nodiscard]] float liveWireStepCost(const LiveWireFeatures& features, LiveWirePosition p, LiveWirePosition q);

// Features still being filled in, tile by tile: the tile of page pixel (x, y) is
// (y / tileRows) × tilesAcross + x / tileColumns; its pixels hold their values once
// its state reads readyState (acquire), and await(tile) returns once it does.
struct LiveWireTileGate {
    std::int64_t tileRows = 1;
    std::int64_t tileColumns = 1;
    std::int64_t tilesAcross = 1;
    const std::atomic<std::uint32_t>* tileStates = nullptr;
    std::uint32_t readyState = 0;
    std::function<void(std::int64_t)> await;
};

// Fills distanceMap (same layout as the features) from the seed: +infinity first, 0 at the
// seed, then the search; seeded runs once the seed is in (the map may be read from then on)
// and stops the search when it answers false. False when stopped or when the token was
// cancelled (checked after every expanded pixel), leaving the values reached so far. While
// it runs, expanded pixels hold their cost negated; at its end every value is a cost again.
// With a gate, a pixel's neighbourhood is read only once its tiles are ready.
bool searchLiveWireDistanceMap(const LiveWireFeatures& features, float* distanceMap, LiveWirePosition seed,
                               const qtk::CancellationToken& token, const std::function<bool()>& seeded,
                               const LiveWireTileGate* gate = nullptr);

// The learned gradient cost: the gradient costs under the last 64 points of the training
// segment (page pixels, those off the map skipped), histogrammed in 256 bins, smoothed
// (Gaussian, sigma 32, edges clamped) and scaled to a peak of 1; entry i is 1 − bin i, so
// costs common along the traced edge become cheap. None when no point counts.
[[nodiscard]] std::optional<std::array<double, 256>> learnedGradientCurve(const float* gradientCost, std::int64_t width,
                                                                          std::int64_t height,
                                                                          std::int64_t pixelsPerRow,
                                                                          std::span<const cg::Point> segment);
// Each pixel's gradient cost the plain one's entry in the curve, as the colour map's curves
// read a level (the entries at i / 255, linear in between), on every core allowed.
void setLiveWireLearnedGradientCost(std::span<const float> plainCost, const std::array<double, 256>& curve,
                                    std::span<LiveWirePixel> pixels);
// The same over the gradient costs the features' pixels hold.
[[nodiscard]] std::optional<std::array<double, 256>> learnedGradientCurve(const LiveWireFeatures& features,
                                                                          std::span<const cg::Point> segment);

// The segment the curve learns from: from the last anchor before the final point to the
// end. Empty without such an anchor or with fewer than 2 points.
template <typename P>
[[nodiscard]] std::vector<cg::Point> liveWireTrainingSegment(std::span<const P> path) {
    if (path.size() < 2) {
        return {};
    }
    for (std::size_t i = path.size() - 1; i-- > 0;) {
        if (path[i].isUserPoint) {
            std::vector<cg::Point> segment;
            for (std::size_t j = i; j < path.size(); ++j) {
                segment.push_back(path[j].cgPoint);
            }
            return segment;
        }
    }
    return {};
}

// Steepest descent from the pixel of start, over the magnitudes of the map's values (a
// running search keeps the expanded pixels' costs negated): appends the centre of each strictly lower
// neighbour (the first lowest in row order) until none is lower.
void traceLiveWire(float* distanceMap, std::int64_t width, std::int64_t height, std::int64_t pixelsPerRow,
                   cg::Point start, std::vector<cg::Point>& into);

} // namespace qik
