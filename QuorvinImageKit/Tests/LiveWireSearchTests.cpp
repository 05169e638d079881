// The live wire's search and trace on small hand-made feature buffers: the step cost, the
// bucket queue's order, a step edge followed pixel by pixel, ties in the trace, a page one
// pixel high, a partial map and cancellation.
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace qiktest {
namespace {

using qik::LiveWirePosition;

std::function<bool()> partialOn(std::atomic<qik::LiveWireMapState>& state) {
    return [&state] {
        state.store(qik::LiveWireMapState::partial);
        return true;
    };
}

// Feature buffers with a padded row, as the renders give them.
struct LiveWirePage {
    std::int64_t width;
    std::int64_t height;
    std::int64_t pixelsPerRow;
    std::vector<float> z, ix, iy, g, map;
    mutable std::vector<qik::LiveWirePixel> packed;

    LiveWirePage(std::int64_t w, std::int64_t h, float zValue = 1, float gValue = 1)
        : width(w), height(h), pixelsPerRow(w + 3), z(size(), zValue), ix(size(), 0), iy(size(), 0), g(size(), gValue),
          map(size(), -1) {}
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(pixelsPerRow * height); }
    [[nodiscard]] std::size_t at(std::int64_t x, std::int64_t y) const {
        return static_cast<std::size_t>(y * pixelsPerRow + x);
    }
    // The buffers as they stand.
    [[nodiscard]] qik::LiveWireFeatures features() const {
        packed.resize(size());
        qik::packLiveWireFeatures(z, ix, iy, g, packed);
        return {packed.data(), width, height, pixelsPerRow};
    }
};

TEST(LiveWireSearch, AStepCostsTheWeightedTermsTimes255) {
    struct Case {
        float z, g, ix, iy;
        LiveWirePosition q;
        float expected;
    };
    const float third = static_cast<float>(std::numbers::pi) * 0.21220659F; // both ends at right angles
    const Case cases[] = {
        // No edge at all: only the direction term, with both ends at right angles.
        {0, 0, 0, 0, {2, 1}, third * 0.14F * 255},
        // An edge along the step (vertical edge, vertical step): no direction cost.
        {1, 1, 1, 0, {1, 2}, (0.43F + 0.70710677F * 0.43F) * 255},
        {1,
         1,
         1,
         0,
         {2, 2},
         (0.43F + 0.43F + 0.14F * static_cast<float>(2 * std::acos(0.707106781186548)) * 0.21220659F) * 255},
        // Across the edge: the largest cost.
        {1, 1, 1, 0, {2, 1}, (0.43F + 0.70710677F * 0.43F + third * 0.14F) * 255},
        {0, 0, 1, 0, {1, 0}, 0},
    };
    for (const auto& c : cases) {
        LiveWirePage page(3, 3, c.z, c.g);
        std::fill(page.ix.begin(), page.ix.end(), c.ix);
        std::fill(page.iy.begin(), page.iy.end(), c.iy);
        const float cost = qik::liveWireStepCost(page.features(), {1, 1}, c.q);
        EXPECT_NEAR(cost, c.expected, 1e-3) << c.q.x << "," << c.q.y;
        EXPECT_GE(cost, 0);
        EXPECT_LE(cost, 255);
    }
}

// The step cost as written down, in double precision with the library's acos.
double exactLiveWireStepCost(double z, double g, double ixP, double iyP, double ixQ, double iyQ, int dx, int dy) {
    const bool diagonal = dx != 0 && dy != 0;
    const double k = diagonal ? 0.707106781186548 : 1.0;
    const auto dot = [&](double ix, double iy) {
        const double length = std::hypot(iy, ix);
        return length == 0 ? 0.0 : (k * dx * iy + k * dy * -ix) / length;
    };
    double dp = dot(ixP, iyP);
    double dq = dot(ixQ, iyQ);
    if (dp < 0) {
        dp = -dp;
        dq = -dq;
    }
    const double fD = (std::acos(std::clamp(dp, -1.0, 1.0)) + std::acos(std::clamp(dq, -1.0, 1.0))) * 0.21220659;
    return (z * 0.43 + (diagonal ? 1.0 : 0.70710677) * g * 0.43 + fD * 0.14) * 255;
}

TEST(LiveWireSearch, TheStepCostMatchesTheExactFormulaForEveryDirection) {
    // Edge directions all round, with angles just off the link directions, where acos is
    // steepest and an approximation errs most.
    std::vector<double> angles;
    for (int i = 0; i < 72; ++i) {
        angles.push_back(i * std::numbers::pi / 36);
    }
    for (const double near : {0.0, std::numbers::pi / 4, std::numbers::pi / 2, std::numbers::pi}) {
        for (const double off : {1e-6, 1e-4, 1e-2, -1e-6, -1e-4, -1e-2}) {
            angles.push_back(near + off);
        }
    }
    double worst = 0;
    for (const double a : angles) {
        for (const double b : {0.0, 0.3, 1.6, 3.1, a + 1e-5}) {
            LiveWirePage page(3, 3, 0.25F, 0.75F);
            std::fill(page.ix.begin(), page.ix.end(), static_cast<float>(2 * std::cos(b)));
            std::fill(page.iy.begin(), page.iy.end(), static_cast<float>(2 * std::sin(b)));
            page.ix[page.at(1, 1)] = static_cast<float>(0.5 * std::cos(a));
            page.iy[page.at(1, 1)] = static_cast<float>(0.5 * std::sin(a));
            const qik::LiveWireFeatures features = page.features();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) {
                        continue;
                    }
                    const float cost = qik::liveWireStepCost(features, {1, 1}, {1 + dx, 1 + dy});
                    const double exact = exactLiveWireStepCost(0.25, 0.75, page.ix[page.at(1, 1)],
                                                               page.iy[page.at(1, 1)], page.ix[page.at(1 + dx, 1 + dy)],
                                                               page.iy[page.at(1 + dx, 1 + dy)], dx, dy);
                    worst = std::max(worst, std::abs(cost - exact));
                }
            }
        }
    }
    // A hundredth of a unit of a step that costs up to 255.
    EXPECT_LT(worst, 0.01);
}

TEST(LiveWireSearch, TheQueueExpandsBucketsInOrderAndTheLastQueuedFirstWithinOne) {
    qik::LiveWireBucketQueue queue;
    queue.push({1, 0}, 3.9F);
    queue.push({2, 0}, 3.1F);
    queue.push({3, 0}, 1.5F);
    queue.push({4, 0}, 3.5F);
    queue.remove({9, 9}, 3.5F); // not there: nothing
    EXPECT_EQ(queue.count(), 4U);
    queue.remove({2, 0}, 3.0F);
    EXPECT_EQ(queue.count(), 3U);
    EXPECT_EQ(queue.pop(), (LiveWirePosition{3, 0}));
    EXPECT_EQ(queue.pop(), (LiveWirePosition{4, 0}));
    EXPECT_EQ(queue.pop(), (LiveWirePosition{1, 0}));
    EXPECT_EQ(queue.count(), 0U);
    // Costs past 255 wrap onto the buckets after the cursor.
    queue.push({5, 0}, 258.2F);
    EXPECT_EQ(queue.pop(), (LiveWirePosition{5, 0}));
}

TEST(LiveWireSearch, ATraceFromAlongAStepEdgeFollowsItPixelByPixel) {
    // A vertical edge in column 5: cheap there, its direction along the column. On an ideal
    // edge (a synthetic image's) a step along it costs nothing at all: the trace must still
    // descend to the seed rather than stop on a level stretch.
    for (const float edgeCost : {0.02F, 0.0F}) {
        LiveWirePage page(12, 9);
        for (std::int64_t y = 0; y < page.height; ++y) {
            page.z[page.at(5, y)] = edgeCost;
            page.g[page.at(5, y)] = edgeCost;
            for (std::int64_t x = 4; x <= 6; ++x) {
                page.ix[page.at(x, y)] = x == 5 ? 1.0F : 0.3F;
            }
        }
        std::atomic state{qik::LiveWireMapState::invalid};
        const qtk::CancellationToken token;
        ASSERT_TRUE(qik::searchLiveWireDistanceMap(page.features(), page.map.data(), {5, 1}, token, partialOn(state)));
        EXPECT_EQ(state.load(), qik::LiveWireMapState::partial) << "complete is the caller's, on the main thread";
        EXPECT_EQ(page.map[page.at(5, 1)], 0);
        EXPECT_EQ(page.map[page.at(11, 0) + 1], -1) << "the row padding is not written";
        for (const cg::Point start : {cg::Point{5.5, 7.5}, cg::Point{5.5, 8.5}}) {
            std::vector<cg::Point> wire;
            qik::traceLiveWire(page.map.data(), page.width, page.height, page.pixelsPerRow, start, wire);
            ASSERT_EQ(wire.size(), static_cast<std::size_t>(start.y - 1.5)) << edgeCost << " from " << start.y;
            for (std::size_t i = 0; i < wire.size(); ++i) {
                EXPECT_EQ(wire[i], (cg::Point{5.5, start.y - 1 - static_cast<double>(i)})) << edgeCost;
            }
        }
        // Every pixel is reached: no radius limit.
        for (std::int64_t y = 0; y < page.height; ++y) {
            for (std::int64_t x = 0; x < page.width; ++x) {
                EXPECT_TRUE(std::isfinite(page.map[page.at(x, y)])) << x << "," << y;
            }
        }
    }
}

TEST(LiveWireSearch, EqualNeighboursGoToTheLowerRowThenTheLowerColumn) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> map; // 3 × 3, row 0 first
        cg::Point expected;
    };
    const Case cases[] = {
        {{9, 5, 9, 5, 10, 5, 9, 5, 9}, {1.5, 0.5}},
        {{9, 9, 9, 5, 10, 5, 9, 5, 9}, {0.5, 1.5}},
        {{9, 9, 9, 9, 10, 9, 9, 4, 4}, {1.5, 2.5}},
        {{inf, inf, inf, inf, inf, inf, inf, inf, inf}, {-1, -1}},
    };
    for (const auto& c : cases) {
        std::vector<float> map = c.map;
        std::vector<cg::Point> wire;
        qik::traceLiveWire(map.data(), 3, 3, 3, {1.5, 1.5}, wire);
        if (c.expected.x < 0) {
            EXPECT_TRUE(wire.empty());
            continue;
        }
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(wire[0], c.expected);
    }
}

TEST(LiveWireSearch, APageOnePixelHighIsSearchedAndTraced) {
    LiveWirePage page(7, 1, 0.5F, 0.5F);
    std::atomic state{qik::LiveWireMapState::invalid};
    ASSERT_TRUE(qik::searchLiveWireDistanceMap(page.features(), page.map.data(), {1, 0}, {}, partialOn(state)));
    std::vector<cg::Point> wire;
    qik::traceLiveWire(page.map.data(), page.width, page.height, page.pixelsPerRow, {6.5, 0.5}, wire);
    const std::vector<cg::Point> expected{{5.5, 0.5}, {4.5, 0.5}, {3.5, 0.5}, {2.5, 0.5}, {1.5, 0.5}};
    EXPECT_EQ(wire, expected);
}

TEST(LiveWireSearch, ACancelledSearchStopsAfterOnePixelAndATraceAmongUnreachedPixelsStaysPut) {
    LiveWirePage page(40, 30);
    std::atomic state{qik::LiveWireMapState::invalid};
    const qtk::CancellationToken token;
    token.cancel();
    EXPECT_FALSE(qik::searchLiveWireDistanceMap(page.features(), page.map.data(), {2, 2}, token, partialOn(state)));
    EXPECT_EQ(state.load(), qik::LiveWireMapState::partial);
    EXPECT_TRUE(std::isfinite(page.map[page.at(3, 3)])) << "the seed's neighbours are reached";
    std::vector<cg::Point> wire;
    qik::traceLiveWire(page.map.data(), page.width, page.height, page.pixelsPerRow, {35.5, 25.5}, wire);
    EXPECT_TRUE(wire.empty());
    qik::traceLiveWire(page.map.data(), page.width, page.height, page.pixelsPerRow, {4.5, 2.5}, wire);
    EXPECT_EQ(wire.back(), (cg::Point{2.5, 2.5})) << "from next to the reached pixels down to the seed";
}

struct LassoTestPoint {
    cg::Point cgPoint;
    bool isUserPoint;
};

TEST(LiveWireLearnedCost, TheSegmentRunsFromTheLastAnchorBeforeTheEnd) {
    struct Case {
        std::vector<LassoTestPoint> path;
        std::size_t expected;
    };
    const Case cases[] = {
        {{{{1, 1}, true}}, 0},                                  // a first click
        {{{{1, 1}, false}, {{2, 2}, true}}, 0},                 // no anchor before the end
        {{{{1, 1}, true}, {{2, 2}, false}, {{3, 3}, true}}, 3}, // the segment of the last click
        {{{{1, 1}, true}, {{2, 2}, true}, {{3, 3}, false}, {{4, 4}, true}}, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qik::liveWireTrainingSegment(std::span<const LassoTestPoint>(c.path)).size(), c.expected);
    }
}

TEST(LiveWireLearnedCost, OnlyTheLast64PointsOnTheMapCount) {
    // Column x has gradient cost x / 99: a segment along row 0 meets every cost once.
    LiveWirePage page(100, 2);
    for (std::int64_t x = 0; x < 100; ++x) {
        page.g[page.at(x, 0)] = static_cast<float>(x) / 99;
    }
    std::vector<cg::Point> segment;
    for (int x = 0; x < 100; ++x) {
        segment.push_back({x + 0.5, 0.5});
    }
    const auto curve = qik::learnedGradientCurve(page.g.data(), page.width, page.height, page.pixelsPerRow, segment);
    ASSERT_TRUE(curve);
    // The first 36 columns (bins below 93) are left out: the curve is that of the last 64
    // alone, and the costs left out are dearer than the counted ones.
    const std::vector<cg::Point> last64(segment.end() - 64, segment.end());
    const auto ofLast64 = qik::learnedGradientCurve(page.g.data(), page.width, page.height, page.pixelsPerRow, last64);
    ASSERT_TRUE(ofLast64);
    EXPECT_EQ(*curve, *ofLast64);
    EXPECT_GT((*curve)[0], 0.9);
    EXPECT_LT((*curve)[180], (*curve)[40]);
    EXPECT_NEAR(*std::min_element(curve->begin(), curve->end()), 0, 1e-12) << "the peak costs nothing";

    const std::vector<cg::Point> outside{{-3.5, 0.5}, {100.5, 0.5}, {4.5, 2.5}};
    EXPECT_FALSE(qik::learnedGradientCurve(page.g.data(), page.width, page.height, page.pixelsPerRow, outside));
    EXPECT_FALSE(qik::learnedGradientCurve(page.g.data(), page.width, page.height, page.pixelsPerRow, {}));
}

// The learned cost, mapped straight into the pixels, has the bits of the plain cost's grey
// image mapped by the curve through the colour map's kernel and rendered, as it was made.
TEST(LiveWireLearnedCost, TheLearnedCostHasTheBitsOfTheCurveMappedThroughTheImageKernel) {
    constexpr std::int64_t width = 97, height = 45;
    std::vector<float> plain(static_cast<std::size_t>(width * height));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(0, 1);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Every bin's ends, then levels anywhere.
        plain[i] = i < 512 ? static_cast<float>(i / 2) / 255 + (i % 2 == 0 ? 0.0F : 0.5F / 255) : level(random);
    }
    plain[600] = 1;
    plain[601] = 0;
    std::array<double, 256> curve{};
    for (std::size_t i = 0; i < curve.size(); ++i) {
        curve[i] = 1 - std::exp(-std::pow(static_cast<double>(i) / 60 - 2, 2));
    }
    const ci::Image image =
        ci::Image::fromBitmap(std::as_bytes(std::span(plain)), width * sizeof(float), width, height, ci::Format::Lf);
    const auto mapped = qic::mapped(image, curve, curve, curve);
    ASSERT_TRUE(mapped);
    const qic::PixelBuffer<qic::PixelGray32> reference(*mapped, {{0, 0}, {double(width), double(height)}}, "learned");
    std::vector<qik::LiveWirePixel> pixels(plain.size());
    qik::setLiveWireLearnedGradientCost(plain, curve, pixels);
    reference.withUnsafeBuffer([&](std::span<const qic::PixelGray32> values) {
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = 0; x < width; ++x) {
                const float expected = values[static_cast<std::size_t>(y * reference.pixelsPerRow() + x)].grayComponent;
                const float learned = pixels[static_cast<std::size_t>(y * width + x)].gradientCost;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(learned), std::bit_cast<std::uint32_t>(expected))
                    << x << ", " << y << ": " << learned << " against " << expected;
            }
        }
    });
}

} // namespace
} // namespace qiktest
