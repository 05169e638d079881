/*
 * Runs small synthetic images through channel curves, gradient maps and colour distance masks,
 * then compares rendered pixels with values worked out by hand. Images are built in memory, passed
 * to mapped, maxDistanceMask or selectionMask, and read back through test::render as premultiplied
 * RGBA floats. Several tests share the five-pixel row from samples, so their expected numbers
 * depend on its values and their order. No state passes from one test to another.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/Kernels/ColorMapKernels.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace qic;

std::vector<double> identityCurve() {
    // Entry i holds i / 255, so each level maps to itself; entry 51, for example, holds 0.2.
    std::vector<double> curve(256);
    for (std::size_t i = 0; i < curve.size(); ++i) {
        curve[i] = static_cast<double>(i) / 255.0;
    }
    return curve;
}

// Premultiplied pixels in a row: opaque greys, a translucent colour and a clear pixel.
ci::Image samples() {
    // Colour is stored already multiplied by alpha: the fourth pixel, 0.4, 0.2, 0.1 at alpha 0.5,
    // stands for the plain colour 0.8, 0.4, 0.2.
    return test::floatImage(5, 1, {0.0f, 0.0f, 0.0f, 1.0f, 0.25f, 0.25f, 0.25f, 1.0f, 0.6f, 0.6f,
                                   0.6f, 1.0f, 0.4f, 0.2f, 0.1f,  0.5f,  0.0f,  0.0f, 0.0f, 0.0f});
}

TEST(ColorMap, CurvesReachTheKernelAsNativeFloats) {
    // 256 entries of four bytes each, since the doubles are narrowed to floats.
    EXPECT_EQ(curveData(identityCurve()).size(), 1024u);
    EXPECT_TRUE(curveData({}).empty());
    const auto bytes = curveData(std::vector{0.5, 1.0 / 3.0});
    float second = 0;
    // The second float starts at byte 4. Copying the bytes out avoids reading a float through a
    // pointer that may not be aligned for it.
    std::memcpy(&second, bytes.data() + 4, 4);
    EXPECT_EQ(second, 1.0f / 3.0f);
}

TEST(ColorMap, CurvesReplaceEachChannel) {
    const ci::Image image = samples();
    const cg::Rect row{0, 0, 5, 1};
    const auto identity = identityCurve();
    const auto same = test::render(*mapped(image, identity, identity, identity), row);
    const auto original = test::render(image, row);
    for (std::size_t i = 0; i < same.data.size(); ++i) {
        EXPECT_NEAR(same.data[i], original.data[i], 1e-6) << i;
    }

    // Red inverted, green constant, blue untouched (an empty curve); on unpremultiplied colour.
    const auto out = test::render(*mapped(image, std::vector{1.0, 0.0}, std::vector{0.3}, std::vector<double>{}), row);
    // A curve may have any of several lengths. The two entries 1 and 0 are interpolated, so 0.25
    // gives 0.75, while the single entry 0.3 answers every level.
    EXPECT_NEAR(out.at(1, 0)[0], 0.75f, 1e-6);
    EXPECT_NEAR(out.at(1, 0)[1], 0.3f, 1e-6);
    EXPECT_NEAR(out.at(1, 0)[2], 0.25f, 1e-6);
    // The translucent pixel (0.8, 0.4, 0.2) at alpha 0.5.
    EXPECT_NEAR(out.at(3, 0)[0], 0.2f * 0.5f, 1e-6);
    // The curve sees the plain colour, and alpha is multiplied back in afterwards: red 0.8 inverts
    // to 0.2 and is stored as 0.1. Running the curve on the premultiplied 0.4 would give 0.6
    // instead.
    EXPECT_NEAR(out.at(3, 0)[1], 0.3f * 0.5f, 1e-6);
    EXPECT_NEAR(out.at(3, 0)[2], 0.1f, 1e-6);
    // Curves leave alpha alone, hence the exact comparison.
    EXPECT_EQ(out.at(3, 0)[3], 0.5f);
    EXPECT_EQ(out.at(4, 0)[3], 0.0f);
    EXPECT_EQ(mapped(image, identity, identity, identity)->extent(), image.extent());
}

// Walks one filter through its states in order: no image gives no output, an image with a curve
// still unset passes through unchanged, and only the third curve makes a new image.
TEST(ColorMap, FilterNeedsAnImageAndAllThreeCurves) {
    QICColorMapFilter filter;
    EXPECT_FALSE(filter.outputImage());
    const ci::Image image = samples();
    filter.setValue(ci::kInputImageKey, image); // by key
    filter.setRedMap(std::vector{1.0, 0.0});
    filter.setGreenMap(std::vector{1.0, 0.0});
    EXPECT_EQ(filter.outputImage(), image);
    filter.setBlueMap(std::vector{1.0, 0.0});
    const auto out = filter.outputImage();
    ASSERT_TRUE(out);
    EXPECT_NE(*out, image);
    // Pixel 1 is the 0.25 grey, and index 2 is its blue, which the curve set last turns into 0.75.
    EXPECT_NEAR(test::render(*out, {1, 0, 1, 1}).data[2], 0.75f, 1e-6);
    // Removing the image takes the output away even though all three curves are still set.
    filter.setInputImage(std::nullopt);
    EXPECT_FALSE(filter.outputImage());
}

// A default gradient has to act as the identity on opaque greys. The ramp covers 100 different
// levels, so an offset or coarse steps in the lookup would show up as a difference above 1e-5.
TEST(GradientMap, RampThroughBlackToWhiteStaysARamp) {
    const ColorGradient g;
    const auto ramp = ci::Filter::named("CILinearGradient");
    ramp->setValue(ci::kInputPoint0Key, ci::Vector{0, 0});
    ramp->setValue(ci::kInputPoint1Key, ci::Vector{100, 0});
    ramp->setValue(ci::kInputColor0Key, ci::Color::black());
    ramp->setValue(ci::kInputColor1Key, ci::Color::white());
    const ci::Image grey = *ramp->outputImage();
    const auto out = test::render(*mapped(grey, g), {0, 0, 100, 1});
    const auto in = test::render(grey, {0, 0, 100, 1});
    for (std::size_t i = 0; i < in.data.size(); ++i) {
        EXPECT_NEAR(out.data[i], in.data[i], 1e-5) << i;
    }
}

TEST(GradientMap, ColourAndOpacityOfTheGradient) {
    // Colour and opacity have separate stops: red fades to blue while opacity falls from 1 at
    // level 0 to 0 at level 1.
    auto g = *ColorGradient::make({ColorStop(PixelRGBA32(1, 0, 0, 1), 0.0), ColorStop(PixelRGBA32(0, 0, 1, 1), 1.0)},
                                  {OpacityStop(1, 0), OpacityStop(0, 1)});
    const auto out = test::render(*mapped(samples(), g), {0, 0, 5, 1});
    EXPECT_EQ(out.at(0, 0)[0], 1.0f); // level 0
    EXPECT_EQ(out.at(0, 0)[3], 1.0f);
    // Level 0.25: 3/4 red, 1/4 blue at opacity 0.75, premultiplied.
    EXPECT_NEAR(out.at(1, 0)[3], 0.75f, 1e-3);
    // Premultiplying gives red 0.75 * 0.75 = 0.5625 and blue 0.25 * 0.75 = 0.1875.
    EXPECT_NEAR(out.at(1, 0)[0], 0.75f * 0.75f, 1e-3);
    EXPECT_NEAR(out.at(1, 0)[2], 0.25f * 0.75f, 1e-3);
    // A translucent pixel: its luma picks the entry, its alpha scales the opacity.
    const float luma = 0.299f * 0.8f + 0.587f * 0.4f + 0.114f * 0.2f;
    // The luma comes from the plain colour and is 0.4968, so the gradient's opacity there is
    // 0.5032 and the resulting alpha about 0.2516.
    EXPECT_NEAR(out.at(3, 0)[3], (1 - luma) * 0.5f, 1e-3);
    EXPECT_EQ(out.at(4, 0)[3], 0.0f);

    // Levels outside 0…1 read the ends.
    const auto outside = test::render(*mapped(test::floatImage(2, 1, {-3, -3, -3, 1, 4, 4, 4, 1}), g), {0, 0, 2, 1});
    // Level -3 reads the opaque red start, and level 4 the fully transparent end.
    EXPECT_EQ(outside.at(0, 0)[0], 1.0f);
    EXPECT_EQ(outside.at(1, 0)[3], 0.0f);
}

TEST(GradientMap, TableIsBuiltOncePerSetOfStops) {
    ColorGradient g;
    const ci::Image image = samples();
    (void)mapped(image, g);
    ASSERT_TRUE(g.cachedMappingData());
    // The address identifies the table: if a later call rebuilt it in new storage, the comparisons
    // below would fail.
    const std::byte* table = g.cachedMappingData()->data();
    (void)mapped(image, g);
    EXPECT_EQ(g.cachedMappingData()->data(), table);

    // A copy edited apart maps with its own stops; the original keeps its table.
    ColorGradient red = g;
    // Index 1 is the white end, so the copy now runs from black to red. Level 0.6 then gives red
    // 0.6 and no green, where the original still gives green 0.6.
    red.changeColorOfStop(1, PixelRGBA32(1, 0, 0, 1));
    const auto out = test::render(*mapped(image, red), {2, 0, 1, 1});
    EXPECT_NEAR(out.data[0], 0.6f, 1e-3);
    EXPECT_EQ(out.data[1], 0.0f);
    EXPECT_EQ(g.cachedMappingData()->data(), table);
    EXPECT_NEAR(test::render(*mapped(image, g), {2, 0, 1, 1}).data[1], 0.6f, 1e-3);
}

TEST(ColorDistance, LargestComponentDifference) {
    const ci::Image image = test::floatImage(3, 1, {0.5f, 0.2f, 0.1f, 1.0f, 0.2f, 0.2f, 0.1f, 1.0f, 0, 0, 0, 0});
    // The distance is the largest absolute difference over the four components. For the first
    // pixel they are 0.3, 0, 0 and 0, so the mask holds 0.3 there, with alpha 1.
    const ci::Image d = maxDistanceMask(image, {0.2, 0.2, 0.1, 1});
    EXPECT_EQ(d.extent(), image.extent());
    const auto out = test::render(d, {0, 0, 3, 1});
    EXPECT_NEAR(out.at(0, 0)[0], 0.3f, 1e-6);
    EXPECT_EQ(out.at(0, 0)[3], 1.0f);
    EXPECT_EQ(out.at(1, 0)[0], 0.0f);
    // The clear pixel differs by at most 0.2 in colour but by 1 in alpha, so alpha decides the
    // result.
    EXPECT_NEAR(out.at(2, 0)[2], 1.0f, 1e-6); // alpha counts
}

TEST(ColorSelection, ToleranceDecidesWithoutAntiAliasing) {
    // Distances 0, 0.3, 0.5 and 0.7 of red to the colour (0.2, 0.2, 0.1).
    const ci::Image image =
        test::floatImage(4, 1, {0.2f, 0.2f, 0.1f, 1, 0.5f, 0.2f, 0.1f, 1, 0.7f, 0.2f, 0.1f, 1, 0.9f, 0.2f, 0.1f, 1});
    const ci::Color colour{0.2, 0.2, 0.1, 1};
    // The limit is inclusive: tolerance 0.5 still selects the pixel at distance 0.5, and tolerance
    // 0 keeps the exact match alone.
    const struct {
        double tolerance;
        std::array<float, 4> expected;
    } cases[] = {{0.5, {1, 1, 1, 0}}, {0.0, {1, 0, 0, 0}}, {0.3, {1, 1, 0, 0}}, {1.0, {1, 1, 1, 1}}};
    for (const auto& k : cases) {
        const ci::Image mask = selectionMask(image, colour, k.tolerance, EdgeAntiAliasing::off);
        EXPECT_EQ(mask.extent(), image.extent());
        const auto out = test::render(mask, {0, 0, 4, 1});
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out.at(x, 0)[0], k.expected[static_cast<std::size_t>(x)]) << k.tolerance << " at " << x;
        }
    }
}

TEST(ColorSelection, AntiAliasedEdges) {
    const ci::Color colour{1, 0, 0, 1};
    // Zero is refused here though the hard mask accepts it. The error must come from the call
    // itself, because the result is never rendered.
    for (const double bad : {0.0, 1.5, -0.1}) {
        try {
            (void)selectionMask(test::patch(colour, {0, 0, 4, 4}), colour, bad, EdgeAntiAliasing::on);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // values run.
            ADD_FAILURE() << bad;
        } catch (const ImageCoreError& e) {
            EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
        }
    }
    // A red square in a ring of darker red (distance 0.4) on blue: selected inside, not
    // outside; the ring is selected by the hard mask and graded by the soft one.
    const ci::Image image = test::patch(colour, {8, 8, 16, 16})
                                .compositedOver(test::patch({0.6, 0, 0, 1}, {7, 7, 18, 18}))
                                .compositedOver(test::patch({0, 0, 1, 1}, {0, 0, 32, 32}));
    // The ring is one pixel wide, and (7, 16) lies on its left side. Its distance 0.4 is within
    // the tolerance of 0.5, while blue is at distance 1.
    const auto soft = test::render(selectionMask(image, colour, 0.5, EdgeAntiAliasing::on), {0, 0, 32, 32});
    const auto hard = test::render(selectionMask(image, colour, 0.5, EdgeAntiAliasing::off), {0, 0, 32, 32});
    EXPECT_EQ(soft.at(16, 16)[0], 1.0f);
    EXPECT_EQ(soft.at(2, 2)[0], 0.0f);
    // Smoothing must not overshoot, so every channel of every pixel is checked for staying in 0 to
    // 1.
    for (std::size_t i = 0; i < soft.data.size(); ++i) {
        EXPECT_GE(soft.data[i], 0.0f);
        EXPECT_LE(soft.data[i], 1.0f);
    }
    EXPECT_EQ(hard.at(16, 16)[0], 1.0f);
    EXPECT_EQ(hard.at(2, 2)[0], 0.0f);
    EXPECT_EQ(hard.at(7, 16)[0], 1.0f);
    EXPECT_LT(soft.at(7, 16)[0], 1.0f);
}

} // namespace
