/*
 * Checks the image wrapper that pairs a recipe with an intent of image, mask or data. Most tests
 * build a solid colour, apply one operation, and sample a single rendered pixel along with the
 * extent and the intent. Equality depends on the identity of the recipe and not on pixels, so the
 * tests for it share or rebuild recipes on purpose. Sampled colours are premultiplied by alpha.
 */
#include "QuorvinImageCore/ImageGraph/Image.hpp"

#include "QuorvinImageCore/PixelModel/GrayPixel.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"
#include "QuorvinImageCore/Tests/ImageGraphTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qic {
namespace {

using test::pixelAt;
using ::testing::ElementsAre;
using ::testing::FloatNear;

// Each call makes a new recipe, so two results with the same arguments look alike but do not
// compare equal.
ci::Image imageSolid(ci::Color color, const cg::Rect& rect = {0, 0, 4, 4}) {
    return ci::Image::constant(color).cropped(rect);
}

// Matches a pixel of four components, allowing 1e-5 on each.
auto near(float r, float g, float b, float a) {
    constexpr float tol = 1e-5f;
    return ElementsAre(FloatNear(r, tol), FloatNear(g, tol), FloatNear(b, tol), FloatNear(a, tol));
}

TEST(Image, ConstantsHaveTheirExtentColourAndIntent) {
    EXPECT_TRUE(Image::empty().extent().isEmpty());
    EXPECT_EQ(Image::empty().intent(), Image::Intent::image);

    struct Case {
        Image image;
        Image::Intent intent;
        // Expected value of red, green and blue alike; alpha is 1 in all three cases.
        float level;
    };
    // An empty mask is white and hides nothing, while a hiding mask is black. The sample point
    // lies far from the origin to show that the infinite extent really is filled.
    for (const auto& c :
         {Case{Image::emptyMask(), Image::Intent::mask, 1}, Case{Image::hidingMask(), Image::Intent::mask, 0},
          Case{Image::zeroData(), Image::Intent::data, 0}}) {
        EXPECT_TRUE(c.image.extent().isInfinite());
        EXPECT_EQ(c.image.intent(), c.intent);
        EXPECT_THAT(pixelAt(c.image.ciImage(), -1000, 12345), near(c.level, c.level, c.level, 1));
    }
}

TEST(Image, EqualityIsRecipeIdentityAndIntent) {
    const ci::Image recipe = imageSolid({1, 0, 0, 1});
    EXPECT_EQ(Image::image(recipe), Image(recipe, Image::Intent::image));
    EXPECT_NE(Image::image(recipe), Image::mask(recipe));
    // Same colour and same rectangle, but built a second time, so the images must differ.
    EXPECT_NE(Image::image(recipe), Image::image(imageSolid({1, 0, 0, 1})));
    // The constants share their recipes.
    EXPECT_EQ(Image::empty(), Image::empty());
    EXPECT_EQ(Image::emptyMask(), Image::emptyMask());
    EXPECT_NE(Image::hidingMask(), Image::zeroData());
    // The two share one recipe, so the inequality above comes from the intent alone.
    EXPECT_EQ(Image::hidingMask().ciImage(), Image::zeroData().ciImage());
    EXPECT_EQ(Image::data(recipe).intent(), Image::Intent::data);
}

TEST(Image, PixelConstantIsInfiniteColourImage) {
    // The 8-bit component is divided by 255, so 51 becomes 0.2.
    const Image grey(PixelGray8::fromComponent(51));
    EXPECT_TRUE(grey.extent().isInfinite());
    EXPECT_EQ(grey.intent(), Image::Intent::image);
    EXPECT_THAT(pixelAt(grey.ciImage(), 3, 3), near(0.2f, 0.2f, 0.2f, 1));
}

TEST(Image, ColourMatrixOperationsComputeTheirFormulaAndKeepTheExtent) {
    // The origin is not zero, so an operation that moved the image would be noticed. The sample at
    // (4, 5) lies inside it.
    const cg::Rect extent{2, 3, 5, 6};
    struct Case {
        const char* name;
        ci::Color input;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        Image (*operation)(const Image&);
        std::array<float, 4> expected;
    };
    // Inputs are straight colour and results premultiplied. For the translucent case, inverting
    // 0.2, 0.6, 1 gives 0.8, 0.4, 0, and multiplying by alpha 0.5 gives 0.4, 0.2, 0. Opacity
    // scales alpha too, so white at 0.5 reads 0.5 in all four components.
    const Case cases[] = {
        {"luminosity of red", {1, 0, 0, 1}, [](const Image& i) { return i.luminosityImage(); }, {0.3f, 0.3f, 0.3f, 1}},
        {"luminosity of green",
         {0, 1, 0, 1},
         [](const Image& i) { return i.luminosityImage(); },
         {0.59f, 0.59f, 0.59f, 1}},
        {"luminosity of blue",
         {0, 0, 1, 1},
         [](const Image& i) { return i.luminosityImage(); },
         {0.11f, 0.11f, 0.11f, 1}},
        {"inverted white", {1, 1, 1, 1}, [](const Image& i) { return i.inverted(); }, {0, 0, 0, 1}},
        // Inverting works on straight colour and keeps alpha: (0.2, 0.6, 1) at alpha 0.5.
        {"inverted translucent",
         {0.2, 0.6, 1, 0.5},
         [](const Image& i) { return i.inverted(); },
         {0.4f, 0.2f, 0, 0.5f}},
        {"opacity 1", {0.2, 0.4, 0.6, 1}, [](const Image& i) { return i.applyingOpacity(1); }, {0.2f, 0.4f, 0.6f, 1}},
        {"opacity 0", {0.2, 0.4, 0.6, 1}, [](const Image& i) { return i.applyingOpacity(0); }, {0, 0, 0, 0}},
        {"opacity half", {1, 1, 1, 1}, [](const Image& i) { return i.applyingOpacity(0.5); }, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is a mask, so an operation that fell back to the image intent would fail
        // below.
        const Image source = Image::mask(imageSolid(c.input, extent));
        const Image result = c.operation(source);
        // Holds for opacity 1 as well, so a shortcut that returned the source unchanged would
        // break it.
        EXPECT_NE(result, source) << "a new recipe every time";
        EXPECT_EQ(result.intent(), Image::Intent::mask);
        EXPECT_EQ(result.extent(), extent);
        EXPECT_THAT(pixelAt(result.ciImage(), 4, 5), near(c.expected[0], c.expected[1], c.expected[2], c.expected[3]));
    }
}

TEST(Image, ColourMatrixWithBiasStaysWithinAFiniteExtent) {
    // Inverting adds a constant to the colour, which could spill past the edges. The extent must
    // stay finite, and (5, 5), outside the 2 by 2 area, must read transparent.
    const Image result = Image::image(imageSolid({0, 0, 0, 0}, {0, 0, 2, 2})).inverted();
    EXPECT_EQ(result.extent(), cg::Rect(0, 0, 2, 2));
    EXPECT_THAT(pixelAt(result.ciImage(), 5, 5), near(0, 0, 0, 0));
}

TEST(Image, ClampsAndSaturation) {
    const Image over = Image::image(ci::Image::constant({2, -1, 0.5, 1}).cropped({0, 0, 2, 2}));
    EXPECT_THAT(pixelAt(over.saturated().ciImage(), 1, 1), near(1, 0, 0.5f, 1));
    // The limits apply per component: 2 comes down to 0.75, -1 goes up to 0.25, 0.5 stays, and
    // alpha 1 is within its own range of 0 to 1.
    EXPECT_THAT(pixelAt(over.colorClamped({0.25, 0.25, 0.25, 0}, {0.75, 0.75, 0.75, 1}).ciImage(), 1, 1),
                near(0.75f, 0.25f, 0.5f, 1));
    // Unlike the two calls above, this one works on the area and not on the colour: the finite
    // image becomes infinite.
    const Image clamped = over.clamped({0, 0, 2, 2});
    EXPECT_TRUE(clamped.extent().isInfinite());
}

TEST(Image, GammaMixAndGeometry) {
    const Image grey = Image::image(imageSolid({0.25, 0.25, 0.25, 1}));
    // The component is raised to the given power: 0.25 to the power 0.5 is 0.5.
    EXPECT_THAT(pixelAt(grey.gammaAdjusted(0.5).ciImage(), 1, 1), near(0.5f, 0.5f, 0.5f, 1));

    const Image red = Image::image(imageSolid({1, 0, 0, 1}));
    const Image blue = Image::image(imageSolid({0, 0, 1, 1}));
    // The amount is the weight of the image the method is called on, so 0 gives the argument,
    // blue.
    EXPECT_THAT(pixelAt(red.mixed(blue, 0).ciImage(), 1, 1), near(0, 0, 1, 1));
    EXPECT_THAT(pixelAt(red.mixed(blue, 1).ciImage(), 1, 1), near(1, 0, 0, 1));
    EXPECT_THAT(pixelAt(red.mixed(blue, 0.25).ciImage(), 1, 1), near(0.25f, 0, 0.75f, 1));

    EXPECT_EQ(red.offset({10, -2}).extent(), cg::Rect(10, -2, 4, 4));
    // Cropping keeps the overlap: 1 to 11 against 0 to 4 leaves 1 to 4, a width of 3.
    EXPECT_EQ(red.cropped({1, 1, 10, 10}).extent(), cg::Rect(1, 1, 3, 3));
    EXPECT_GT(red.applyingGaussianBlur(2).extent().width(), 4);
    EXPECT_EQ(red.applyingFilter("CIColorInvert").intent(), Image::Intent::image);
}

TEST(Image, BoxBlurPassesChainAndNeedAtLeastOne) {
    // A single pixel shows how far a blur spreads, as all around it is transparent.
    ci::Image dot = imageSolid({1, 1, 1, 1}, {10, 10, 1, 1});
    const Image source = Image::data(dot);
    const Image twice = source.boxBlurred(3, 2);
    const Image chained = source.boxBlurred(3, 1).boxBlurred(3, 1);
    EXPECT_EQ(twice.intent(), Image::Intent::data);
    EXPECT_EQ(twice.extent(), chained.extent());
    EXPECT_GT(twice.extent().width(), source.boxBlurred(3, 1).extent().width());
    // The dot is at (10, 10), and the probe reaches 6 pixels beyond it on each side, twice the 3
    // given to each pass.
    const cg::Rect probe{4, 4, 13, 13};
    // Compared without tolerance, so two passes in one call must give exactly what two chained
    // calls give.
    EXPECT_EQ(test::renderRGBAf(twice.ciImage(), probe), test::renderRGBAf(chained.ciImage(), probe));
    // Zero passes ends the process and does not return the source unchanged.
    EXPECT_DEATH((void)source.boxBlurred(3, 0), "at least one pass");
}

} // namespace
} // namespace qic
