/*
 * Calls Renderer::clouds at three pixel depths and checks the square raster it returns. One helper
 * reads every pixel of a result; the tests around it cover how the side follows from the requested
 * size, which sizes give no cloud, and which end the process.
 */
#include "QuorvinImageCore/Kernels/Renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qic;

template <RGBAPixel P>
void expectOpaqueGreyWithHalfCorners(const PixelBuffer<P>& cloud) {
    const std::int64_t n = cloud.size().width;
    bool varied = false;
    // Any pixel unlike this one proves that the cloud is not flat.
    const P corner = *cloud.subscript(0, 0);
    for (std::int64_t y = 0; y < n; ++y) {
        for (std::int64_t x = 0; x < n; ++x) {
            const P p = *cloud.subscript(x, y);
            ASSERT_EQ(p.red(), p.green()) << x << "," << y;
            ASSERT_EQ(p.red(), p.blue()) << x << "," << y;
            ASSERT_EQ(p.alpha(), 1.0f) << x << "," << y;
            ASSERT_TRUE(p.red() >= 0 && p.red() <= 1);
            varied = varied || p != corner;
        }
    }
    EXPECT_TRUE(varied);
    // Half goes through P so that it is rounded as a stored pixel is: 0.5 * 255 = 127.5 has no
    // exact 8-bit level, and the exact comparison below needs the same rounding.
    const float half = P(0.5f, 0.5f, 0.5f, 1).red();
    for (const auto& [x, y] : {std::pair{0L, 0L}, {n - 1, 0L}, {0L, n - 1}, {n - 1, n - 1}}) {
        EXPECT_EQ(cloud.subscript(x, y)->red(), half) << x << "," << y;
    }
}

TEST(Clouds, GridSideIsTheNextPowerOfTwoPlusOne) {
    struct Case {
        cg::Size size;
        std::int64_t side;
    };
    // The side is the smallest 2^k + 1, with k at least 1, that covers the longer side: 1 gives 3,
    // 100 gives 129, 129 stays, 130 goes to 257.
    const Case cases[] = {
        {{1, 1}, 3},    {{3, 2}, 3},      {{4, 1}, 5},     {{0.5, 4.9}, 5}, {{6, 6}, 9},
        {{17, 10}, 17}, {{100, 40}, 129}, {{129, 1}, 129}, {{130, 1}, 257},
    };
    for (const Case& c : cases) {
        const auto cloud = Renderer::clouds<PixelARGB8>(c.size, 8);
        ASSERT_TRUE(cloud) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(cloud->size(), IntegralSize(c.side, c.side)) << c.size.width << "x" << c.size.height;
    }
    // Both sides are below 1 here; {0.5, 4.9} above shows that one such side alone still gives a
    // cloud.
    for (const cg::Size empty : {cg::Size{0, 0}, cg::Size{0.9, 0.5}, cg::Size{-5, -1}}) {
        EXPECT_FALSE(Renderer::clouds<PixelRGBA32>(empty, 32)) << empty.width;
    }
}

TEST(Clouds, EveryDepthGivesAnOpaqueGreyCloudThatDiffersEachTime) {
    expectOpaqueGreyWithHalfCorners(*Renderer::clouds<PixelARGB8>({100, 40}, 8));
    expectOpaqueGreyWithHalfCorners(*Renderer::clouds<PixelRGBA16>({33, 1}, 16));
    expectOpaqueGreyWithHalfCorners(*Renderer::clouds<PixelRGBA32>({65, 65}, 32));
    const auto a = Renderer::clouds<PixelRGBA32>({65, 65}, 32);
    const auto b = Renderer::clouds<PixelRGBA32>({65, 65}, 32);
    EXPECT_NE(*a, *b);
}

TEST(CloudsDeathTest, ASideThatIsNotFiniteIsFatal) {
    // NaN compares false with everything, so a plain maximum can drop it depending on argument
    // order; both positions are tried.
    EXPECT_DEATH((void)Renderer::clouds<PixelARGB8>({std::nan(""), 4}, 8), "not finite");
    EXPECT_DEATH((void)Renderer::clouds<PixelARGB8>({4, std::nan("")}, 8), "not finite");
    EXPECT_DEATH((void)Renderer::clouds<PixelARGB8>({4, INFINITY}, 8), "not finite");
}

} // namespace
