/*
 * Computes the cheapest cost from a seed to the pixels of a page and walks back down those costs
 * to give the wire. The setters pack edge features into one LiveWirePixel per pixel, the step cost
 * weighs them, and the search spreads outwards through a bucket queue, writing into the distance
 * map. The map is shared with a trace that may run meanwhile, so its elements go through relaxed
 * atomics and the sign bit marks a pixel as expanded. The features must be packed, or guarded by a
 * tile gate, before a search reads them. A curve learned from earlier path points can replace the
 * plain gradient cost between searches.
 */
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"

#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/Kernels/ColorMapKernels.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qik {
namespace {

// Counted in queue entries, not pixels. Pushes made in the meantime can change the pop order, so
// it serves as a hint and the result never depends on it.
constexpr std::size_t kLiveWirePrefetchDistance = 8;

// Relaxed order suffices because an element publishes no other data; atomicity just keeps a reader
// from seeing a half-written float. The pointer is not const because std::atomic_ref<float> binds
// to a mutable float, even for a load.
float loadLiveWireCost(float* map, std::int64_t index) {
    return std::atomic_ref<float>(map[index]).load(std::memory_order_relaxed);
}

void storeLiveWireCost(float* map, std::int64_t index, float value) {
    std::atomic_ref<float>(map[index]).store(value, std::memory_order_relaxed);
}

struct LiveWireDirection {
    float x = 0;
    float y = 0;
};

// The unit edge direction, across the gradient.
LiveWireDirection liveWireEdgeDirection(float ix, float iy) {
    // The gradient turned by a quarter: (3, 4) becomes (4, -3), then (0.8, -0.6) at length 1.
    // Doubles keep the squares of very small or very large floats from underflowing to 0 or
    // overflowing.
    const double x = iy;
    const double y = -static_cast<double>(ix);
    const double length = std::sqrt(x * x + y * y);
    if (length == 0) {
        return {};
    }
    return {static_cast<float>(x / length), static_cast<float>(y / length)};
}

// acos in single precision for |x| <= 1: a polynomial times sqrt(1 - |x|), within 2e-8 of
// the true angle before rounding; the search takes two per neighbour.
float liveWireArcCos(float x) {
    // The polynomial covers 0 to 1; a negative x is mirrored at the end as pi minus the angle of
    // |x|. Beyond 1 the square root would give NaN, which is why the caller clamps first.
    const float a = std::abs(x);
    float r = -0.0012624911F;
    r = r * a + 0.0066700901F;
    r = r * a - 0.0170881256F;
    r = r * a + 0.0308918810F;
    r = r * a - 0.0501743046F;
    r = r * a + 0.0889789874F;
    r = r * a - 0.2145988016F;
    r = r * a + 1.5707963050F;
    r *= std::sqrt(1.0F - a);
    return x < 0 ? std::numbers::pi_v<float> - r : r;
}

// The step cost from p onto its neighbour q = p + (dx, dy).
float liveWireStepCostOnto(const LiveWirePixel& p, const LiveWirePixel& q, std::int64_t dx, std::int64_t dy) {
    // A diagonal step is longer by the square root of 2, so a straight step pays 0.707 of the
    // gradient term. k scales the link to length 1, (1, 1) becoming (0.707, 0.707), so that the
    // dot products below are cosines.
    const bool diagonal = dx != 0 && dy != 0;
    const float wG = diagonal ? 1.0F : 0.70710677F;
    const float k = diagonal ? 0.70710677F : 1.0F;
    const float linkX = k * static_cast<float>(dx);
    const float linkY = k * static_cast<float>(dy);
    float dp = linkX * p.edgeX + linkY * p.edgeY;
    float dq = linkX * q.edgeX + linkY * q.edgeY;
    // An edge has no preferred sense, so the link is turned to agree with p's edge, and dq turns
    // with it. A dq still negative means that q's edge runs against p's, which costs more.
    if (dp < 0) {
        dp = -dp;
        dq = -dq;
    }
    // Rounding can carry the dot product of two unit vectors slightly past 1, where the arc cosine
    // would yield NaN.
    dp = std::min(dp, 1.0F);
    dq = std::clamp(dq, -1.0F, 1.0F);
    // dp gives at most pi/2 and dq at most pi, and the factor is 2 / (3 pi), so fD runs from 0 to
    // 1. Two pixels without a gradient give pi/2 each, hence 2/3.
    const float fD = (liveWireArcCos(dp) + liveWireArcCos(dq)) * 0.21220659F;
    // The cost is not symmetric: z and the gradient cost are those of the pixel stepped onto. The
    // weights add up to 1, and the queue's 256 buckets rely on a step costing no more than 255.
    return (q.z * 0.43F + (wG * q.gradientCost) * 0.43F + fD * 0.14F) * 255.0F;
}

} // namespace

void LiveWireBucketQueue::push(LiveWirePosition position, float cost) {
    m_buckets[bucketOf(cost)].push_back(position);
    ++m_count;
}

// The cost must be the one the position was pushed with, since it selects the bucket.
void LiveWireBucketQueue::remove(LiveWirePosition position, float cost) {
    auto& bucket = m_buckets[bucketOf(cost)];
    const auto found = std::find(bucket.rbegin(), bucket.rend(), position);
    if (found != bucket.rend()) {
        // A reverse iterator's base() lies one past its element, so it is advanced first to erase
        // the element found. erase() keeps the order of the others, which pop() and peek() rely
        // on.
        bucket.erase(std::next(found).base());
        --m_count;
    }
}

LiveWirePosition LiveWireBucketQueue::pop() {
    // The cursor only moves forward and its low byte picks the bucket, so bucket 0 follows 255 and
    // then holds costs from 256 on. With an empty queue this loop would not end.
    while (m_buckets[m_cursor & 255U].empty()) {
        ++m_cursor;
    }
    // Fractions are not sorted within a bucket: 12.9 queued after 12.1 comes out first. The search
    // is therefore ordered to the whole number, not exactly.
    auto& bucket = m_buckets[m_cursor & 255U];
    const LiveWirePosition position = bucket.back();
    bucket.pop_back();
    --m_count;
    return position;
}

// The three setters write separate fields, so their order is free. Each loops over the length of
// the pixels, so the inputs must be at least as long.
void packLiveWireFeatures(std::span<const float> z, std::span<const float> ix, std::span<const float> iy,
                          std::span<const float> gradientCost, std::span<LiveWirePixel> into) {
    setLiveWireZeroCrossings(z, into);
    setLiveWireEdgeDirections(ix, iy, into);
    setLiveWireGradientCost(gradientCost, into);
}

void setLiveWireZeroCrossings(std::span<const float> z, std::span<LiveWirePixel> pixels) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i].z = z[i];
    }
}

void setLiveWireEdgeDirections(std::span<const float> ix, std::span<const float> iy, std::span<LiveWirePixel> pixels) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        setLiveWireEdgeDirection(ix[i], iy[i], pixels[i]);
    }
}

void setLiveWireEdgeDirection(float ix, float iy, LiveWirePixel& pixel) {
    const LiveWireDirection d = liveWireEdgeDirection(ix, iy);
    pixel.edgeX = d.x;
    pixel.edgeY = d.y;
}

void setLiveWireGradientCost(std::span<const float> gradientCost, std::span<LiveWirePixel> pixels) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i].gradientCost = gradientCost[i];
    }
}

void setLiveWireLearnedGradientCost(std::span<const float> plainCost, const std::array<double, 256>& curve,
                                    std::span<LiveWirePixel> pixels) {
    // Converted once and then only read by the parallel chunks. The input is the plain cost, not
    // what the pixels hold, so applying a second curve does not compound with the first.
    const std::vector<std::byte> curveBytes = qic::curveData(curve);
    constexpr std::size_t kChunk = 4096;
    // Rounded up: 10000 pixels make 3 chunks, the last of 1808, and no pixels make none.
    const std::size_t chunks = (pixels.size() + kChunk - 1) / kChunk;
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
        // Opaque grey pixels through the colour map's own row, red's curve alone.
        thread_local std::vector<float> rgba;
        const std::size_t from = chunk * kChunk;
        const std::size_t count = std::min(kChunk, pixels.size() - from);
        // Two RGBA rows in one buffer, four floats per pixel for the input and four for the
        // output. Being thread-local, it keeps its capacity from chunk to chunk.
        rgba.resize(count * 8);
        float* in = rgba.data();
        float* out = in + count * 4;
        for (std::size_t i = 0; i < count; ++i) {
            in[4 * i] = plainCost[from + i];
            in[4 * i + 3] = 1;
        }
        qic::colorMapRow(in, out, static_cast<std::int64_t>(count), curveBytes, {}, {});
        for (std::size_t i = 0; i < count; ++i) {
            pixels[from + i].gradientCost = out[4 * i];
        }
    });
}

std::optional<LiveWirePosition> LiveWireBucketQueue::peek(std::size_t later) const {
    const auto& bucket = m_buckets[m_cursor & 255U];
    // Also covers an empty bucket, and keeps the unsigned subtraction below from wrapping. With 10
    // entries, later = 8 gives index 1.
    if (later >= bucket.size()) {
        return std::nullopt;
    }
    return bucket[bucket.size() - 1 - later];
}

// Shares its arithmetic with the search, so both price a step alike. Neither the bounds nor the
// adjacency of p and q are checked.
float liveWireStepCost(const LiveWireFeatures& features, LiveWirePosition p, LiveWirePosition q) {
    const std::int64_t ppr = features.pixelsPerRow;
    return liveWireStepCostOnto(features.pixels[p.y * ppr + p.x], features.pixels[q.y * ppr + q.x], q.x - p.x,
                                q.y - p.y);
}

bool searchLiveWireDistanceMap(const LiveWireFeatures& features, float* distanceMap, LiveWirePosition seed,
                               const qtk::CancellationToken& token, const std::function<bool()>& seeded,
                               const LiveWireTileGate* gate) {
    const std::int64_t width = features.width;
    const std::int64_t height = features.height;
    const std::int64_t ppr = features.pixelsPerRow;
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Nothing reads the map before seeded runs: the page's rows are filled on every core.
    tbb::parallel_for(std::int64_t{0}, height, [&](std::int64_t y) {
        // Padding between width and pixelsPerRow is neither written here nor read later.
        std::fill(distanceMap + y * ppr, distanceMap + y * ppr + width, infinity);
    });
    // An expanded pixel's cost is stored negated until the search ends (the trace reads
    // magnitudes): one memory access tells both, where a separate flag would cost another.
    const auto isExpanded = [](float cost) { return std::signbit(cost); };
    LiveWireBucketQueue queue;
    // The seed goes in before seeded() runs, so that a trace starting right then has a lowest
    // point to descend to. The seed must lie on the page; it is not checked.
    storeLiveWireCost(distanceMap, seed.y * ppr + seed.x, 0);
    queue.push(seed, 0);
    // Nothing has been negated yet, so returning here needs no restoring pass.
    if (!seeded()) {
        return false;
    }
    // The pop order scatters over the whole frontier, so the search waits on memory: the
    // neighbourhood of a pixel popped soon is fetched while this one is expanded.
    const auto prefetch = [&](LiveWirePosition at) {
        for (std::int64_t y = std::max<std::int64_t>(at.y - 1, 0); y <= std::min(at.y + 1, height - 1); ++y) {
            const std::int64_t x = std::max<std::int64_t>(at.x - 1, 0);
            // Both ends of the three-pixel row are fetched, as it may straddle two cache lines.
            // The argument 1 announces a write, since the map's neighbours are likely to be
            // updated.
            __builtin_prefetch(distanceMap + y * ppr + x, 1);
            __builtin_prefetch(distanceMap + y * ppr + x + 2, 1);
            __builtin_prefetch(features.pixels + y * ppr + x);
            __builtin_prefetch(features.pixels + y * ppr + x + 2);
        }
    };
    // The tiles of the neighbourhood of p ready, the last one found ready remembered (most
    // pops stay inside one tile).
    std::int64_t readyTile = -1;
    const auto awaitNeighbourhood = [&](LiveWirePosition p) {
        // With tiles 256 columns wide, a pixel at x = 256 reads columns 255 to 257 and so needs
        // tiles 0 and 1.
        const std::int64_t tx0 = std::max<std::int64_t>(p.x - 1, 0) / gate->tileColumns;
        const std::int64_t tx1 = std::min(p.x + 1, width - 1) / gate->tileColumns;
        const std::int64_t ty0 = std::max<std::int64_t>(p.y - 1, 0) / gate->tileRows;
        const std::int64_t ty1 = std::min(p.y + 1, height - 1) / gate->tileRows;
        // The remembered tile is not checked again, which holds as long as a ready tile stays
        // ready during the search. The initial -1 matches no tile.
        if (tx0 == tx1 && ty0 == ty1 && ty0 * gate->tilesAcross + tx0 == readyTile) {
            return;
        }
        for (std::int64_t ty = ty0; ty <= ty1; ++ty) {
            for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
                const std::int64_t tile = ty * gate->tilesAcross + tx;
                if (gate->tileStates[tile].load(std::memory_order_acquire) != gate->readyState) {
                    gate->await(tile);
                }
                readyTile = tile;
            }
        }
    };
    bool finished = true;
    while (queue.count() > 0) {
        const LiveWirePosition p = queue.pop();
        // Must come before any feature of p or its neighbours is read. Without a gate the pixels
        // have to be complete already.
        if (gate) {
            awaitNeighbourhood(p);
        }
        if (const auto soon = queue.peek(kLiveWirePrefetchDistance)) {
            prefetch(*soon);
        }
        const float distanceP = loadLiveWireCost(distanceMap, p.y * ppr + p.x);
        // Done before the neighbours are visited, so that p is skipped among them. The seed's 0
        // becomes -0, which signbit() still recognises where a comparison with 0 would not.
        storeLiveWireCost(distanceMap, p.y * ppr + p.x, -distanceP);
        const LiveWirePixel& pixelP = features.pixels[p.y * ppr + p.x];
        for (std::int64_t qy = std::max<std::int64_t>(p.y - 1, 0); qy <= std::min(p.y + 1, height - 1); ++qy) {
            for (std::int64_t qx = std::max<std::int64_t>(p.x - 1, 0); qx <= std::min(p.x + 1, width - 1); ++qx) {
                // The trace may be reading: every access of an element is atomic. p itself
                // is expanded.
                const float distanceQ = loadLiveWireCost(distanceMap, qy * ppr + qx);
                if (isExpanded(distanceQ)) {
                    continue;
                }
                float candidate =
                    distanceP + liveWireStepCostOnto(pixelP, features.pixels[qy * ppr + qx], qx - p.x, qy - p.y);
                // A step that adds nothing (free along an ideal edge, or lost in rounding)
                // would leave a level stretch the trace cannot descend, and the wire would end
                // short of its anchor: every reached pixel lies above the one it came from.
                if (!(candidate > distanceP)) {
                    // At a cost of 20000000 floats lie 2 apart, so adding 0.5 changes nothing; the
                    // candidate then becomes 20000002.
                    candidate = std::nextafter(distanceP, infinity);
                }
                if (candidate < distanceQ) {
                    // A finite cost means that the position is already queued. The old entry has
                    // to go, found by its old cost: expanded twice, a pixel would have its cost
                    // negated back to positive and look unexpanded.
                    if (std::isfinite(distanceQ)) {
                        queue.remove({qx, qy}, distanceQ);
                    }
                    storeLiveWireCost(distanceMap, qy * ppr + qx, candidate);
                    // A candidate lies above distanceP, so it never belongs behind the cursor. One
                    // that falls into the current bucket is popped before the cursor moves on.
                    queue.push({qx, qy}, candidate);
                }
            }
        }
        // Leaves the loop instead of returning, so that the pass below still removes the negative
        // signs from a cancelled search.
        if (token.isCancelled()) {
            finished = false;
            break;
        }
    }
    // The costs themselves again, for whoever reads the map next.
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const float cost = loadLiveWireCost(distanceMap, y * ppr + x);
            if (isExpanded(cost)) {
                // A trace running now is not disturbed, as it compares magnitudes. Pixels not
                // reached before a cancellation keep +infinity.
                storeLiveWireCost(distanceMap, y * ppr + x, -cost);
            }
        }
    }
    return finished;
}

namespace {

// costAt(x, y): the gradient cost of the pixel.
template <typename CostAt>
std::optional<std::array<double, 256>> learnedCurveOf(std::int64_t width, std::int64_t height,
                                                      std::span<const cg::Point> segment, const CostAt& costAt) {
    std::array<double, 256> bins{};
    // With 100 points, counting starts at index 36; the test keeps the unsigned subtraction from
    // wrapping for shorter segments.
    const std::size_t first = segment.size() > 64 ? segment.size() - 64 : 0;
    for (std::size_t i = first; i < segment.size(); ++i) {
        const cg::Point p = segment[i];
        // Written as a negated test so that NaN coordinates are skipped too, before the casts
        // below.
        if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<double>(width) && p.y < static_cast<double>(height))) {
            continue;
        }
        const float g = costAt(static_cast<std::int64_t>(p.x), static_cast<std::int64_t>(p.y));
        // A cost of 0.5 falls into bin 127, and 1 into bin 255.
        const int bin = std::clamp(static_cast<int>(g * 255), 0, 255);
        bins[static_cast<std::size_t>(bin)] += 1;
    }
    constexpr double sigma = 32;
    // Three sigmas, where the weight has dropped to about 0.011.
    constexpr int radius = 96;
    std::array<double, 256> smooth{};
    for (int i = 0; i < 256; ++i) {
        double sum = 0;
        double weights = 0;
        for (int d = -radius; d <= radius; ++d) {
            const double w = std::exp(-(d * d) / (2 * sigma * sigma));
            // Past either end the outermost bin is repeated, so the sum of the weights is the same
            // for each i.
            sum += w * bins[static_cast<std::size_t>(std::clamp(i + d, 0, 255))];
            weights += w;
        }
        smooth[static_cast<std::size_t>(i)] = sum / weights;
    }
    const double peak = *std::max_element(smooth.begin(), smooth.end());
    // True when no point was counted; dividing by the peak would then give NaN.
    if (!(peak > 0)) {
        return std::nullopt;
    }
    std::array<double, 256> curve{};
    for (std::size_t i = 0; i < 256; ++i) {
        // The commonest cost becomes free. With all points in bin 128, entry 128 is 0, entry 160
        // is 1 - exp(-0.5), about 0.39, and entries more than 96 away are 1.
        curve[i] = 1.0 - smooth[i] / peak;
    }
    return curve;
}

} // namespace

std::optional<std::array<double, 256>> learnedGradientCurve(const float* gradientCost, std::int64_t width,
                                                            std::int64_t height, std::int64_t pixelsPerRow,
                                                            std::span<const cg::Point> segment) {
    return learnedCurveOf(width, height, segment,
                          [&](std::int64_t x, std::int64_t y) { return gradientCost[y * pixelsPerRow + x]; });
}

std::optional<std::array<double, 256>> learnedGradientCurve(const LiveWireFeatures& features,
                                                            std::span<const cg::Point> segment) {
    return learnedCurveOf(features.width, features.height, segment, [&](std::int64_t x, std::int64_t y) {
        // Reads whatever cost the pixels hold at the moment: once a learned cost has been written
        // there, the curve would be learned from that one.
        return features.pixels[y * features.pixelsPerRow + x].gradientCost;
    });
}

// No predecessors are stored, so the path is recovered from the costs alone. Points are appended
// from the start towards the seed, without the start pixel itself; a start off the page adds
// nothing.
void traceLiveWire(float* distanceMap, std::int64_t width, std::int64_t height, std::int64_t pixelsPerRow,
                   cg::Point start, std::vector<cg::Point>& into) {
    auto x = static_cast<std::int64_t>(start.x);
    auto y = static_cast<std::int64_t>(start.y);
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    // A start the search has not reached holds infinity. If its neighbours do too, none is lower
    // and the trace ends at once.
    float v = std::abs(loadLiveWireCost(distanceMap, y * pixelsPerRow + x));
    for (;;) {
        std::int64_t bestX = -1;
        std::int64_t bestY = -1;
        for (std::int64_t qy = std::max<std::int64_t>(y - 1, 0); qy <= std::min(y + 1, height - 1); ++qy) {
            for (std::int64_t qx = std::max<std::int64_t>(x - 1, 0); qx <= std::min(x + 1, width - 1); ++qx) {
                if (qx == x && qy == y) {
                    continue;
                }
                const float value = std::abs(loadLiveWireCost(distanceMap, qy * pixelsPerRow + qx));
                // v drops during the scan, so with v = 50 and neighbours 47, 45 and 45 the first
                // 45 wins. It then stands for the new pixel without being read again, so v falls
                // with every step even while the search changes the map.
                if (value < v) {
                    v = value;
                    bestX = qx;
                    bestY = qy;
                }
            }
        }
        if (bestX < 0) {
            return;
        }
        x = bestX;
        y = bestY;
        into.push_back({static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5});
    }
}

} // namespace qik
