#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/DistanceMaps/ImageProcessingKernelCache.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qic {
namespace {

constexpr auto off = FloodFillAntiAlias::off;

// Two white quadrants of a 6 × 6 image touching at a corner, black elsewhere.
ci::Image checker() {
    return test::patch(ci::Color::white(), {0, 0, 3, 3})
        .compositedOver(test::patch(ci::Color::white(), {3, 3, 3, 3}))
        .compositedOver(test::patch(ci::Color::black(), {0, 0, 6, 6}));
}

std::vector<std::string> rowsOf(const ci::Image& mask, const cg::Rect& r) {
    const auto p = test::render(mask, r);
    std::vector<std::string> rows;
    for (auto y = static_cast<std::int64_t>(r.maxY()) - 1; y >= r.minY(); --y) {
        std::string s;
        for (auto x = static_cast<std::int64_t>(r.minX()); x < r.maxX(); ++x) {
            const float* px = p.at(x, y);
            EXPECT_TRUE(px[3] == 0 || (px[3] == 1 && px[0] == px[1] && px[1] == px[2]));
            s += px[3] == 0 ? ' ' : (px[0] == 1 ? '#' : (px[0] == 0 ? '.' : '~'));
        }
        rows.push_back(s);
    }
    return rows;
}

void expectError(ImageCoreErrorCode code, auto&& call) {
    try {
        (void)call();
        ADD_FAILURE() << "no error";
    } catch (const ImageCoreError& e) {
        EXPECT_EQ(e.code(), code);
    }
}

TEST(FloodFillMask, SelectsTheSeedsAreaOnlyAsAnOpaqueGreyMaskCroppedToTheExtent) {
    const ci::Image mask = floodFillMask(checker(), {0, 0, 6, 6}, {0, 0}, 0, off);
    EXPECT_EQ(mask.extent(), cg::Rect(0, 0, 6, 6));
    EXPECT_EQ(rowsOf(mask, {-1, -1, 8, 8}), (std::vector<std::string>{"        ", " ...... ", " ...... ", " ...... ",
                                                                      " ###... ", " ###... ", " ###... ", "        "}));
    // The top-left black quadrant; the other black one touches it only at a corner.
    const auto black = rowsOf(floodFillMask(checker(), {0, 0, 6, 6}, {0, 5}, 0.2, off), {0, 0, 6, 6});
    EXPECT_EQ(black[0], "###...");
    EXPECT_EQ(black[2], "###...");
    EXPECT_EQ(black[5], "......");
}

TEST(FloodFillMask, ToleranceExtentAndLocationChecks) {
    const ci::Image image = checker();
    for (const double bad : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        expectError(ImageCoreErrorCode::parameterError, [&] {
            return floodFillMask(image, {0, 0, 6, 6}, {1, 1}, bad, off);
        });
    }
    EXPECT_NO_THROW((void)floodFillMask(image, {0, 0, 6, 6}, {1, 1}, 1, off));
    EXPECT_NO_THROW((void)floodFillMask(image, {0, 0, 6, 6}, {1, 1}, 0, FloodFillAntiAlias::on));
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, {0, 0, 6, 6}, {6, 1}, 0.1, off);
    });
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, {0, 0, 6, 6}, {1, 6}, 0.1, off);
    });
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, {0, 0, 0, 6}, {0, 0}, 0.1, off);
    });
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, cg::Rect::infinite(), {0, 0}, 0.1, off);
    });
    // Inside the extent, outside the image.
    expectError(ImageCoreErrorCode::internalInconsistency, [&] {
        return floodFillMask(image, {0, 0, 10, 10}, {8, 8}, 0.1, off);
    });
    EXPECT_EQ(floodFillMask(image, {0.5, 0.5, 4, 4}, {1, 1}, 0.1, off).extent(), cg::Rect(0, 0, 5, 5));
}

TEST(FloodFillMask, ExtentsAwayFromTheOriginSeedTheRightPixel) {
    const ci::Image shifted = checker().offset(10, 20);
    const auto rows = rowsOf(floodFillMask(shifted, {10, 20, 6, 6}, {10, 20}, 0, off), {10, 20, 6, 6});
    EXPECT_EQ(rows[5], "###...");
    EXPECT_EQ(rows[0], "......");
}

TEST(FloodFillMask, AntiAliasingGradesTheEdgeAgainstTheSeedColour) {
    // Levels 0, 0, 0.4, 1, 1 across.
    const ci::Image ramp = test::patch({0.4, 0.4, 0.4, 1}, {2, 0, 1, 3})
                               .compositedOver(test::patch(ci::Color::black(), {0, 0, 2, 3}))
                               .compositedOver(test::patch(ci::Color::white(), {0, 0, 5, 3}));
    const auto hard = rowsOf(floodFillMask(ramp, {0, 0, 5, 3}, {0, 1}, 0.5, off), {0, 0, 5, 3});
    EXPECT_EQ(hard[1], "###..");
    const auto soft = rowsOf(floodFillMask(ramp, {0, 0, 5, 3}, {0, 1}, 0.5, FloodFillAntiAlias::on), {0, 0, 5, 3});
    EXPECT_EQ(soft[1][0], '#');
    EXPECT_EQ(soft[1][2], '~');
}

TEST(FloodFillMask, TranslucentColoursGradeByTheirPremultipliedDifferences) {
    // The same premultiplied levels across at either alpha: the seed's region differs from its
    // neighbours by the same amounts, so the soft masks must agree.
    const auto columns = [](float alpha) {
        std::vector<float> pixels;
        for (int y = 0; y < 3; ++y) {
            for (const float level : {0.05f, 0.05f, 0.25f, 0.5f, 0.5f}) {
                pixels.insert(pixels.end(), {level, level, level, alpha});
            }
        }
        return test::floatImage(5, 3, pixels);
    };
    const cg::Rect r{0, 0, 5, 3};
    for (const float alpha : {1.0f, 0.5f}) {
        EXPECT_EQ(rowsOf(floodFillMask(columns(alpha), r, {0, 1}, 0.3, off), r)[1], "###..") << alpha;
    }
    const auto opaque = test::render(floodFillMask(columns(1), r, {0, 1}, 0.3, FloodFillAntiAlias::on), r);
    const auto translucent = test::render(floodFillMask(columns(0.5f), r, {0, 1}, 0.3, FloodFillAntiAlias::on), r);
    EXPECT_LT(opaque.red(2, 1), 1); // the edge is graded
    for (std::int64_t x = 0; x < 5; ++x) {
        EXPECT_NEAR(translucent.red(x, 1), opaque.red(x, 1), 1e-6) << x;
    }
}

TEST(FloodFillProcessorKernel, SecondProcessOfAnUnchangedSurfaceOnlyCopies) {
    const auto& kernel = floodFillProcessorKernel();
    const cg::Rect region(0, 0, 3, 1);
    auto input = ci::Surface::make(3, 1, ci::Format::BGRA8);
    const std::array<std::uint8_t, 4> green{0, 255, 0, 255};
    {
        ci::SurfaceLock lock(*input, ci::LockOptions::readWrite);
        for (int i = 0; i < 3; ++i) {
            std::memcpy(static_cast<std::uint8_t*>(input->baseAddress()) + 4 * i, green.data(), 4);
        }
    }
    auto cache = ImageProcessingKernelCache<bool>::make();
    const ci::Parameters arguments{{"extent", region}, {"location", IntegralPoint(0, 0)}, {"cache", cache}};
    const ci::ProcessorInput in{input, region, ci::Format::BGRA8, 9};
    const auto redBytes = [&] {
        auto out = ci::Surface::make(3, 1, ci::Format::BGRA8);
        kernel->process({&in, 1}, arguments, {out, region, ci::Format::BGRA8});
        ci::SurfaceLock lock(*out, ci::LockOptions::readOnly);
        const auto* b = static_cast<const std::uint8_t*>(out->baseAddress());
        return std::vector<int>{b[2], b[6], b[10]};
    };
    EXPECT_EQ(redBytes(), (std::vector<int>{255, 255, 255}));
    // Turned back to green without a write lock: the seed is unchanged, so no second fill.
    {
        ci::SurfaceLock lock(*input, ci::LockOptions::readOnly);
        std::memcpy(static_cast<std::uint8_t*>(input->baseAddress()) + 8, green.data(), 4);
    }
    EXPECT_EQ(redBytes(), (std::vector<int>{255, 255, 0}));
    expectError(ImageCoreErrorCode::parameterError, [&] {
        auto out = ci::Surface::make(3, 1, ci::Format::BGRA8);
        kernel->process({&in, 1}, {{"extent", region}, {"cache", cache}}, {out, region, ci::Format::BGRA8});
        return 0;
    });
}

} // namespace
} // namespace qic
