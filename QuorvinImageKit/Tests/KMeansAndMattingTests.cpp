// Colour reduction by k-means and the alpha matting of an uncertain band.
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Segmentation/AlphaMatting.hpp"
#include "QuorvinImageKit/Segmentation/KMeansSegmentation.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

using qiktest::errorCode;

namespace {

// A picture of the given premultiplied float colours, one row from the top, at `origin`.
ci::Image rowPicture(const std::vector<qik::MattingColor>& colors, cg::Point origin = {0, 0}) {
    // The colours are handed over as raw RGBAf pixels, so MattingColor must be nothing but four
    // packed floats.
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(colors.data()),
                                           colors.size() * sizeof(qik::MattingColor));
    const auto width = static_cast<std::int64_t>(colors.size());
    return ci::Image::fromBitmap(bytes, colors.size() * sizeof(qik::MattingColor), width, 1, ci::Format::RGBAf)
        .offset(origin.x, origin.y);
}

std::vector<qik::MattingColor> rowColors(const ci::Image& image) {
    const cg::Rect e = image.extent();
    // The buffer holds a single row, so the image must have a finite extent and be one pixel high.
    // The extent's own corner is used for rendering, which lets shifted pictures be read back from
    // index 0.
    std::vector<qik::MattingColor> colors(static_cast<std::size_t>(e.width()));
    ci::Context().render(image, e,
                         ci::RenderDestination::memory(colors.data(), std::int64_t(e.width()), 1,
                                                       colors.size() * sizeof(qik::MattingColor), ci::Format::RGBAf));
    return colors;
}

// A grey picture `width` pixels wide, rows from the top, opaque, at `origin`.
ci::Image greyPicture(std::int64_t width, const std::vector<float>& greys, cg::Point origin = {0, 0}) {
    std::vector<qik::MattingColor> colors;
    for (const float g : greys) {
        colors.push_back({g, g, g, 1});
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(colors.data()),
                                           colors.size() * sizeof(qik::MattingColor));
    // The height follows from the count, so six greys at width 3 make two rows. The count must be
    // a multiple of the width, or the remainder is dropped.
    const auto height = static_cast<std::int64_t>(greys.size()) / width;
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * sizeof(qik::MattingColor), width, height,
                                 ci::Format::RGBAf)
        .offset(origin.x, origin.y);
}

void expectColor(const qik::MattingColor& actual, const qik::MattingColor& expected) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "component " << i;
    }
}

TEST(KMeansSegmentation, ClustersMoveFromTheInitialGreys) {
    const qik::MattingColor red{1, 0, 0, 1};
    const qik::MattingColor blue{0, 0, 1, 1};
    const qik::MattingColor black{0, 0, 0, 1};
    const qik::MattingColor white{1, 1, 1, 1};
    const qik::MattingColor flat{0.2F, 0.6F, 0.3F, 1};
    struct Case {
        const char* name;
        std::vector<qik::MattingColor> input;
        int k;
        std::vector<qik::MattingColor> expected;
    };
    // With k = 2 the clusters start at black and grey 0.5. Red has a squared distance of 1 to
    // black and 0.75 to the grey, and blue the same, so both join the grey cluster and average to
    // (0.5, 0, 0.5). White also joins the grey one, but alone, and pulls it to white. The flat
    // colour fills one cluster of three, and the empty ones must not disturb the result.
    const Case cases[] = {
        // Both are nearer grey 0.5 than black, so they share one cluster.
        {"red and blue",
         {red, blue, red, blue},
         2,
         {{0.5F, 0, 0.5F, 1}, {0.5F, 0, 0.5F, 1}, {0.5F, 0, 0.5F, 1}, {0.5F, 0, 0.5F, 1}}},
        {"black and white", {black, white, black, white}, 2, {black, white, black, white}},
        {"one flat colour", {flat, flat, flat}, 3, {flat, flat, flat}},
    };
    for (const Case& c : cases) {
        const auto result = rowColors(qik::KMeansSegmentation(rowPicture(c.input)).perform(c.k));
        // The loop indexes both lists, so a difference in length has to stop the test here.
        ASSERT_EQ(result.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < result.size(); ++i) {
            expectColor(result[i], c.expected[i]);
        }
    }
}

TEST(KMeansSegmentation, TheResultLiesAtTheOriginAndKeepsEachAlpha) {
    // The pixels are premultiplied, so the first is half-transparent white and the second fully
    // transparent. The offset gives the picture a corner that the result must not keep.
    const ci::Image picture = rowPicture({{0.5F, 0.5F, 0.5F, 0.5F}, {0, 0, 0, 0}, {1, 1, 1, 1}}, {100, 50});
    const ci::Image result = qik::KMeansSegmentation(picture).perform(2);
    EXPECT_EQ(result.extent(), (cg::Rect{0, 0, 3, 1}));
    const auto colors = rowColors(result);
    EXPECT_NEAR(colors[0][3], 0.5, 1e-6);
    EXPECT_NEAR(colors[1][3], 0.0, 1e-6);
    EXPECT_NEAR(colors[2][3], 1.0, 1e-6);
}

TEST(KMeansSegmentation, RefusesWhatHasNoResult) {
    const ci::Image picture = rowPicture({{1, 0, 0, 1}});
    // Zero and negative cluster counts are refused, and so are the endless white image and the
    // empty one, all with the same error code.
    EXPECT_EQ(errorCode([&] { (void)qik::KMeansSegmentation(picture).perform(0); }), 702);
    EXPECT_EQ(errorCode([&] { (void)qik::KMeansSegmentation(picture).perform(-3); }), 702);
    EXPECT_EQ(errorCode([&] { (void)qik::KMeansSegmentation(ci::Image::white()).perform(2); }), 702);
    EXPECT_EQ(errorCode([&] { (void)qik::KMeansSegmentation(ci::Image::empty()).perform(2); }), 702);
}

TEST(AlphaMatting, TheFixedPointEndsWhereItSettles) {
    const qik::MattingColor white{1, 1, 1, 1};
    const qik::MattingColor black{0, 0, 0, 1};
    // Matching the foreground exactly: 0.5 → exp(−37.5) → 0.
    const auto onForeground = qik::estimateAlpha(white, {white}, {black});
    // The value exp(−37.5) is about 5e-17, far below the tolerance of the alpha check, so only the
    // number of evaluations shows that the iteration took its second step.
    EXPECT_EQ(onForeground.evaluations, 2);
    EXPECT_NEAR(onForeground.alpha, 0.0, 1e-12);
    // All equal: 0.5 → 1 → exp(−12.5).
    const auto allEqual = qik::estimateAlpha(white, {white}, {white});
    // Two steps but three evaluations: the last one is needed to find that alpha no longer moves.
    EXPECT_EQ(allEqual.evaluations, 3);
    // The expected alpha is about 3.7e-6, so the tolerance of 1e-8 is fine enough to tell it from
    // zero.
    EXPECT_NEAR(allEqual.alpha, std::exp(-12.5), 1e-8);
    // The nearest centre of each list is taken.
    const auto nearest = qik::estimateAlpha(black, {white, black}, {white});
    // The list puts white first, yet the colour is black, so a correct choice takes the second
    // centre and behaves like the call that offers black alone.
    EXPECT_EQ(nearest.evaluations, qik::estimateAlpha(black, {black}, {white}).evaluations);
    // An empty list of centres leaves nothing to compare with and is refused.
    EXPECT_EQ(errorCode([&] { (void)qik::estimateAlpha(white, {}, {black}); }), 702);
}

TEST(AlphaMatting, CentresStartFromTheFirstSamples) {
    const std::vector<qik::MattingColor> three{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    // Five centres are asked for but only three samples exist, so three come back. Each sample is
    // then the sole member of its own cluster, which keeps the centres equal to the samples and in
    // their order.
    const auto centres = qik::mattingCentres(three, 5);
    ASSERT_EQ(centres.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        expectColor(centres[i], three[i]);
    }
    EXPECT_EQ(errorCode([&] { (void)qik::mattingCentres({}, 5); }), 702);
}

// Four pixels: sure background, two in the band, sure foreground.
struct MattingFixture {
    // Pixel 0 is black, pixel 1 mid grey, and pixels 2 and 3 white. The mask marks the last two as
    // foreground.
    ci::Image image = rowPicture({{0, 0, 0, 1}, {0.5F, 0.5F, 0.5F, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    ci::Image mask = rowPicture({{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    // Pixels 1 and 2 get the given uncertainty and the outer two none, so pixel 0 stays the only
    // sure background and pixel 3 the only sure foreground.
    ci::Image band(float value) const {
        return rowPicture({{0, 0, 0, 1}, {value, value, value, 1}, {value, value, value, 1}, {0, 0, 0, 1}});
    }
};

TEST(AlphaMatting, OnlyTheFullyUncertainBandIsEstimated) {
    const MattingFixture f;
    qik::AlphaMatting matting(f.image, f.mask, f.band(1));
    EXPECT_FALSE(matting.foregroundMask().has_value());
    matting.perform();
    ASSERT_TRUE(matting.foregroundMask().has_value());
    const auto alpha = rowColors(*matting.foregroundMask());
    EXPECT_EQ(alpha[0][0], 0.0F);
    EXPECT_EQ(alpha[3][0], 0.0F) << "the sure foreground is left to the caller";
    // With one sure sample on each side, the centres are exactly white and black, so a direct call
    // of estimateAlpha with those two gives the expected value.
    EXPECT_NEAR(alpha[1][0], qik::estimateAlpha({0.5F, 0.5F, 0.5F, 1}, {{1, 1, 1, 1}}, {{0, 0, 0, 1}}).alpha, 1e-6);
    // Pixel 2 has the foreground colour itself, and an exact match with the foreground settles at
    // 0.
    EXPECT_NEAR(alpha[2][0], 0.0, 1e-6);

    // At 0.999 no pixel counts as fully uncertain. The run still succeeds and gives a matte, but
    // one that is zero throughout.
    qik::AlphaMatting almost(f.image, f.mask, f.band(0.999F));
    almost.perform();
    for (const auto& c : rowColors(*almost.foregroundMask())) {
        EXPECT_EQ(c[0], 0.0F);
    }
}

TEST(AlphaMatting, WithoutSureSamplesThereIsNoMatte) {
    const MattingFixture f;
    // The foreground wholly inside the band.
    const ci::Image band = rowPicture({{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    qik::AlphaMatting matting(f.image, f.mask, band);
    // The band covers pixels 1 to 3 and so every foreground pixel, which leaves sure samples for
    // the background only.
    EXPECT_EQ(errorCode([&] { matting.perform(); }), 702);
    EXPECT_FALSE(matting.foregroundMask().has_value());
    // Only the constructor runs here, so an empty image is refused before perform is ever called.
    EXPECT_EQ(errorCode([&] { qik::AlphaMatting(ci::Image::empty(), f.mask, band); }), 702);
}

// The Bayesian back end's trimap: 1 where the band is exactly 1, NaN where the pixel is
// known, the unknown pixels in row order from the top, and the sure planes beside them.
TEST(BayesianAlphaMatting, PreparesTheTrimapOfTheBand) {
    constexpr float known = std::numeric_limits<float>::quiet_NaN();
    // All six greys differ, so a flipped or shifted row would show up in the comparison of the
    // image values.
    const std::vector<float> greys{0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F};
    const std::vector<float> mask{1, 1, 0, 0, 0, 1};
    struct Case {
        const char* name;
        cg::Point origin;
        ci::Image band;
        std::vector<float> values;
        std::vector<std::pair<std::int64_t, std::int64_t>> unknown;
        std::vector<float> sureForeground;
        std::vector<float> sureBackground;
    };
    // The sure planes follow from mask and band: foreground is mask × (1 − band), background is (1
    // − mask) × (1 − band). In the first case pixel 1 has mask 1 and band 0.999, giving 0.001
    // foreground, while pixel 5 has band 1 and gives 0 in both planes.
    const Case cases[] = {
        {"only exact ones are unknown",
         {0, 0},
         greyPicture(3, {1, 0.999F, 0, 0, 1, 1}),
         {1, known, known, known, 1, 1},
         {{0, 0}, {1, 1}, {2, 1}},
         {0, 0.001F, 0, 0, 0, 0},
         {0, 0, 1, 1, 0, 0}},
        {"no band: everything known",
         {0, 0},
         greyPicture(3, {0, 0, 0, 0, 0, 0}),
         {known, known, known, known, known, known},
         {},
         mask,
         {0, 0, 1, 1, 1, 0}},
        // One pixel at the image's lowest y, which is its bottom row; outside the band is known.
        {"a band smaller than the image",
         {0, 0},
         greyPicture(1, {1}, {2, 0}),
         {known, known, known, known, known, 1},
         {{2, 1}},
         {1, 1, 0, 0, 0, 0},
         {0, 0, 1, 1, 1, 0}},
        {"places count from the extent's corner",
         {100, 50},
         greyPicture(1, {1}, {101, 51}),
         {known, 1, known, known, known, known},
         {{1, 0}},
         {1, 0, 0, 0, 0, 1},
         {0, 0, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qik::BayesianAlphaMatting matting(greyPicture(3, greys, c.origin), greyPicture(3, mask, c.origin), c.band);
        EXPECT_FALSE(matting.trimap().has_value());
        matting.perform();
        EXPECT_FALSE(matting.foregroundMask().has_value()) << "the estimation is not there to give a matte";
        ASSERT_TRUE(matting.trimap().has_value());
        const qik::BayesianTrimap& trimap = *matting.trimap();
        // The trimap keeps the picture's own extent, while the unknown places count from its top
        // left. In the last case the band at (101, 51) is one right of and one above the corner
        // (100, 50), which is column 1 of the top row, or index 1.
        EXPECT_EQ(trimap.extent, (cg::Rect{c.origin.x, c.origin.y, 3, 2}));
        ASSERT_EQ(trimap.values.size(), c.values.size());
        ASSERT_EQ(trimap.image.size(), greys.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // NaN compares unequal even to itself, so known pixels need isnan where an equality
            // check would always fail.
            if (std::isnan(c.values[i])) {
                EXPECT_TRUE(std::isnan(trimap.values[i])) << "pixel " << i << " is " << trimap.values[i];
            } else {
                EXPECT_EQ(trimap.values[i], c.values[i]) << "pixel " << i;
            }
            expectColor(trimap.image[i], {greys[i], greys[i], greys[i], 1});
            EXPECT_NEAR(trimap.sureForeground[i], c.sureForeground[i], 1e-6) << "pixel " << i;
            EXPECT_NEAR(trimap.sureBackground[i], c.sureBackground[i], 1e-6) << "pixel " << i;
        }
        ASSERT_EQ(trimap.unknown.size(), c.unknown.size());
        for (std::size_t i = 0; i < c.unknown.size(); ++i) {
            EXPECT_EQ(trimap.unknown[i].x, c.unknown[i].first);
            EXPECT_EQ(trimap.unknown[i].y, c.unknown[i].second);
            // The places are only listed at this stage, so each must still be marked as not
            // solved.
            EXPECT_FALSE(trimap.unknown[i].solved);
        }
    }
}

TEST(BayesianAlphaMatting, RefusesAnImageWithoutPixels) {
    const ci::Image band = greyPicture(1, {1});
    EXPECT_EQ(errorCode([&] { qik::BayesianAlphaMatting(ci::Image::empty(), band, band); }), 702);
    // Unlike the empty image, the endless one is accepted by the constructor and refused only in
    // perform, so it is built outside the check.
    qik::BayesianAlphaMatting endless(ci::Image::white(), band, band);
    EXPECT_EQ(errorCode([&] { endless.perform(); }), 702);
    // The refusal must come before a trimap is stored, so the object is left without a partial
    // result.
    EXPECT_FALSE(endless.trimap().has_value());
}

} // namespace
