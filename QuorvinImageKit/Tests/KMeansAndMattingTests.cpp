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
#include <span>
#include <vector>

using qiktest::errorCode;

namespace {

// A picture of the given premultiplied float colours, one row from the top, at `origin`.
ci::Image rowPicture(const std::vector<qik::MattingColor>& colors, cg::Point origin = {0, 0}) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(colors.data()),
                                           colors.size() * sizeof(qik::MattingColor));
    const auto width = static_cast<std::int64_t>(colors.size());
    return ci::Image::fromBitmap(bytes, colors.size() * sizeof(qik::MattingColor), width, 1, ci::Format::RGBAf)
        .offset(origin.x, origin.y);
}

std::vector<qik::MattingColor> rowColors(const ci::Image& image) {
    const cg::Rect e = image.extent();
    std::vector<qik::MattingColor> colors(static_cast<std::size_t>(e.width()));
    ci::Context().render(image, e,
                         ci::RenderDestination::memory(colors.data(), std::int64_t(e.width()), 1,
                                                       colors.size() * sizeof(qik::MattingColor), ci::Format::RGBAf));
    return colors;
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
        ASSERT_EQ(result.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < result.size(); ++i) {
            expectColor(result[i], c.expected[i]);
        }
    }
}

TEST(KMeansSegmentation, TheResultLiesAtTheOriginAndKeepsEachAlpha) {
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
    EXPECT_EQ(onForeground.evaluations, 2);
    EXPECT_NEAR(onForeground.alpha, 0.0, 1e-12);
    // All equal: 0.5 → 1 → exp(−12.5).
    const auto allEqual = qik::estimateAlpha(white, {white}, {white});
    EXPECT_EQ(allEqual.evaluations, 3);
    EXPECT_NEAR(allEqual.alpha, std::exp(-12.5), 1e-8);
    // The nearest centre of each list is taken.
    const auto nearest = qik::estimateAlpha(black, {white, black}, {white});
    EXPECT_EQ(nearest.evaluations, qik::estimateAlpha(black, {black}, {white}).evaluations);
    EXPECT_EQ(errorCode([&] { (void)qik::estimateAlpha(white, {}, {black}); }), 702);
}

TEST(AlphaMatting, CentresStartFromTheFirstSamples) {
    const std::vector<qik::MattingColor> three{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const auto centres = qik::mattingCentres(three, 5);
    ASSERT_EQ(centres.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        expectColor(centres[i], three[i]);
    }
    EXPECT_EQ(errorCode([&] { (void)qik::mattingCentres({}, 5); }), 702);
}

// Four pixels: sure background, two in the band, sure foreground.
struct MattingFixture {
    ci::Image image = rowPicture({{0, 0, 0, 1}, {0.5F, 0.5F, 0.5F, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    ci::Image mask = rowPicture({{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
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
    EXPECT_NEAR(alpha[1][0], qik::estimateAlpha({0.5F, 0.5F, 0.5F, 1}, {{1, 1, 1, 1}}, {{0, 0, 0, 1}}).alpha, 1e-6);
    EXPECT_NEAR(alpha[2][0], 0.0, 1e-6);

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
    EXPECT_EQ(errorCode([&] { matting.perform(); }), 702);
    EXPECT_FALSE(matting.foregroundMask().has_value());
    EXPECT_EQ(errorCode([&] { qik::AlphaMatting(ci::Image::empty(), f.mask, band); }), 702);
}

} // namespace
