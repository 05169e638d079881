/*
 * Checks point sampling against images whose pixels encode their own coordinates, so a returned
 * colour shows which pixel was read. The free functions take integral points, while ColorSampler
 * takes fractional ones and rounds them down; a point outside the image gives an empty result. The
 * last test counts the pixels a kernel computes in a shared counter, which has to be reset before
 * each sample.
 */
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"

#include "Platform/ci/Kernel.hpp"

#include "FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// 100 × 50 pixels whose red is x / 100 and green y / 50, shifted by the origin.
ci::Image coordinates(double x0 = 0, double y0 = 0) {
    // Rows are appended from y = 0 upwards, so pixel (42, 7) holds red 0.42 and green 0.14.
    std::vector<float> px;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            px.insert(px.end(), {static_cast<float>(x) / 100, static_cast<float>(y) / 50, 0, 1});
        }
    }
    return qic::test::floatImage(100, 50, px).offset(x0, y0);
}

// A failed ASSERT_TRUE returns from this helper alone, before the empty optional is dereferenced;
// the calling test goes on.
void expectAt(const std::optional<qic::PixelRGBA32>& p, int x, int y) {
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->redComponent, static_cast<float>(x) / 100);
    EXPECT_FLOAT_EQ(p->greenComponent, static_cast<float>(y) / 50);
    EXPECT_FLOAT_EQ(p->alphaComponent, 1);
}

TEST(ColorSampling, ColorAtIntegerPoints) {
    const ci::Image image = coordinates();
    expectAt(qic::color(image, {0, 0}), 0, 0);
    expectAt(qic::color(image, {99, 49}), 99, 49);
    expectAt(qic::color(image, {42, 7}), 42, 7);
    // One past the right edge, one past the top and one left of the origin: the extent is
    // half-open, so (99, 49) is its last pixel.
    for (const qic::IntegralPoint p : {qic::IntegralPoint{100, 0}, {0, 50}, {-1, 0}}) {
        EXPECT_FALSE(qic::color(image, p)) << p.x << ", " << p.y;
    }
}

TEST(ColorSampling, SamplerRoundsDownAndKeepsEachResult) {
    qic::ColorSampler sampler;
    const ci::Image image = coordinates();
    const auto first = sampler.sample(image, {10.7, 3.2});
    expectAt(first, 10, 3);
    const auto second = sampler.sample(image, {60.1, 40.9});
    expectAt(second, 60, 40);
    // Read again after the second sample, since reusing the sampler must not change a result it
    // gave earlier.
    expectAt(first, 10, 3);
    EXPECT_FALSE(sampler.sample(image, {100, 10}));
    // Rounded down, not toward zero: (−0.5, 0) on an image that starts at x = −1.
    expectAt(sampler.sample(coordinates(-1, 0), {-0.5, 0}), 0, 0);

    // An image of the graph is sampled through its recipe, whatever its intent.
    expectAt(sampler.sample(qic::Image::mask(image), {20.5, 30.5}), 20, 30);

    const ci::Image constant = ci::Image::constant({0.25, 0.5, 0.75, 1});
    const auto far = sampler.sample(constant, {1e6, -3e5});
    ASSERT_TRUE(far);
    EXPECT_FLOAT_EQ(far->blueComponent, 0.75f);
    EXPECT_FLOAT_EQ(qic::color(constant, {-123456, 789})->greenComponent, 0.5f);
}

TEST(ColorSampling, GrayValue) {
    // Red, green and blue are equal in these images, so the expected gray does not hinge on how
    // the channels are weighted. The crop sets a 4 × 4 extent, which puts (4, 1) just outside.
    EXPECT_FLOAT_EQ(*qic::grayValue(ci::Image::white().cropped({0, 0, 4, 4}), {1, 1}), 1);
    EXPECT_FLOAT_EQ(*qic::grayValue(ci::Image::black().cropped({0, 0, 4, 4}), {1, 1}), 0);
    EXPECT_FLOAT_EQ(*qic::grayValue(ci::Image::constant({0.3, 0.3, 0.3, 1}), {-5, 9}), 0.3f);
    EXPECT_FALSE(qic::grayValue(ci::Image::white().cropped({0, 0, 4, 4}), {4, 1}));
}

// Atomic, so the count still adds up if rows are computed on several threads.
std::atomic<std::int64_t> g_computed{0};

TEST(ColorSampling, RendersOnlyTheSampledPixel) {
    ci::KernelLibrary library("com.quorvin-it.tests.ColorSampling");
    library.registerColorKernel("counted", [](const ci::ColorKernelRow& row) {
        g_computed += row.count;
        for (std::int64_t i = 0; i < row.count; ++i) {
            float* o = row.output + 4 * i;
            // Each pixel stores its own position, so the sample shows where the kernel ran as well
            // as how often.
            o[0] = static_cast<float>(row.x + i), o[1] = static_cast<float>(row.y), o[2] = 0, o[3] = 1;
        }
    });
    const ci::Image image = library.colorKernel("counted")->apply({0, 0, 1000, 1000}, {});
    qic::ColorSampler sampler;
    g_computed = 0;
    const auto p = sampler.sample(image, {10.7, 3.2});
    EXPECT_EQ(g_computed.load(), 1);
    EXPECT_EQ(p->redComponent, 10);
    EXPECT_EQ(p->greenComponent, 3);
    g_computed = 0;
    EXPECT_EQ(qic::color(image, {500, 900})->redComponent, 500);
    EXPECT_EQ(g_computed.load(), 1);
    g_computed = 0;
    (void)qic::grayValue(image, {7, 7});
    EXPECT_EQ(g_computed.load(), 1);
    g_computed = 0;
    (void)sampler.sample(image, {1000, 5});
    // x = 1000 is one past the last column, so the point is refused without running the kernel.
    EXPECT_EQ(g_computed.load(), 0);
}

} // namespace
