#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/ci/ImageAccumulator.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Surface.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ci::Image;
using citest::Px;

Image floatPixel(Px p, const std::optional<cg::ColorSpace>& space) {
    return Image::fromBitmap(std::as_bytes(std::span(p)), 16, 1, 1, ci::Format::RGBAf, space);
}

void expectNear(const Px& p, const Px& expected, float tolerance) {
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(p[c], expected[c], tolerance) << "component " << c;
    }
}

TEST(ColorSpaces, TaggedLeavesAreConvertedIntoTheWorkingSpace) {
    // Display P3 red lies outside sRGB: its red exceeds 1 or its green and blue fall below 0.
    const Px red = citest::renderPixel(floatPixel({1, 0, 0, 1}, cg::ColorSpace::displayP3()), 0, 0);
    EXPECT_GT(red[0], 0.99f);
    EXPECT_LT(red[1], -0.1f);
    EXPECT_EQ(red[3], 1);
    // Device spaces are not converted; sRGB converts like device RGB.
    const Px grey{0.25f, 0.5f, 0.75f, 1};
    EXPECT_EQ(citest::renderPixel(floatPixel(grey, cg::ColorSpace::deviceRGB()), 0, 0), grey);
    expectNear(citest::renderPixel(floatPixel(grey, cg::ColorSpace::sRGB()), 0, 0), grey, 0.002f);
    // Premultiplied pixels keep their alpha.
    const Px half = citest::renderPixel(floatPixel({0.5f, 0, 0, 0.5f}, cg::ColorSpace::displayP3()), 0, 0);
    EXPECT_EQ(half[3], 0.5f);
    EXPECT_NEAR(half[0], red[0] * 0.5f, 0.002f);
}

TEST(ColorSpaces, GreyLeavesConvertFromTheirLevel) {
    // Grey 0.2 with gamma 2.2 is linear 0.029, which the sRGB curve encodes as about 0.186.
    const std::uint8_t level = 51;
    const Image g = Image::fromBitmap(std::as_bytes(std::span(&level, 1)), 1, 1, 1, ci::Format::L8,
                                      cg::ColorSpace::genericGrayGamma2_2());
    const Px p = citest::renderPixel(g, 0, 0);
    expectNear(p, {0.186f, 0.186f, 0.186f, 1}, 0.006f);
    // A grey space on a colour format does not fit and is ignored.
    const Px c{0.2f, 0.2f, 0.2f, 1};
    EXPECT_EQ(citest::renderPixel(floatPixel(c, cg::ColorSpace::genericGrayGamma2_2()), 0, 0), c);
}

TEST(ColorSpaces, OutputColorSpaceOfAContext) {
    ci::ContextOptions options;
    options.outputColorSpace = cg::ColorSpace::displayP3();
    ci::Context p3(options);
    // sRGB red in Display P3 is about (0.917, 0.200, 0.139).
    const auto p = citest::renderFloat(p3, Image::constant({1, 0, 0, 1}), {0, 0, 1, 1});
    expectNear(p.at(0, 0), {0.917f, 0.200f, 0.139f, 1}, 0.01f);
    // Through a grey output space, colour becomes a grey level on all three channels.
    options.outputColorSpace = cg::ColorSpace::genericGrayGamma2_2();
    ci::Context grey(options);
    const Px g = citest::renderFloat(grey, Image::constant({0.5, 0.5, 0.5, 1}), {0, 0, 1, 1}).at(0, 0);
    EXPECT_NEAR(g[0], g[1], 1e-6);
    EXPECT_NEAR(g[0], g[2], 1e-6);
    EXPECT_GT(g[0], 0.4f);
}

TEST(ColorSpaces, KernelOutputColorSpace) {
    auto& library = ci::KernelLibrary::named("com.quorvin-it.Tests");
    library.registerColorKernel("p3Red", [](const ci::ColorKernelRow& row) {
        for (std::int64_t i = 0; i < row.count; ++i) {
            float* o = row.output + 4 * i;
            o[0] = 1, o[1] = 0, o[2] = 0, o[3] = 1;
        }
    });
    const Image out = library.colorKernel("p3Red")->apply({0, 0, 1, 1}, {}, cg::ColorSpace::displayP3());
    const Px p = citest::renderPixel(out, 0, 0);
    EXPECT_LT(p[1], -0.1f);
}

TEST(ColorSpaces, AccumulatorKeepsItsPixelsInItsSpace) {
    auto acc = ci::ImageAccumulator::make({0, 0, 2, 2}, ci::Format::RGBAf, cg::ColorSpace::displayP3());
    ASSERT_TRUE(acc);
    acc->setImage(Image::constant({1, 0, 0, 1}));
    {
        ci::SurfaceLock lock(*acc->surface(), ci::LockOptions::readOnly);
        const auto* stored = static_cast<const float*>(acc->surface()->baseAddress());
        EXPECT_NEAR(stored[0], 0.917f, 0.01f);
        EXPECT_NEAR(stored[1], 0.200f, 0.01f);
    }
    expectNear(citest::renderPixel(acc->image(), 1, 1), {1, 0, 0, 1}, 0.002f);
}

} // namespace
