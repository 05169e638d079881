/*
 * Runs the intent-aware image operations on small synthetic images and checks both the intent of
 * each result and its rendered pixels. Compositing, curves, gradient maps and masking come first,
 * followed by distance maps and the stroke masks built from them. Wrong intents end the process,
 * infinite extents throw a parameterError, and a source that cannot be rendered reports its
 * failure when the result is rendered.
 */
#include "QuorvinImageCore/DistanceMaps/ImageDistance.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Gradients/ImageMapping.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"
#include "QuorvinImageCore/Tests/ImageGraphTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qic {
namespace {

using Intent = Image::Intent;

// Opaque white over columns and rows 10 to 19, built on first use and then shared by the tests.
// The expected distances and extents below depend on this position.
const ci::Image& whiteSquare() {
    static const ci::Image image = test::patch(ci::Color::white(), {10, 10, 10, 10});
    return image;
}

TEST(IntentOperations, CompositingTakesTheIntentItsRuleNames) {
    const Image mask = Image::mask(whiteSquare());
    const Image colour = Image::image(test::patch({1, 0, 0, 1}, {0, 0, 30, 30}));
    EXPECT_EQ(composited(mask, colour, BlendMode::normal, 1).intent(), Intent::image);
    // With normal blending the foreground mask stays a mask even atop a picture, whereas multiply
    // makes the result a picture.
    EXPECT_EQ(compositedAtop(mask, colour, BlendMode::normal, 1).intent(), Intent::mask);
    EXPECT_EQ(compositedAtop(mask, colour, BlendMode::multiply, 1).intent(), Intent::image);
    // Atop shows the foreground only where the background has coverage, faded by opacity.
    const Image atop = compositedAtop(Image::image(test::patch(ci::Color::white(), {0, 0, 30, 30})),
                                      Image::image(whiteSquare()), BlendMode::normal, 0.5);
    const auto p = test::render(atop.ciImage(), {0, 0, 30, 30});
    EXPECT_EQ(atop.extent(), cg::Rect(10, 10, 10, 10));
    // Atop keeps the background's alpha, so half of white over white is still fully opaque white:
    // 0.5 * 1 + 0.5 * 1.
    EXPECT_FLOAT_EQ(p.at(15, 15)[3], 1);
    EXPECT_FLOAT_EQ(p.red(15, 15), 1);
}

TEST(IntentOperations, CurvesKeepTheIntentAndReachTheirChannels) {
    const ci::Image pixel = test::floatImage(1, 1, {0.25f, 0.5f, 0.75f, 1});
    // A curve is a list of samples spread evenly over 0 to 1, so {1, 0} maps v to 1 - v. Given
    // alone it applies to red, green and blue alike.
    const std::vector<double> inverting{1, 0};
    for (const Intent intent : {Intent::image, Intent::mask, Intent::data}) {
        const Image one = mapped(Image(pixel, intent), inverting);
        EXPECT_EQ(one.intent(), intent);
        EXPECT_EQ(one.extent(), pixel.extent());
        const auto p = test::render(one.ciImage(), {0, 0, 1, 1});
        EXPECT_NEAR(p.at(0, 0)[0], 0.75f, 1e-6);
        EXPECT_NEAR(p.at(0, 0)[1], 0.5f, 1e-6);
        EXPECT_NEAR(p.at(0, 0)[2], 0.25f, 1e-6);

        // Each channel gets its own curve. The single sample makes green a constant 0.3, and {0,
        // 0.5} halves blue from 0.75 to 0.375.
        const Image three = mapped(Image(pixel, intent), inverting, std::vector{0.3}, std::vector{0.0, 0.5});
        EXPECT_EQ(three.intent(), intent);
        const auto q = test::render(three.ciImage(), {0, 0, 1, 1});
        EXPECT_NEAR(q.at(0, 0)[0], 0.75f, 1e-6);
        EXPECT_NEAR(q.at(0, 0)[1], 0.3f, 1e-6);
        EXPECT_NEAR(q.at(0, 0)[2], 0.375f, 1e-6);
    }
}

TEST(IntentOperations, AGradientMapIsAlwaysAPicture) {
    const auto gradient =
        *ColorGradient::make({ColorStop(PixelRGBA32(1, 0, 0, 1), 0.0), ColorStop(PixelRGBA32(0, 0, 1, 1), 1.0)},
                             {OpacityStop(1, 0), OpacityStop(1, 1)});
    const ci::Image grey = test::floatImage(1, 1, {0.25f, 0.25f, 0.25f, 1});
    for (const Intent intent : {Intent::image, Intent::mask, Intent::data}) {
        const Image out = mapped(Image(grey, intent), gradient);
        // The colours come from the gradient, so the input's intent is not carried over, even for
        // masks and data.
        EXPECT_EQ(out.intent(), Intent::image);
        const auto p = test::render(out.ciImage(), {0, 0, 1, 1});
        // Grey 0.25 lies a quarter of the way from red to blue, leaving 0.75 red and 0.25 blue.
        EXPECT_NEAR(p.at(0, 0)[0], 0.75f, 1e-3);
        EXPECT_NEAR(p.at(0, 0)[2], 0.25f, 1e-3);
        EXPECT_NEAR(p.at(0, 0)[3], 1, 1e-6);
    }
}

TEST(IntentOperations, MaskRepresentationOfEachIntent) {
    const Image mask = Image::mask(whiteSquare());
    // A mask is already its own representation and comes back equal, with no further conversion.
    EXPECT_EQ(maskRepresentation(mask), mask);
    const Image half = Image::image(test::patch({0.5, 0.5, 0.5, 0.5}, {0, 0, 4, 4}));
    const Image coverage = knockoutMask(half);
    EXPECT_EQ(coverage.intent(), Intent::mask);
    const auto p = test::render(coverage.ciImage(), {0, 0, 5, 1});
    EXPECT_FLOAT_EQ(p.red(1, 0), 0.5f);
    // Column 4 is the first one to the right of the patch, so it has no coverage.
    EXPECT_FLOAT_EQ(p.red(4, 0), 0);
    EXPECT_DEATH((void)maskRepresentation(Image::zeroData()), "Cannot create mask from data.");
    // The distance map needs a shape to measure from, so it refuses data with the same message as
    // the mask conversion.
    EXPECT_DEATH((void)distance(Image::zeroData(), {0, 0, 4, 4}, 2), "Cannot create mask from data.");
}

TEST(IntentOperations, MaskingPreconditions) {
    const Image mask = Image::mask(whiteSquare());
    const Image colour = Image::image(whiteSquare());
    EXPECT_EQ(masked(colour, mask).intent(), Intent::image);
    EXPECT_EQ(mixed(colour, colour, mask).intent(), Intent::image);
    // The first argument has to be a picture and the second a mask; each of the two calls breaks
    // one of these rules.
    EXPECT_DEATH((void)masked(mask, mask), "masked");
    EXPECT_DEATH((void)masked(colour, colour), "masked");
    EXPECT_DEATH((void)mixed(colour, mask, mask), "Mixing");
}

TEST(IntentOperations, DistanceOfEmptyAndInfiniteExtents) {
    const Image shape = Image::image(whiteSquare());
    try {
        (void)distance(shape, cg::Rect::infinite(), 3);
        // Reached only if no exception was thrown. The try block is used here because the error
        // code is checked as well as the type.
        ADD_FAILURE();
    } catch (const ImageCoreError& e) {
        EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
    }
    EXPECT_THROW((void)strokeMask(shape, 3, cg::Rect::infinite()), ImageCoreError);
    // An extent of zero width is not an error: it yields the zero distance map without looking at
    // the shape's position.
    const Image none = distance(shape, {5, 5, 0, 3}, 3);
    EXPECT_EQ(none, Image::zeroData());
    // Zero distance everywhere makes a stroke of full coverage for a radius of 1 or more.
    const Image full = strokeMask(shape, 2, cg::Rect::null());
    EXPECT_EQ(full.intent(), Intent::mask);
    // The result is unbounded, so a pixel at (100, 100), far from the square, is covered too.
    EXPECT_TRUE(full.extent().isInfinite());
    EXPECT_FLOAT_EQ(test::render(full.ciImage(), {100, 100, 1, 1}).red(100, 100), 1);
}

TEST(IntentOperations, DistanceMeasuresToTheShapesEdge) {
    // The last argument is the largest distance that is measured; pixels further away become
    // infinite.
    const Image map = distance(Image::image(whiteSquare()), {0, 0, 30, 30}, 6);
    EXPECT_EQ(map.intent(), Intent::data);
    const auto p = test::render(map.ciImage(), {0, 0, 30, 30});
    // The Sobel edge lies on both sides of the boundary (columns 9 and 10).
    EXPECT_EQ(p.red(10, 15), 0);
    EXPECT_EQ(p.red(9, 15), 0);
    // Column 6 is three columns from the outer edge column 9.
    EXPECT_FLOAT_EQ(p.red(6, 15), 3);
    // Inside the square the nearest edge pixels count: column 10 and row 19 are both 4 away.
    EXPECT_FLOAT_EQ(p.red(14, 15), 4);
    // Column 1 is 8 away from column 9, beyond the limit of 6.
    EXPECT_EQ(p.red(1, 15), std::numeric_limits<float>::infinity());
}

TEST(IntentOperations, AFailedTransformReachesTheCallerInsteadOfAZeroMap) {
    // A map of distance 0 would paint a stroke of full coverage; the failure must surface.
    const Image broken = Image::image(test::failingImage({0, 0, 8, 8}));
    // Building the stroke does not throw, because the image is evaluated only on rendering. The
    // exception is therefore expected from the render call below.
    const Image stroke = strokeMask(broken, 2, {0, 0, 8, 8});
    EXPECT_THROW((void)test::render(stroke.ciImage(), {0, 0, 8, 8}), std::runtime_error);
}

// Coverage is the radius minus the distance, limited to 0 to 1. With a radius of 3, distance 2 is
// still full, 2.25 gives 0.75, and 3 or more gives nothing. An infinite distance has to end at 0
// as well, since distance maps contain it.
TEST(IntentOperations, StrokeMaskRampsOverTheLastPixelOfTheRadius) {
    const double r = 3;
    struct Case {
        float d, expected;
    };
    const Case cases[] = {{0, 1},       {1.5f, 1}, {2, 1}, {2.25f, 0.75f},
                          {2.5f, 0.5f}, {3, 0},    {7, 0}, {std::numeric_limits<float>::infinity(), 0}};
    std::vector<float> pixels;
    for (const Case& c : cases) {
        // Stores the distance in all three colour channels and keeps alpha at 1, giving four
        // floats per pixel.
        pixels.insert(pixels.end(), {c.d, c.d, c.d, 1});
    }
    const auto w = static_cast<std::int64_t>(std::size(cases));
    const Image stroke = strokeMaskFromDistance(Image::data(test::floatImage(w, 1, pixels)), r);
    EXPECT_EQ(stroke.intent(), Intent::mask);
    EXPECT_EQ(stroke.extent(), cg::Rect(0, 0, double(w), 1));
    const auto p = test::render(stroke.ciImage(), {0, 0, double(w), 1});
    for (std::int64_t i = 0; i < w; ++i) {
        EXPECT_FLOAT_EQ(p.red(i, 0), cases[i].expected) << "d = " << cases[i].d;
        // Coverage is carried by the colour channels, so alpha stays 1 even where the stroke is
        // absent.
        EXPECT_FLOAT_EQ(p.at(i, 0)[3], 1);
    }
}

TEST(IntentOperations, StrokeMaskOfAShapeCoversItsEdgeOnly) {
    const Image stroke = strokeMask(Image::image(whiteSquare()), 2, {0, 0, 30, 30});
    const auto p = test::render(stroke.ciImage(), {0, 0, 30, 30});
    EXPECT_FLOAT_EQ(p.red(10, 15), 1);
    // The edge includes column 9, so column 8 is at distance 1 and 2 - 1 still gives full
    // coverage.
    EXPECT_FLOAT_EQ(p.red(8, 15), 1);
    // The centre is 4 away from the nearest edge, outside the radius of 2, so the shape's interior
    // is not filled.
    EXPECT_FLOAT_EQ(p.red(15, 15), 0);
    EXPECT_FLOAT_EQ(p.red(2, 2), 0);
}

} // namespace
} // namespace qic
