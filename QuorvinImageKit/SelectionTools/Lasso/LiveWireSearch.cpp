#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"

#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qik {
namespace {

float loadLiveWireCost(float* map, std::int64_t index) {
    return std::atomic_ref<float>(map[index]).load(std::memory_order_relaxed);
}

void storeLiveWireCost(float* map, std::int64_t index, float value) {
    std::atomic_ref<float>(map[index]).store(value, std::memory_order_relaxed);
}

struct LiveWireDirection {
    double x = 0;
    double y = 0;
};

// The unit edge direction, across the gradient.
LiveWireDirection liveWireEdgeDirection(const LiveWireFeatures& f, std::int64_t index) {
    const double x = f.iy[index];
    const double y = -static_cast<double>(f.ix[index]);
    const double length = std::hypot(x, y);
    if (length == 0) {
        return {};
    }
    return {x / length, y / length};
}

} // namespace

void LiveWireBucketQueue::push(LiveWirePosition position, float cost) {
    m_buckets[bucketOf(cost)].push_back(position);
    ++m_count;
}

void LiveWireBucketQueue::remove(LiveWirePosition position, float cost) {
    auto& bucket = m_buckets[bucketOf(cost)];
    const auto found = std::find(bucket.rbegin(), bucket.rend(), position);
    if (found != bucket.rend()) {
        bucket.erase(std::next(found).base());
        --m_count;
    }
}

LiveWirePosition LiveWireBucketQueue::pop() {
    while (m_buckets[m_cursor & 255U].empty()) {
        ++m_cursor;
    }
    auto& bucket = m_buckets[m_cursor & 255U];
    const LiveWirePosition position = bucket.back();
    bucket.pop_back();
    --m_count;
    return position;
}

float liveWireStepCost(const LiveWireFeatures& features, LiveWirePosition p, LiveWirePosition q) {
    const std::int64_t dx = q.x - p.x;
    const std::int64_t dy = q.y - p.y;
    const bool diagonal = dx != 0 && dy != 0;
    const std::int64_t qi = q.y * features.pixelsPerRow + q.x;
    const std::int64_t pi = p.y * features.pixelsPerRow + p.x;
    const float fZ = features.z[qi];
    const float wG = diagonal ? 1.0F : 0.70710677F;
    const float fG = features.gradientCost[qi];
    const double k = diagonal ? 0.707106781186548 : 1.0;
    const double linkX = k * static_cast<double>(dx);
    const double linkY = k * static_cast<double>(dy);
    const LiveWireDirection dirP = liveWireEdgeDirection(features, pi);
    const LiveWireDirection dirQ = liveWireEdgeDirection(features, qi);
    double dp = linkX * dirP.x + linkY * dirP.y;
    double dq = linkX * dirQ.x + linkY * dirQ.y;
    if (dp < 0) {
        dp = -dp;
        dq = -dq;
    }
    dp = std::clamp(dp, -1.0, 1.0);
    dq = std::clamp(dq, -1.0, 1.0);
    const float fD = static_cast<float>(std::acos(dp) + std::acos(dq)) * 0.21220659F;
    return (fZ * 0.43F + (wG * fG) * 0.43F + fD * 0.14F) * 255.0F;
}

bool searchLiveWireDistanceMap(const LiveWireFeatures& features, float* distanceMap, LiveWirePosition seed,
                               const qtk::CancellationToken& token, const std::function<bool()>& seeded) {
    const std::int64_t width = features.width;
    const std::int64_t height = features.height;
    const std::int64_t ppr = features.pixelsPerRow;
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            storeLiveWireCost(distanceMap, y * ppr + x, infinity);
        }
    }
    std::vector<std::uint8_t> expanded(static_cast<std::size_t>(width * height), 0);
    LiveWireBucketQueue queue;
    storeLiveWireCost(distanceMap, seed.y * ppr + seed.x, 0);
    queue.push(seed, 0);
    if (!seeded()) {
        return false;
    }
    while (queue.count() > 0) {
        const LiveWirePosition p = queue.pop();
        expanded[static_cast<std::size_t>(p.y * width + p.x)] = 1;
        // The trace may be reading: every access of an element is atomic.
        const float distanceP = loadLiveWireCost(distanceMap, p.y * ppr + p.x);
        for (std::int64_t qy = std::max<std::int64_t>(p.y - 1, 0); qy <= std::min(p.y + 1, height - 1); ++qy) {
            for (std::int64_t qx = std::max<std::int64_t>(p.x - 1, 0); qx <= std::min(p.x + 1, width - 1); ++qx) {
                if ((qx == p.x && qy == p.y) || expanded[static_cast<std::size_t>(qy * width + qx)] != 0) {
                    continue;
                }
                const LiveWirePosition q{qx, qy};
                float candidate = distanceP + liveWireStepCost(features, p, q);
                // A step that adds nothing (free along an ideal edge, or lost in rounding)
                // would leave a level stretch the trace cannot descend, and the wire would end
                // short of its anchor: every reached pixel lies above the one it came from.
                if (!(candidate > distanceP)) {
                    candidate = std::nextafter(distanceP, infinity);
                }
                const float distanceQ = loadLiveWireCost(distanceMap, qy * ppr + qx);
                if (candidate < distanceQ) {
                    if (std::isfinite(distanceQ)) {
                        queue.remove(q, distanceQ);
                    }
                    storeLiveWireCost(distanceMap, qy * ppr + qx, candidate);
                    queue.push(q, candidate);
                }
            }
        }
        if (token.isCancelled()) {
            return false;
        }
    }
    return true;
}

std::optional<std::array<double, 256>> learnedGradientCurve(const float* gradientCost, std::int64_t width,
                                                            std::int64_t height, std::int64_t pixelsPerRow,
                                                            std::span<const cg::Point> segment) {
    std::array<double, 256> bins{};
    const std::size_t first = segment.size() > 64 ? segment.size() - 64 : 0;
    for (std::size_t i = first; i < segment.size(); ++i) {
        const cg::Point p = segment[i];
        if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<double>(width) && p.y < static_cast<double>(height))) {
            continue;
        }
        const float g = gradientCost[static_cast<std::int64_t>(p.y) * pixelsPerRow + static_cast<std::int64_t>(p.x)];
        const int bin = std::clamp(static_cast<int>(g * 255), 0, 255);
        bins[static_cast<std::size_t>(bin)] += 1;
    }
    constexpr double sigma = 32;
    constexpr int radius = 96;
    std::array<double, 256> smooth{};
    for (int i = 0; i < 256; ++i) {
        double sum = 0;
        double weights = 0;
        for (int d = -radius; d <= radius; ++d) {
            const double w = std::exp(-(d * d) / (2 * sigma * sigma));
            sum += w * bins[static_cast<std::size_t>(std::clamp(i + d, 0, 255))];
            weights += w;
        }
        smooth[static_cast<std::size_t>(i)] = sum / weights;
    }
    const double peak = *std::max_element(smooth.begin(), smooth.end());
    if (!(peak > 0)) {
        return std::nullopt;
    }
    std::array<double, 256> curve{};
    for (std::size_t i = 0; i < 256; ++i) {
        curve[i] = 1.0 - smooth[i] / peak;
    }
    return curve;
}

void traceLiveWire(float* distanceMap, std::int64_t width, std::int64_t height, std::int64_t pixelsPerRow,
                   cg::Point start, std::vector<cg::Point>& into) {
    auto x = static_cast<std::int64_t>(start.x);
    auto y = static_cast<std::int64_t>(start.y);
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    float v = loadLiveWireCost(distanceMap, y * pixelsPerRow + x);
    for (;;) {
        std::int64_t bestX = -1;
        std::int64_t bestY = -1;
        for (std::int64_t qy = std::max<std::int64_t>(y - 1, 0); qy <= std::min(y + 1, height - 1); ++qy) {
            for (std::int64_t qx = std::max<std::int64_t>(x - 1, 0); qx <= std::min(x + 1, width - 1); ++qx) {
                if (qx == x && qy == y) {
                    continue;
                }
                const float value = loadLiveWireCost(distanceMap, qy * pixelsPerRow + qx);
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
