/*
 * Checks the two-point ramps (diamond and reflected) and the angle ramp, first by whether they
 * yield an image and how far it extends, then by the levels of single rendered pixels. A two-point
 * filter gives no image until both points are set; the level is 0 at point 0, and the distance to
 * point 1 is the unit that gives level 1. The level tests of those two put the start on a pixel
 * centre, so the expected values come out round.
 */
#include "QuorvinImageCore/CoreFilters/QICGradientFilters.hpp"

#include "FilterTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using qic::test::render;

TEST(GradientFilters, TwoPointRampsNeedBothPoints) {
    qic::QICDiamondGradientFilter diamond;
    qic::QICReflectedGradientFilter reflected;
    EXPECT_FALSE(diamond.outputImage());
    diamond.setInputPoint0(ci::Vector{0, 0});
    reflected.setInputPoint1(ci::Vector{1, 0});
    EXPECT_FALSE(diamond.outputImage());
    EXPECT_FALSE(reflected.outputImage());
    // Points can also be set by key, as points.
    diamond.setValue(ci::kInputPoint1Key, cg::Point{4, 0});
    ASSERT_TRUE(diamond.outputImage());
    EXPECT_EQ(*diamond.inputPoint1(), (ci::Vector{4, 0}));
    // Clearing a point with nullopt takes the output away again, so an image made earlier is not
    // kept.
    diamond.setInputPoint1(std::nullopt);
    EXPECT_FALSE(diamond.outputImage());
}

TEST(GradientFilters, RampsCoverThePlane) {
    qic::QICDiamondGradientFilter diamond;
    qic::QICReflectedGradientFilter reflected;
    for (qic::QICTwoPointGradientFilter* f : {static_cast<qic::QICTwoPointGradientFilter*>(&diamond),
                                              static_cast<qic::QICTwoPointGradientFilter*>(&reflected)}) {
        f->setInputPoint0(ci::Vector{0, 0});
        f->setInputPoint1(ci::Vector{10, 0});
    }
    const qic::QICAngleGradientFilter angle;
    for (const auto& image : {*angle.outputImage(), *diamond.outputImage(), *reflected.outputImage()}) {
        EXPECT_TRUE(image.extent().isInfinite());
        const cg::Rect r{-3, 5, 7, 2};
        EXPECT_EQ(image.cropped(r).extent(), r);
    }
}

TEST(GradientFilters, ReflectedRampIsZeroAtTheStartAndOneAtBothEnds) {
    qic::QICReflectedGradientFilter f;
    // Pixel centres sit on the points.
    f.setInputPoint0(ci::Vector{0.5, 0.5});
    f.setInputPoint1(ci::Vector{10.5, 0.5});
    const auto p = render(*f.outputImage(), {-12, -2, 25, 5});
    EXPECT_FLOAT_EQ(p.red(0, 0), 0);
    EXPECT_FLOAT_EQ(p.red(10, 0), 1);
    EXPECT_FLOAT_EQ(p.red(-10, 0), 1);
    EXPECT_FLOAT_EQ(p.red(5, 2), 0.5f);  // level depends on the distance along the axis only
    EXPECT_FLOAT_EQ(p.red(12, 0), 1.2f); // beyond the end levels keep growing
    EXPECT_FLOAT_EQ(p.at(3, 1)[3], 1);
}

TEST(GradientFilters, DiamondRampReachesOneOnTheSquare) {
    qic::QICDiamondGradientFilter f;
    f.setInputPoint0(ci::Vector{0.5, 0.5});
    f.setInputPoint1(ci::Vector{10.5, 0.5});
    const auto p = render(*f.outputImage(), {-10, -10, 21, 21});
    EXPECT_FLOAT_EQ(p.red(0, 0), 0);
    // The level is the larger of the distances along and across the axis, over the axis length 10:
    // (10, -4) gives max(10, 4) / 10 = 1, and the corner (10, 10) gives 1 too.
    for (const auto& [x, y] : {std::pair{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {10, 10}, {-10, 10}, {10, -4}}) {
        EXPECT_FLOAT_EQ(p.red(x, y), 1) << x << ", " << y;
    }
    EXPECT_FLOAT_EQ(p.red(5, 3), 0.5f);
    EXPECT_FLOAT_EQ(p.red(-3, -5), 0.5f);
}

TEST(GradientFilters, DiamondRampFollowsARotatedAxis) {
    // The axis at 45°: the square's corners lie on the coordinate axes.
    qic::QICDiamondGradientFilter f;
    f.setInputPoint0(ci::Vector{0.5, 0.5});
    f.setInputPoint1(ci::Vector{5.5, 5.5});
    const auto p = render(*f.outputImage(), {-10, -10, 21, 21});
    // The axis is (5, 5), of length √50 ≈ 7.07. Pixel (10, 0) lies 10 / √2 ≈ 7.07 along it and as
    // far across, so its level is 1.
    EXPECT_NEAR(p.red(10, 0), 1, 1e-6);
    EXPECT_NEAR(p.red(0, -10), 1, 1e-6);
    EXPECT_NEAR(p.red(5, 5), 1, 1e-6);
}

TEST(GradientFilters, AngleRampTurnsCounterClockwiseFromTheXAxis) {
    const qic::QICAngleGradientFilter f;
    const auto p = render(*f.outputImage(), {-11, -11, 22, 22});
    // The angle is taken at the pixel's centre and divided by a full turn: (10.5, 10.5) is at 45°,
    // 45 / 360 = 0.125, and (-10.5, 10.5) at 135° gives 0.375.
    EXPECT_FLOAT_EQ(p.red(10, 10), 0.125f);
    EXPECT_FLOAT_EQ(p.red(-11, 10), 0.375f);
    EXPECT_FLOAT_EQ(p.red(-11, -11), 0.625f);
    EXPECT_FLOAT_EQ(p.red(10, -11), 0.875f);
    // Asking twice gives the same ramp.
    EXPECT_EQ(render(*f.outputImage(), p.rect).data, p.data);
}

} // namespace
