// The live wire's direct feature preparation against the graphs of LassoFeatures, rendered
// as the map rendered them before: the fine scales agree to rounding, the coarse scales
// (worked out at a quarter of the resolution) within the stated tolerances, and the wires
// traced over either agree on a photo-like page, on the step edges of the lasso tests and on
// a page whose edges touch its borders. The fill tile by tile, with the search running while
// it fills in, gives the whole page's bits and the same distance map.
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoFeatures.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireFeaturePreparation.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qiktest {
namespace {

// Smooth shading, an ellipse, a rectangle and mild grain, as the lasso's benchmark draws its
// page, at width × height; RGBA8 rows from the top.
ci::Image photoLikePage(std::int64_t width, std::int64_t height, double grainSigma) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width * height * 4));
    std::mt19937 random(85);
    std::normal_distribution<double> grain(0, grainSigma);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / static_cast<double>(width);
            const double v = static_cast<double>(y) / static_cast<double>(height);
            double r = 60 + 120 * u, g = 90 + 80 * v, b = 140 - 60 * u * v;
            const double dx = u - 0.4, dy = v - 0.5;
            if (dx * dx * 2.25 + dy * dy < 0.06) {
                r = 200 - 40 * v, g = 120, b = 60;
            }
            if (u > 0.65 && u < 0.85 && v > 0.2 && v < 0.7) {
                r = 30, g = 40 + 60 * v, b = 50;
            }
            const auto at = static_cast<std::size_t>((y * width + x) * 4);
            const double n = grainSigma > 0 ? grain(random) : 0;
            p[at] = static_cast<std::uint8_t>(std::clamp(r + n, 0.0, 255.0));
            p[at + 1] = static_cast<std::uint8_t>(std::clamp(g + n, 0.0, 255.0));
            p[at + 2] = static_cast<std::uint8_t>(std::clamp(b + n, 0.0, 255.0));
            p[at + 3] = 255;
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(p)), static_cast<std::size_t>(width) * 4, width, height,
                                 ci::Format::RGBA8);
}

// Black on the left, white from column `edge` on.
ci::Image stepEdgePage(std::int64_t width, std::int64_t height, double edge) {
    const cg::Rect page{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}};
    return ci::Image::constant(ci::Color{1, 1, 1, 1})
        .cropped({{edge, 0}, {page.width() - edge, page.height()}})
        .compositedOver(ci::Image::constant(ci::Color{0, 0, 0, 1}))
        .cropped(page);
}

std::vector<float> grayValues(const ci::Image& image, const cg::Rect& extent) {
    const qic::PixelBuffer<qic::PixelGray32> buffer(image, extent, "feature");
    return buffer.withUnsafeBuffer([&](std::span<const qic::PixelGray32> pixels) {
        std::vector<float> values;
        const auto width = buffer.size().width;
        for (std::int64_t y = 0; y < buffer.size().height; ++y) {
            for (std::int64_t x = 0; x < width; ++x) {
                values.push_back(pixels[static_cast<std::size_t>(y * buffer.pixelsPerRow() + x)].grayComponent);
            }
        }
        return values;
    });
}

// The features as the graphs give them, the page flipped so that row y is page row y.
qik::LiveWirePreparedFeatures referenceFeatures(const ci::Image& page, qic::IntegralSize size) {
    const cg::Rect extent{{0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)}};
    const ci::Image flipped = page.transformed(cg::AffineTransform{1, 0, 0, -1, 0, extent.height()});
    const ci::Image x = qik::partialDerivativeXImage(flipped);
    const ci::Image y = qik::partialDerivativeYImage(flipped);
    qik::LiveWirePreparedFeatures f;
    const std::vector<float> cost = grayValues(qik::gradientMagnitudeCostImage(x, y), extent);
    f.pixels.resize(cost.size());
    f.pixelsPerRow = size.width;
    qik::packLiveWireFeatures(grayValues(qik::laplacianZeroCrossingImage(flipped), extent), grayValues(x, extent),
                              grayValues(y, extent), cost, f.pixels);
    return f;
}

struct FeatureDifferences {
    float largestCostDifference = 0;
    double meanCostDifference = 0;
    // Among pixels of a clear gradient (reference cost below 0.75): the largest angle between
    // the edge directions, in degrees.
    double largestDirectionAngle = 0;
    // The share of pixels whose z differs.
    double zDifferingShare = 0;
};

FeatureDifferences compare(const qik::LiveWirePreparedFeatures& ours, const qik::LiveWirePreparedFeatures& reference) {
    FeatureDifferences d;
    std::size_t zDiffering = 0;
    for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
        const qik::LiveWirePixel& a = ours.pixels[i];
        const qik::LiveWirePixel& b = reference.pixels[i];
        const float cost = std::abs(a.gradientCost - b.gradientCost);
        d.largestCostDifference = std::max(d.largestCostDifference, cost);
        d.meanCostDifference += cost;
        zDiffering += a.z != b.z ? 1 : 0;
        if (b.gradientCost < 0.75F) {
            const double dot = std::clamp(double(a.edgeX) * b.edgeX + double(a.edgeY) * b.edgeY, -1.0, 1.0);
            d.largestDirectionAngle = std::max(d.largestDirectionAngle, std::acos(dot) * 180 / std::numbers::pi);
        }
    }
    d.meanCostDifference /= static_cast<double>(reference.pixels.size());
    d.zDifferingShare = static_cast<double>(zDiffering) / static_cast<double>(reference.pixels.size());
    return d;
}

std::vector<cg::Point> wire(const qik::LiveWirePreparedFeatures& f, qic::IntegralSize size, qik::LiveWirePosition seed,
                            cg::Point to) {
    std::vector<float> map(f.pixels.size());
    const qik::LiveWireFeatures features{f.pixels.data(), size.width, size.height, f.pixelsPerRow};
    EXPECT_TRUE(qik::searchLiveWireDistanceMap(features, map.data(), seed, {}, [] { return true; }));
    std::vector<cg::Point> path{to};
    qik::traceLiveWire(map.data(), size.width, size.height, f.pixelsPerRow, to, path);
    return path;
}

// The farthest any point of a lies from the nearest point of b, in pixels.
double farthestFrom(const std::vector<cg::Point>& a, const std::vector<cg::Point>& b) {
    double farthest = 0;
    for (const cg::Point p : a) {
        double nearest = INFINITY;
        for (const cg::Point q : b) {
            nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
        }
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

// What the direct preparation may differ by from the graphs: the coarse scales' blurs and
// their sampling back, and at the page's borders their edge handling.
constexpr float kLargestCostDifference = 0.1F;
constexpr double kMeanCostDifference = 0.025;
constexpr double kLargestDirectionAngle = 1.0;
constexpr double kZDifferingShare = 0.15;
// Wires along an edge keep within this many pixels of the graphs' wires, both ways.
constexpr double kWireApart = 2.0;

TEST(LiveWireFeaturePreparation, FeaturesAndWiresAgreeWithTheGraphsWithinTheTolerance) {
    struct Wire {
        qik::LiveWirePosition seed;
        cg::Point pointer;
    };
    struct Case {
        const char* name;
        ci::Image page;
        qic::IntegralSize size;
        std::vector<Wire> wires; // each from a seed on an edge to a pointer further along it
    };
    // The photo-like page (600 × 140, several tiles and bands): the rectangle's left edge at
    // column 390 (page rows 41 … 111) and its top at row 111; the ellipse's left end (142, 70)
    // and its rim at (162.5, 90.5).
    const std::vector<Wire> photoWires{
        {{390, 50}, {390.5, 100.5}}, {{390, 50}, {450.5, 110.5}}, {{142, 70}, {162.5, 90.5}}};
    const Case cases[] = {
        {"photo-like", photoLikePage(600, 140, 3), {600, 140}, photoWires},
        {"photo-like without grain", photoLikePage(600, 140, 0), {600, 140}, photoWires},
        {"step edge", stepEdgePage(40, 30, 20), {40, 30}, {{{20, 2}, {20.5, 26.5}}}},
        {"edge on the border", stepEdgePage(33, 21, 1), {33, 21}, {{{1, 0}, {1.5, 20.5}}}},
    };
    for (const Case& c : cases) {
        const auto ours = qik::prepareLiveWireFeatures(c.page, c.size, {});
        const auto reference = referenceFeatures(c.page, c.size);
        ASSERT_EQ(ours.pixels.size(), reference.pixels.size()) << c.name;
        const FeatureDifferences d = compare(ours, reference);
        EXPECT_LE(d.largestCostDifference, kLargestCostDifference) << c.name;
        EXPECT_LE(d.meanCostDifference, kMeanCostDifference) << c.name;
        EXPECT_LE(d.largestDirectionAngle, kLargestDirectionAngle) << c.name;
        EXPECT_LE(d.zDifferingShare, kZDifferingShare) << c.name;
        for (const Wire& w : c.wires) {
            const auto a = wire(ours, c.size, w.seed, w.pointer);
            const auto b = wire(reference, c.size, w.seed, w.pointer);
            EXPECT_GE(a.size(), 20U) << c.name << " " << w.pointer.x;
            EXPECT_LE(farthestFrom(a, b), kWireApart) << c.name << " " << w.pointer.x;
            EXPECT_LE(farthestFrom(b, a), kWireApart) << c.name << " " << w.pointer.x;
            EXPECT_EQ(a.back(), b.back()) << "both reach the seed";
        }
    }
}

// Pages smaller than a coarse block, a band or a tile's margin, where every read clamps: the
// features keep their ranges, and the gradient cost and direction the tolerance; z, of a
// few pixels nearly all at a border, is not compared.
TEST(LiveWireFeaturePreparation, PagesSmallerThanABlockOrABandKeepTheirRangesAndTheCostsTolerance) {
    struct Case {
        const char* name;
        ci::Image page;
        qic::IntegralSize size;
    };
    const Case cases[] = {
        {"one row", stepEdgePage(9, 1, 4), {9, 1}},
        {"narrower than a block", stepEdgePage(3, 37, 1), {3, 37}},
        {"one column past a tile", stepEdgePage(257, 6, 128), {257, 6}},
    };
    for (const Case& c : cases) {
        const auto ours = qik::prepareLiveWireFeatures(c.page, c.size, {});
        const auto reference = referenceFeatures(c.page, c.size);
        ASSERT_EQ(ours.pixels.size(), reference.pixels.size()) << c.name;
        const FeatureDifferences d = compare(ours, reference);
        EXPECT_LE(d.largestCostDifference, kLargestCostDifference) << c.name;
        EXPECT_LE(d.largestDirectionAngle, kLargestDirectionAngle) << c.name;
        for (const qik::LiveWirePixel& p : ours.pixels) {
            EXPECT_TRUE(p.z == 0 || p.z == 0.5F || p.z == 1) << c.name << " z " << p.z;
            EXPECT_TRUE(p.gradientCost >= 0 && p.gradientCost <= 1) << c.name << " cost " << p.gradientCost;
            const float length = std::hypot(p.edgeX, p.edgeY);
            EXPECT_TRUE(length == 0 || std::abs(length - 1) < 1e-5F) << c.name << " direction " << length;
        }
    }
}

// A page of colour(x, y) (rows from the top) with grain of the given sigma.
ci::Image liveWirePageOf(std::int64_t width, std::int64_t height, double grainSigma,
                         const std::function<std::array<double, 3>(std::int64_t, std::int64_t)>& colour) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width * height * 4));
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0, grainSigma);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const auto rgb = colour(x, y);
            const double n = grainSigma > 0 ? grain(random) : 0;
            const auto at = static_cast<std::size_t>((y * width + x) * 4);
            for (std::size_t c = 0; c < 3; ++c) {
                p[at + c] = static_cast<std::uint8_t>(std::clamp(rgb[c] + n, 0.0, 255.0));
            }
            p[at + 3] = 255;
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(p)), static_cast<std::size_t>(width) * 4, width, height,
                                 ci::Format::RGBA8);
}

qik::LiveWirePixels unwrittenPixels(qic::IntegralSize size) {
    qik::LiveWirePixels pixels;
    pixels.resize(static_cast<std::size_t>(size.width * size.height));
    return pixels;
}

bool sameBits(const qik::LiveWirePixels& a, const qik::LiveWirePixels& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(qik::LiveWirePixel)) == 0;
}

struct FillCase {
    const char* name;
    ci::Image page;
    qic::IntegralSize size;
    qik::LiveWirePosition seed;
};

// Pages of several tiles (256 × 32) whose strongest gradient lies on a tile's border, in its
// margin or in its last column, where a bound of the wrong pixels would miss it.
std::vector<FillCase> fillCases() {
    const auto flat = [](std::int64_t, std::int64_t) { return std::array<double, 3>{90, 100, 110}; };
    return {
        {"photo-like", photoLikePage(600, 140, 3), {600, 140}, {390, 50}},
        {"step on a tile column's border",
         liveWirePageOf(700, 100, 2,
                        [](std::int64_t x, std::int64_t) {
                            return x < 256 ? std::array<double, 3>{40, 40, 40} : std::array<double, 3>{220, 200, 180};
                        }),
         {700, 100},
         {256, 50}},
        {"step on a tile row's border",
         liveWirePageOf(
             300, 130, 2,
             [](std::int64_t, std::int64_t y) {
                 // Rows from the top: page row 64 (from the bottom) is row 130 − 64.
                 return y < 130 - 64 ? std::array<double, 3>{30, 60, 200} : std::array<double, 3>{200, 60, 30};
             }),
         {300, 130},
         {20, 64}},
        {"line in a tile's last column",
         liveWirePageOf(600, 70, 1,
                        [&](std::int64_t x, std::int64_t y) {
                            return x == 511 && y > 10 ? std::array<double, 3>{255, 255, 255} : flat(x, y);
                        }),
         {600, 70},
         {511, 40}},
        {"faint ramp",
         liveWirePageOf(520, 80, 0,
                        [](std::int64_t x, std::int64_t) {
                            return std::array<double, 3>{40 + 0.2 * static_cast<double>(x), 80, 90};
                        }),
         {520, 80},
         {10, 10}},
        // Isolated bright pixels everywhere give every other tile a higher bound than the
        // one clean step's (tile column 4, row 3), whose gradient the blur keeps and theirs
        // not: the peak is found only after the bounds above it have been worked through.
        {"bright specks and one clean step",
         liveWirePageOf(2048, 256, 0,
                        [](std::int64_t x, std::int64_t y) {
                            const std::int64_t row = 255 - y;
                            if (x >= 1016 && x < 1288 && row >= 88 && row < 136) {
                                const bool inside = x >= 1060 && x < 1200 && row >= 100 && row < 124;
                                return inside ? std::array<double, 3>{200, 200, 200} : std::array<double, 3>{0, 0, 0};
                            }
                            return (x * 7 + row * 13) % 23 == 0 ? std::array<double, 3>{255, 255, 255}
                                                                : std::array<double, 3>{0, 0, 0};
                        }),
         {2048, 256},
         {1060, 110}},
    };
}

TEST(LiveWireFeatureFill, TheSearchWhileTheTilesFillInGivesTheWholePagesBitsAndMapOnOneThreadOrFour) {
    // The peak pixel costs 0, and none less: a peak missed by the bounds would leave some below.
    const auto expectThePeakCostsNothing = [](const qik::LiveWirePixels& pixels, const std::string& what) {
        float lowest = 1;
        for (const qik::LiveWirePixel& p : pixels) {
            lowest = std::min(lowest, p.gradientCost);
        }
        EXPECT_GE(lowest, 0.0F) << what;
        EXPECT_LE(lowest, 1e-6F) << what;
    };
    for (const FillCase& c : fillCases()) {
        const auto whole = qik::prepareLiveWireFeatures(c.page, c.size, {});
        expectThePeakCostsNothing(whole.pixels, std::string(c.name) + ", whole page");
        const qik::LiveWireFeatures wholeFeatures{whole.pixels.data(), c.size.width, c.size.height, whole.pixelsPerRow};
        std::vector<float> reference(whole.pixels.size());
        ASSERT_TRUE(qik::searchLiveWireDistanceMap(wholeFeatures, reference.data(), c.seed, {}, [] { return true; }));
        for (const int threads : {1, 4}) {
            tbb::task_arena(threads).execute([&] {
                qik::LiveWirePixels pixels = unwrittenPixels(c.size);
                const auto fill = qik::LiveWireFeatureFill::make(c.page, c.size, pixels.data(), {});
                ASSERT_NE(fill, nullptr);
                EXPECT_FALSE(fill->isComplete()) << c.name << ": no tile is final before the search";
                std::vector<float> map(pixels.size());
                EXPECT_TRUE(fill->searchWhileFilling(map.data(), c.seed, {}, [] { return true; })) << c.name;
                EXPECT_TRUE(fill->isComplete()) << c.name;
                expectThePeakCostsNothing(pixels, std::string(c.name) + ", " + std::to_string(threads) + " threads");
                EXPECT_TRUE(sameBits(pixels, whole.pixels)) << c.name << ", " << threads << " threads";
                EXPECT_EQ(std::memcmp(map.data(), reference.data(), map.size() * sizeof(float)), 0)
                    << c.name << ", " << threads << " threads";
            });
        }
    }
}

// A search stopped at its seed leaves the fill to the next one, from another seed, or to a
// fill of the rest: either ends with the whole page's bits.
TEST(LiveWireFeatureFill, AStoppedSearchLeavesTheRestToTheNextSearchOrFill) {
    const FillCase c = fillCases().front();
    const auto whole = qik::prepareLiveWireFeatures(c.page, c.size, {});
    // One filler beside the search: the stopped search leaves most of the 15 tiles.
    tbb::task_arena arena(2);
    for (const bool thenSearch : {true, false}) {
        qik::LiveWirePixels pixels = unwrittenPixels(c.size);
        const auto fill = qik::LiveWireFeatureFill::make(c.page, c.size, pixels.data(), {});
        ASSERT_NE(fill, nullptr);
        std::vector<float> map(pixels.size());
        const qtk::CancellationToken stopped;
        arena.execute([&] {
            EXPECT_FALSE(fill->searchWhileFilling(map.data(), c.seed, stopped, [&] {
                stopped.cancel();
                return true;
            }));
        });
        EXPECT_FALSE(fill->isComplete()) << "stopped after the seed's tiles";
        arena.execute([&] {
            EXPECT_FALSE(fill->searchWhileFilling(map.data(), c.seed, {}, [] { return false; })) << "stopped at once";
            if (thenSearch) {
                EXPECT_TRUE(fill->searchWhileFilling(map.data(), {500, 120}, {}, [] { return true; }));
            } else {
                fill->fillAll({});
            }
        });
        EXPECT_TRUE(fill->isComplete());
        EXPECT_TRUE(sameBits(pixels, whole.pixels)) << thenSearch;
    }
}

TEST(LiveWireFeatureFill, ACancelledFillIsNoneAndAFlatPageIsRefused) {
    const FillCase c = fillCases().front();
    qik::LiveWirePixels pixels = unwrittenPixels(c.size);
    const qtk::CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(qik::LiveWireFeatureFill::make(c.page, c.size, pixels.data(), cancelled), nullptr);
    const ci::Image flat = liveWirePageOf(300, 40, 0, [](std::int64_t, std::int64_t) {
        return std::array<double, 3>{9, 9, 9};
    });
    EXPECT_ANY_THROW(static_cast<void>(qik::LiveWireFeatureFill::make(flat, {300, 40}, pixels.data(), {})));
    EXPECT_ANY_THROW(static_cast<void>(qik::LiveWireFeatureFill::make(c.page, {0, 40}, pixels.data(), {})));
}

} // namespace
} // namespace qiktest
