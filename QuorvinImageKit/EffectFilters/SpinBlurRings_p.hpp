// The spin blur's far pixels. A pixel's arc takes a sample per pixel of its length, at most
// kSpinSamplesMax; past that length the samples lie several pixels apart and every pixel at
// the same distance takes them at the same turns about its own angle. There the sum is read
// from rings: each ring (whole distances from the centre) is sampled bilinearly at turns a
// whole fraction of the samples' spacing apart, the sums of kSpinSamplesMax of those spaced
// as the samples are run along the ring, and a pixel takes its sum between the two rings and
// the two turns about it. A few bilinear reads a pixel instead of kSpinSamplesMax, within a
// small tolerance of the samples themselves (the test states it).
//
// A ring's points and sums depend on the ring and their turn alone, never on the tile: the
// sums restart from a direct sum every kSpinSumRestart steps, so tiles agree with one render.
#pragma once

#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <span>
#include <vector>

namespace qik::spin_detail {

inline constexpr std::int64_t kSpinSamplesMax = 128;
// Nearer the centre a tile's pixels spread over too wide an angle for rings to pay; past the
// longest arc a ring's stretch would grow without bound (memory and time).
inline constexpr double kSpinRingsFrom = 256;
inline constexpr double kSpinRingsLongestArc = 32000;

// The samples along the arc of a pixel at distance rho (angle theta, radians).
[[nodiscard]] inline std::int64_t spinSampleCount(double rho, double theta) {
    const double arc = std::ceil(rho * theta) + 1;
    return arc < static_cast<double>(kSpinSamplesMax) ? static_cast<std::int64_t>(arc) : kSpinSamplesMax;
}

// Where arcs take their sums from rings: far pixels with the most samples, except where an
// arc runs along an edge of the page (its farthest point across or down within kSpinEdgeGap
// of that edge, and within kSpinEdgeTurn of the arc), whose sharp step from the page to
// nothing the rings would soften; those keep their samples.
inline constexpr double kSpinEdgeTurn = 0.05;
inline constexpr double kSpinEdgeGap = 4;
struct SpinGeometry {
    double theta = 0, cx = 0, cy = 0;
    // The page's edges; none (not a number) for an infinite page.
    double minX = NAN, minY = NAN, maxX = NAN, maxY = NAN;
    // For the pixel at (vx, vy) from the centre, rho = hypot(vx, vy), alpha = atan2(vy, vx).
    [[nodiscard]] bool takesRings(double rho, double alpha) const {
        return ringsReach(rho) && !(nearAnEdge(rho) && alongAnEdge(rho, alpha));
    }
    // Far enough out, with the most samples.
    [[nodiscard]] bool ringsReach(double rho) const {
        return rho >= kSpinRingsFrom && rho * theta <= kSpinRingsLongestArc &&
               spinSampleCount(rho, theta) == kSpinSamplesMax;
    }
    // The circle's farthest point across or down lies near an edge: only then may its arc run
    // along one, and only then does the pixel's turn decide.
    [[nodiscard]] bool nearAnEdge(double rho) const {
        const auto near = [](double farthest, double low, double high) {
            return std::abs(farthest - low) < kSpinEdgeGap || std::abs(farthest - high) < kSpinEdgeGap;
        };
        return near(cx + rho, minX, maxX) || near(cx - rho, minX, maxX) || near(cy + rho, minY, maxY) ||
               near(cy - rho, minY, maxY);
    }

    // No distance from low to high is near an edge (false where it cannot tell: a page
    // without edges, or distances that come within a pixel more of one).
    [[nodiscard]] bool clearOfEdges(double low, double high) const {
        const auto clear = [](double least, double most, double edge) {
            return most < edge - kSpinEdgeGap - 1 || least > edge + kSpinEdgeGap + 1;
        };
        const auto clearOfBoth = [&](double least, double most, double lowEdge, double highEdge) {
            return clear(least, most, lowEdge) && clear(least, most, highEdge);
        };
        return clearOfBoth(cx + low, cx + high, minX, maxX) && clearOfBoth(cx - high, cx - low, minX, maxX) &&
               clearOfBoth(cy + low, cy + high, minY, maxY) && clearOfBoth(cy - high, cy - low, minY, maxY);
    }

private:
    [[nodiscard]] bool alongAnEdge(double rho, double alpha) const {
        const auto along = [&](double turn, double farthest, double low, double high) {
            if (!(std::abs(farthest - low) < kSpinEdgeGap || std::abs(farthest - high) < kSpinEdgeGap)) {
                return false;
            }
            double d = std::abs(turn - alpha);
            d = d > std::numbers::pi ? 2 * std::numbers::pi - d : d;
            return d < theta / 2 + kSpinEdgeTurn;
        };
        const double quarter = std::numbers::pi / 2;
        return along(0, cx + rho, minX, maxX) || along(2 * quarter, cx - rho, minX, maxX) ||
               along(quarter, cy + rho, minY, maxY) || along(-quarter, cy - rho, minY, maxY);
    }
};

// The pixels a tile reads, floats or 8-bit levels where they lie (levels / 255.0f, the floats
// a load gives), transparent outside the rectangle.
struct SpinSource {
    const float* floats = nullptr; // pixel (x, y) at floats[0 … 3]
    std::int64_t floatStride = 0;
    const std::uint8_t* levels = nullptr; // pixel (x, y) at levels[0 … 3]
    std::int64_t levelStride = 0;
    std::array<std::size_t, 4> order{0, 1, 2, 3}; // the byte of each component
    std::int64_t x = 0, y = 0, width = 0, height = 0;

    explicit SpinSource(const ci::GeneralKernelTile& t);
    // Pixels x0 … x1 − 1 of rows y0 … y1 − 1 (clipped to the rectangle) as RGBA floats in
    // memory of the caller, and a sampler over them.
    [[nodiscard]] ci::Sampler copied(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                     std::vector<float>& memory) const;
};

// Far pixels from rings (their points in vector lanes where the processor has them, the
// widest it has or eight, or one at a time: the reference the lanes are held to), or every
// pixel from its samples (the reference the rings are held to).
enum class SpinSums { rings, ringsPointByPoint, samplesOnly, ringsInEightLanes };
// Whether the sums take lanes where the processor has them.
[[nodiscard]] inline bool spinSumsInLanes(SpinSums sums) {
    return sums == SpinSums::rings || sums == SpinSums::ringsInEightLanes;
}

// The spin blur of the input (angle in degrees, 0 … 360).
[[nodiscard]] ci::Image spinBlurred(const ci::Image& input, double degrees, cg::Point centre, SpinSums sums);

// A pixel of a tile that takes its sum from rings: its place and its offset from the centre.
struct SpinFarPixel {
    std::int64_t x, y;
    double rho, alpha;
};

// The least and greatest turn of a tile's far pixels between two rings, on one side of the
// centre's row.
struct SpinTurnSpan {
    double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
    [[nodiscard]] bool empty() const { return high < low; }
};

// The memory a tile's work reuses (which pixels take samples, the near pixels' reads, the
// far pixels by group, the rings' points and sums): taken from the image's pool for a tile
// and given back after it, so that it goes with the image rather than staying with every
// thread that ever rendered one.
struct SpinRingMemory;
struct SpinScratch {
    SpinScratch();
    ~SpinScratch();
    SpinScratch(const SpinScratch&) = delete;
    SpinScratch& operator=(const SpinScratch&) = delete;
    std::vector<std::uint8_t> sampled;
    std::vector<float> copy;
    std::vector<std::vector<SpinFarPixel>> farGroups;
    std::vector<std::uint32_t> groupOfRing;
    std::vector<SpinTurnSpan> turnSpans;
    std::unique_ptr<SpinRingMemory> rings;
};

// At most as many scratches as tiles rendered at once; any thread may take or give back.
class SpinScratchPool {
public:
    // A scratch for one tile, back in the pool when the holder goes.
    class Held {
    public:
        explicit Held(SpinScratchPool& pool) : m_pool(pool), m_scratch(pool.take()) {}
        ~Held() { m_pool.giveBack(std::move(m_scratch)); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        [[nodiscard]] SpinScratch& operator*() const { return *m_scratch; }

    private:
        SpinScratchPool& m_pool;
        std::unique_ptr<SpinScratch> m_scratch;
    };

private:
    [[nodiscard]] std::unique_ptr<SpinScratch> take();
    void giveBack(std::unique_ptr<SpinScratch> scratch) noexcept;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<SpinScratch>> m_free;
};

// A tile's far pixels as they are found, kept by group of rings (the rings a pixel lies
// between, from the tile's nearest possible ring up, so many a group): a group's sums are
// worked out and then its pixels written, which lie side by side in memory rather than
// scattered through the tile's. The memory is the scratch's.
class SpinFarPixels {
public:
    SpinFarPixels(const ci::GeneralKernelTile& t, double theta, double cx, double cy, SpinScratch& scratch);
    // rho at least kSpinRingsFrom, from a pixel of the tile; the pixel's turns span (below)
    // for the caller to widen by its turn, gathered along a run of pixels in one span.
    [[nodiscard]] std::size_t add(std::int64_t x, std::int64_t y, double rho, double alpha) {
        const auto i = static_cast<std::size_t>(static_cast<std::int64_t>(rho) - lowest); // its floor: rho > 0
        m_groups[m_groupOf[i]].push_back({x, y, rho, alpha});
        ++m_count;
        return 2 * i + (alpha >= 0 ? 1 : 0);
    }
    void widen(std::size_t span, double low, double high) {
        m_spans[span].low = std::min(m_spans[span].low, low), m_spans[span].high = std::max(m_spans[span].high, high);
    }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] std::size_t groups() const { return m_used; }
    [[nodiscard]] std::span<const SpinFarPixel> group(std::size_t g) const { return m_groups[g]; }
    // The turns of the pixels between rings lowest + i and lowest + i + 1, below the centre's
    // row (half 0) or at and above it (half 1).
    [[nodiscard]] const SpinTurnSpan& turns(std::size_t i, std::size_t half) const { return m_spans[2 * i + half]; }
    // The rings the tile's pixels may lie between (lowest … highest + 1), perGroup a group.
    std::int64_t lowest = 0, highest = 0, perGroup = 1;
    // The least and greatest distance of the tile's pixel centres, within a rounding.
    double nearest = 0, farthest = 0;

private:
    std::vector<std::vector<SpinFarPixel>>& m_groups;
    std::vector<std::uint32_t>& m_groupOf;
    std::vector<SpinTurnSpan>& m_spans;
    std::size_t m_used = 0, m_count = 0;
};

// Eight levels as the floats the rings' points read them as in vector lanes (level / 255.0f,
// to the bit, is what they stand for); false, and nothing written, where the processor has no
// eight lanes.
[[nodiscard]] bool levelFloatsInLanes(std::span<const std::int32_t, 8> levels, std::span<float, 8> out);

// Writes those pixels of the tile.
void writeRingPixels(const ci::GeneralKernelTile& t, const SpinSource& source, double theta, double cx, double cy,
                     const SpinFarPixels& pixels, SpinSums sums, SpinRingMemory& memory);

} // namespace qik::spin_detail
