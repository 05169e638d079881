// The texture filter: its three stages and their order, the clarity curves, the dehaze
// window's radii and domain, presets and copies, and the framework texture filter's reference
// and domain.
#include "SharpenNoiseTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/TextureFilter.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;

TEST(TextureFilter, AllThreeAtZeroGiveTheInputItself) {
    const auto filter = qik::TextureFilter::make();
    FilterOnPage on(filter);
    // No amount is set here, so the test also relies on a new filter starting with all three at
    // zero.
    const ci::Image input = citest::floatImage(6, 6, variedPixels(6, 6));
    EXPECT_TRUE(filter->filteredImage(input) == input);
}

TEST(TextureFilter, TheStagesRunInTheirOrderEachOnlyOffZero) {
    const ci::Image input = citest::floatImage(20, 16, variedPixels(20, 16));
    // Each call builds its own filter, so no amount carries over from one render to the next. The
    // page matches the 20 × 16 image and has to be there: without one the dehaze amount is
    // ignored, and the dehaze-only render would equal the plain one.
    const auto render = [&](double texture, double clarity, double dehaze) {
        const auto filter = qik::TextureFilter::make();
        FilterOnPage on(filter, {20, 16});
        filter->setTexture(texture);
        filter->setClarity(clarity);
        filter->setDehaze(dehaze);
        return renderRect(filter->filteredImage(input), {0, 0, 20, 16}).data;
    };
    const auto plain = renderRect(input, {0, 0, 20, 16}).data;
    const auto texture = render(0.3, 0, 0), clarity = render(0, 0.5, 0), dehaze = render(0, 0, 0.6);
    EXPECT_NE(texture, plain);
    EXPECT_NE(clarity, plain);
    EXPECT_NE(dehaze, plain);
    // Differing from each single-stage render shows that no stage, once on, hides the work of both
    // others.
    const auto all = render(0.3, 0.5, 0.6);
    EXPECT_NE(all, texture);
    EXPECT_NE(all, clarity);
    EXPECT_NE(all, dehaze);

    // The texture stage alone is the framework's texture filter at ten times the amount.
    auto reference = qik::textureFilter();
    reference->setValue(ci::kInputImageKey, input);
    // 0.3 × 10. The pixels are compared exactly, so the stage has to do the same arithmetic as
    // this reference, not merely come close.
    reference->setValue(ci::kInputRadiusKey, 3.0);
    EXPECT_EQ(texture, renderRect(*reference->outputImage(), {0, 0, 20, 16}).data);
}

TEST(TextureFilter, ClarityPicksACurveBySignAndBlendsItsLightnessByTheMagnitude) {
    // On a scale of 0 to 255, entries 64 and 191 lie near 0.25 and 0.75. The raising curve pushes
    // them apart, below 0.2 and above 0.8, for more contrast; the flattening one draws them
    // together, above 0.3 and below 0.7.
    const auto raise = qik::TextureFilter::clarityCurve(0.3), flatten = qik::TextureFilter::clarityCurve(-0.3);
    EXPECT_LT(raise.grayMap()[64], 0.2);
    EXPECT_GT(flatten.grayMap()[64], 0.3);
    EXPECT_GT(raise.grayMap()[191], 0.8);
    EXPECT_LT(flatten.grayMap()[191], 0.7);

    // On a grey of 0.25 the curve gives 0.1 (raise) or 0.4 (flatten); opacity 0.3 mixes it in.
    const ci::Image grey = solid({0.25f, 0.25f, 0.25f, 1}, {0, 0, 4, 4});
    // Worked through: 0.25 + 0.3 × (0.1 − 0.25) = 0.205 when raising, and 0.25 + 0.3 × (0.4 −
    // 0.25) = 0.295 when flattening. The weight is 0.3 for both signs, since the sign has already
    // picked the curve. No page is needed for clarity.
    for (const auto& [clarity, target] : {std::pair{0.3, 0.1}, {-0.3, 0.4}}) {
        const auto filter = qik::TextureFilter::make();
        filter->setClarity(clarity);
        EXPECT_NEAR(pixel(filter->filteredImage(grey), 1, 1)[0], 0.25 + 0.3 * (target - 0.25), 0.01) << clarity;
    }
}

TEST(TextureFilter, DehazeRadiiFollowThePageAndTheDomainGrowsByTheirWholeParts) {
    // The expected radii fit an eighth of the width and a 64th of the height, sides rounded up
    // first, with floors of 4 and 1. So 4000 / 8 = 500 and 3000 / 64 = 46.875; 100.2 counts as 101
    // and gives 12.625; 20 / 8 = 2.5 is lifted to 4, and 40 / 64 = 0.625 to 1.
    const struct {
        double w, h, horizontal, vertical;
    } cases[] = {{4000, 3000, 500, 46.875}, {20, 40, 4, 1}, {31.5, 64, 4, 1}, {100.2, 200, 12.625, 3.125}};
    for (const auto& c : cases) {
        const auto r = qik::dehazeRadii({0, 0, c.w, c.h});
        EXPECT_DOUBLE_EQ(r.horizontal, c.horizontal) << c.w;
        EXPECT_DOUBLE_EQ(r.vertical, c.vertical) << c.h;
    }
    // What a render of the result asks of the dark channel: the window's reach.
    auto f = qik::dehazeFilter();
    const ci::Image input = solid({0.5f, 0.6f, 0.7f, 1}, {0, 0, 4000, 3000});
    f->setValue(ci::kInputImageKey, input);
    f->setValue(qik::kInputIntensityKey, 0.5);
    // Image and intensity are already set, so the missing extent alone accounts for the empty
    // result.
    EXPECT_FALSE(f->outputImage()) << "no extent: none";
    // A page without width and an infinite one are refused like a missing one.
    for (const cg::Rect bad : {cg::Rect{0, 0, 0, 10}, cg::Rect::infinite()}) {
        f->setValue(qik::kInputDehazeExtentKey, ci::Vector::fromRect(bad));
        EXPECT_FALSE(f->outputImage());
    }
    // The same filter object recovers once the extent is usable, and its output keeps the input's
    // extent although the radii for this page are as large as 500.
    f->setValue(qik::kInputDehazeExtentKey, ci::Vector::fromRect({0, 0, 4000, 3000}));
    const auto out = f->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), input.extent());
}

TEST(TextureFilter, DehazeClearsHazeAndTheSignAddsIt) {
    // A hazy flat grey: its dark channel is its own level.
    const ci::Image hazy = solid({0.6f, 0.65f, 0.7f, 1}, {0, 0, 40, 30});
    const auto level = [&](double dehaze, bool withPage) {
        const auto filter = qik::TextureFilter::make();
        // Declared outside the branch so that the page is still there when the image is rendered
        // below; inside it, the page would be gone at the closing brace.
        std::optional<FilterOnPage> on;
        if (withPage) {
            on.emplace(filter, qic::IntegralSize{40, 30});
        }
        filter->setDehaze(dehaze);
        // Red is the lowest of the three channels, so it is the one that sets the dark channel of
        // this flat colour.
        return pixel(filter->filteredImage(hazy), 20, 15)[0];
    };
    EXPECT_LT(level(0.8, true), 0.55f) << "removing haze darkens";
    EXPECT_GT(level(-0.8, true), 0.62f) << "adding haze lightens";
    EXPECT_FLOAT_EQ(level(0.8, false), 0.6f) << "without a page the dehaze amount is ignored";
}

TEST(TextureFilter, AmountsAreUnclampedPresetsHoldTheTextureAloneAndCopiesAllThree) {
    const auto filter = qik::TextureFilter::make();
    FilterOnPage on(filter);
    filter->setTexture(1.5);
    EXPECT_DOUBLE_EQ(filter->texture(), 1.5);
    // Checked before the other setters run, so the list holds just the one pair of notices from
    // setting the texture.
    EXPECT_EQ(on.observer->calls, (std::vector<std::string>{"will", "did"}));
    filter->setClarity(0.4);
    filter->setDehaze(-0.2);
    Dictionary preset;
    // The preset stores the texture amount itself under this key, without the factor of ten that
    // the framework filter's radius has.
    preset.set("Radius", 0.5);
    filter->setPresetProperties(preset);
    EXPECT_DOUBLE_EQ(filter->texture(), 0.5);
    EXPECT_DOUBLE_EQ(filter->clarity(), 0.4) << "clarity and dehaze are not in presets";
    EXPECT_DOUBLE_EQ(filter->dehaze(), -0.2);
    const Dictionary written = filter->presetProperties(true);
    EXPECT_DOUBLE_EQ(*qik::presetNumber(written.find("Radius")), 0.5);
    // Both spellings are looked up, so clarity cannot slip into a preset under either.
    EXPECT_FALSE(written.find("clarity"));
    EXPECT_FALSE(written.find("Clarity"));
    Dictionary notFinite;
    notFinite.set("Radius", std::numeric_limits<double>::infinity());
    filter->setPresetProperties(notFinite);
    EXPECT_DOUBLE_EQ(filter->texture(), 0.5) << "a non-finite preset value is ignored";

    // A copy renders as its original.
    const auto copy = std::dynamic_pointer_cast<qik::TextureFilter>(filter->copy());
    EXPECT_DOUBLE_EQ(copy->texture(), 0.5);
    EXPECT_DOUBLE_EQ(copy->clarity(), 0.4);
    EXPECT_DOUBLE_EQ(copy->dehaze(), -0.2);
    // Unlike copy(), this round trip does not carry the amounts: 0.5 and 0.4 come back as 0.
    const auto back = std::dynamic_pointer_cast<qik::TextureFilter>(sharpenNoiseRoundTrip(*filter));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->texture(), 0);
    EXPECT_DOUBLE_EQ(back->clarity(), 0);
}

TEST(TextureFilter, TheFrameworkClassBlursTheOpaqueClampedCopyAndKeepsTheInputsDomain) {
    // A half-transparent flat square: an opaque, clamped reference equals it everywhere, so
    // the texture changes nothing; a reference pulling in the transparent ground would.
    const ci::Image square = solid({0.3f, 0.3f, 0.3f, 0.5f}, {2, 2, 8, 8});
    auto f = qik::textureFilter();
    f->setValue(ci::kInputImageKey, square);
    EXPECT_FALSE(f->outputImage()) << "no radius: none";
    f->setValue(ci::kInputRadiusKey, 4.0);
    const auto out = f->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), square.extent());
    // Pixels are premultiplied: 0.3 × 0.5 = 0.15. Both points lie on the square's border, where a
    // blur of radius 4 reaches past the edge and a wrong reference would show.
    expectPixelNear(pixel(*out, 2, 2), {0.15f, 0.15f, 0.15f, 0.5f}, 1e-5f);
    expectPixelNear(pixel(*out, 9, 5), {0.15f, 0.15f, 0.15f, 0.5f}, 1e-5f);
    // The square ends at x = 10, so this point is outside it and must be exactly clear, with no
    // blur spilling over.
    EXPECT_EQ(pixel(*out, 11, 5), (Px{0, 0, 0, 0}));
    // A new filter, because the first one already holds an image; here the radius alone is not
    // enough.
    auto noImage = qik::textureFilter();
    noImage->setValue(ci::kInputRadiusKey, 4.0);
    EXPECT_FALSE(noImage->outputImage());
}

} // namespace
