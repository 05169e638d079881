/*
 * Checks the layer compositor by building small pages, rendering them and comparing single pixels
 * with values worked out by hand or by formula. The fixture holds one page; tests add layers to it
 * from the bottom up, change modes, opacities, masks or clipping, and sample it again. Most
 * samples go through the fixture's whole-page composite, while the empty-group and border tests
 * hand a render context to the layers themselves. One test also writes the page as PSD, reads it
 * back and expects the same picture.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace qiktest;
using qic::BlendMode;
using qik::GroupLayer;

// GoogleTest builds a new fixture for each test, so each starts with its own 64 x 64 page holding
// no added layers. Coordinates in the tests are page coordinates inside that square.
class CompositeTest : public ::testing::Test {
protected:
    void SetUp() override { page->setSize({64, 64}); }
    // Composites the whole page anew on each call, so a change to a layer shows in the next sample
    // without any refresh step. Code that reads many points of an unchanged page should composite
    // once and call pixel() on the result, as the ten-layer test does.
    Px at(double x, double y) { return pixel(composite(*page), x, y); }
    std::shared_ptr<qik::Page> page = qik::Page::make();
};

TEST_F(CompositeTest, BackgroundAloneAndOneNormalLayer) {
    expectPixelNear(at(5, 5), {1, 1, 1, 1});
    pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
    expectPixelNear(at(5, 5), {1, 0, 0, 1});
    expectPixelNear(at(20, 20), {1, 1, 1, 1});
}

// Fill opacity and layer opacity are set separately, and either one at 0 must leave the white
// page. At opacity 0.25, red over white gives 0.25 * (1, 0, 0) + 0.75 * (1, 1, 1) = (1, 0.75,
// 0.75).
TEST_F(CompositeTest, FillOpacityZeroShowsNothingAndOpacityFadesTowardTheBackdrop) {
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
    layer->setFillOpacity(0);
    expectPixelNear(at(5, 5), {1, 1, 1, 1});
    layer->setFillOpacity(1);
    layer->setOpacity(0.25);
    expectPixelNear(at(5, 5), {1, 0.75, 0.75, 1});
    layer->setOpacity(0);
    expectPixelNear(at(5, 5), {1, 1, 1, 1});
}

// The empty layer gets an opacity of 0.5 so that a plain mix between backdrop and layer would be
// caught: mixing alpha 0.5 half and half with nothing would leave 0.25. The transparent page
// matters, since over an opaque one such a loss of alpha could be covered up by the background.
TEST_F(CompositeTest, AnEmptyLayerLeavesATranslucentBackdropAsItIs) {
    page->setBackgroundType(qik::PageBackground::transparent);
    pixelLayer(page, {1, 0, 0, 0.5}, {0, 0, 10, 10});
    const Px before = at(5, 5);
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    empty->setOpacity(0.5);
    expectPixelNear(at(5, 5), before);
    EXPECT_NEAR(at(5, 5)[3], 0.5, 1.0 / 255);
}

TEST_F(CompositeTest, PassThroughGroupsOverATranslucentBackdrop) {
    page->setBackgroundType(qik::PageBackground::transparent);
    pixelLayer(page, {1, 0, 0, 0.5}, {0, 0, 10, 10});
    const Px before = at(5, 5);
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    // The group has no children yet, so it must hand the translucent backdrop on unchanged.
    expectPixelNear(at(5, 5), before);
    pixelLayer(page, {0, 0, 1, 1}, {0, 0, 4, 10}, group);
    group->setOpacity(0.5);
    // Expected values are premultiplied. Opaque blue at group opacity 0.5 over half-transparent
    // red, which is (0.5, 0, 0, 0.5), gives red 0.5 * 0.5 = 0.25, blue 0.5 and alpha 0.5 + 0.5 *
    // 0.5 = 0.75.
    expectPixelNear(at(2, 5), {0.5f * 0.5f, 0, 0.5f, 0.75f});
    expectPixelNear(at(7, 5), before);
    // A mask background of 0 hides the group everywhere, as nothing is painted into the mask.
    group->layerMask()->setBackgroundColor(qic::PixelGray32(0.0f));
    group->setHasLayerMask(true);
    {
        SCOPED_TRACE("the mask hides the group's children, not what lies below");
        expectPixelNear(at(2, 5), before);
    }
}

TEST_F(CompositeTest, ClippedLayersDrawOnlyInsideTheBasesAlpha) {
    auto base = pixelLayer(page, {0, 0, 1, 1}, {0, 0, 10, 10});
    auto clipped = pixelLayer(page, {1, 0, 0, 1}, {5, 0, 20, 10});
    // Larger than the base and the other clipped layer, so that (15, 20) lies inside this layer
    // alone and would turn green if either its hidden state or its clipping were ignored.
    auto hiddenClipped = pixelLayer(page, {0, 1, 0, 1}, {0, 0, 30, 30});
    clipped->setClipped(true);
    hiddenClipped->setClipped(true);
    hiddenClipped->setTurnedOn(false);
    {
        SCOPED_TRACE("clipped colour over the base");
        expectPixelNear(at(7, 5), {1, 0, 0, 1});
    }
    {
        SCOPED_TRACE("base where the clipped layer has nothing");
        expectPixelNear(at(2, 5), {0, 0, 1, 1});
    }
    {
        SCOPED_TRACE("nothing outside the base");
        expectPixelNear(at(15, 5), {1, 1, 1, 1});
    }
    {
        SCOPED_TRACE("a hidden clipped layer draws nowhere");
        expectPixelNear(at(15, 20), {1, 1, 1, 1});
    }
    // The clipped red layer stays turned on, so red at (7, 5) would mean it was drawn without its
    // base.
    base->setTurnedOn(false);
    {
        SCOPED_TRACE("a clipping group over a hidden base is not drawn");
        expectPixelNear(at(7, 5), {1, 1, 1, 1});
    }
}

// The clipped layer is first combined with its base, and the result is then multiplied into the
// backdrop. At x = 2 the gray clipped layer covers the white base, giving 0.5 * 0.5 = 0.25. At x =
// 7 the white base alone leaves the backdrop at 1 * 0.5 = 0.5.
TEST_F(CompositeTest, AClippingGroupIsBlendedOnceWithTheBasesMode) {
    page->setBackgroundType(qik::PageBackground::gray);
    auto base = pixelLayer(page, {1, 1, 1, 1}, {0, 0, 10, 10});
    auto clipped = pixelLayer(page, {0.5, 0.5, 0.5, 1}, {0, 0, 5, 10});
    clipped->setClipped(true);
    base->setBlendMode(BlendMode::multiply);
    {
        SCOPED_TRACE("outside the base the backdrop is untouched");
        expectPixelNear(at(20, 20), {0.5, 0.5, 0.5, 1});
    }
    expectPixelNear(at(2, 5), {0.25, 0.25, 0.25, 1});
    expectPixelNear(at(7, 5), {0.5, 0.5, 0.5, 1});
}

// A pass-through group as the base of a clipping group, over a translucent layer: the group
// shows as its children alone would, the clipped layer draws inside the group's alpha only,
// once, and the backdrop is laid under the group once.
TEST_F(CompositeTest, APassThroughGroupAsClippingBaseIsCompositedOnItsOwn) {
    pixelLayer(page, {1, 1, 1, 0.5}, {0, 0, 64, 64});
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    group->setBlendMode(BlendMode::passThrough);
    pixelLayer(page, {1, 0, 0, 0.5}, {0, 0, 32, 32}, group);
    auto clipped = pixelLayer(page, {0, 1, 0, 1}, {0, 0, 8, 8});
    clipped->setClipped(true);
    {
        SCOPED_TRACE("the group's child where nothing is clipped over it");
        expectPixelNear(at(20, 20), {1, 0.5f, 0.5f, 1});
    }
    // The group's alpha here is 0.5, so opaque green replaces its red but keeps that alpha: 0.5 *
    // (0, 1, 0) + 0.5 * white = (0.5, 1, 0.5).
    expectPixelNear(at(4, 4), {0.5f, 1, 0.5f, 1});
    expectPixelNear(at(40, 40), {1, 1, 1, 1});
    clipped->setOpacity(0.5);
    {
        SCOPED_TRACE("a translucent clipped layer is laid over the group's content once");
        // Half green over red makes (0.5, 0.5, 0) within the group's alpha of 0.5. Laid over white
        // once, that is (0.75, 0.75, 0.5); a second laying of group or backdrop would shift these
        // numbers.
        expectPixelNear(at(4, 4), {0.75f, 0.75f, 0.5f, 1});
    }
}

// Pass-through groups as the PSD files' own editor draws them: a clipping group inside one
// does not isolate it (its other layers still blend with what lies below the group), also
// once saved as PSD and read back; a fill opacity below 100 % does.
TEST_F(CompositeTest, APassThroughGroupStaysOpenToTheBackdrop) {
    page->setBackgroundType(qik::PageBackground::gray);
    pixelLayer(page, {0.2, 0.4, 0.6, 1}, {0, 0, 64, 64});
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto dodge = pixelLayer(page, {0.3, 0.3, 0.3, 1}, {0, 0, 32, 64}, group);
    dodge->setBlendMode(BlendMode::linearDodge);
    auto exclusion = pixelLayer(page, {0.5, 0.25, 1, 1}, {16, 0, 32, 64}, group);
    exclusion->setBlendMode(BlendMode::exclusion);
    // The exclusion formula for one channel, with b the backdrop and s the source. Exclusion and
    // linear dodge both depend on what lies below, so an isolated group gives visibly different
    // colours from an open one.
    const auto exclude = [](float b, float s) { return b + s - 2 * b * s; };
    const Px dodged{0.5f, 0.7f, 0.9f, 1};
    const Px excluded{exclude(0.5f, 0.5f), exclude(0.7f, 0.25f), exclude(0.9f, 1), 1};
    const Px excludedOnly{exclude(0.2f, 0.5f), exclude(0.4f, 0.25f), exclude(0.6f, 1), 1};
    // The two children overlap, which gives four bands along x: dodge alone below 16, both from 16
    // to 32, exclusion alone from 32 to 48, and the bare backdrop beyond. One sample is taken in
    // each. In the first, 0.2 + 0.3 = 0.5 for red; in the second, exclusion works on that result.
    const auto expectOpen = [&] {
        expectPixelNear(at(8, 8), dodged);
        expectPixelNear(at(24, 8), excluded);
        expectPixelNear(at(40, 8), excludedOnly);
        expectPixelNear(at(56, 8), {0.2f, 0.4f, 0.6f, 1});
    };
    {
        SCOPED_TRACE("open to the backdrop");
        expectOpen();
    }
    struct Case {
        const char* what;
        ci::Color color;
        cg::Rect rect;
    };
    // Neither case may change a pixel: one layer has no content, and the other covers x from 56 to
    // 64, where neither possible base has any alpha. What is tested is whether the mere presence
    // of a clipping group isolates the pass-through group around it.
    const Case clippedCases[] = {
        {"an empty clipped layer", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a clipped layer outside its base", {1, 0, 0, 1}, {56, 0, 8, 64}},
    };
    for (const auto& c : clippedCases) {
        // Index 1 puts the clipped layer above the dodge layer and index 2 above the exclusion
        // layer, so each child serves as the clipping base in turn.
        for (const std::int64_t index : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + " above layer " + std::to_string(index));
            auto clipped = qik::ContentLayer::make();
            group->addLayer(clipped, index);
            // For the empty rect the layer is left without any pixels being set, rather than given
            // transparent ones.
            if (!c.rect.isEmpty()) {
                canvasOf(*clipped).setPixels(solid(c.color, c.rect), c.rect, qik::CoordinateSpace::page, 8);
            }
            clipped->setClipped(true);
            expectOpen();
            {
                SCOPED_TRACE("saved as PSD and read back");
                const auto pages = qik::readPSDPages(qik::psdData({page}, false));
                // An assertion that ends the test, because pages[0] is read next.
                ASSERT_EQ(pages.size(), 1u);
                const qic::Image read = composite(*pages[0]);
                for (const double x : {8, 24, 40, 56}) {
                    expectPixelNear(pixel(read, x, 8), at(x, 8), 2.0f / 255);
                }
            }
            // Restores the two-child group, so that the next index means the same position again
            // and the checks after the loop see no clipped layer.
            group->removeLayer(*clipped);
        }
    }
    group->setFillOpacity(0.4);
    {
        SCOPED_TRACE("a fill opacity below 100 % isolates the group and fades its composite");
        // Mixes the isolated group's own composite into the backdrop at 0.4. At x = 8 the dodge
        // layer has nothing below it inside the group and so keeps its 0.3, making red 0.6 * 0.2 +
        // 0.4 * 0.3 = 0.24.
        const auto faded = [](Px backdrop, Px content) {
            return Px{0.6f * backdrop[0] + 0.4f * content[0], 0.6f * backdrop[1] + 0.4f * content[1],
                      0.6f * backdrop[2] + 0.4f * content[2], 1};
        };
        const Px backdrop{0.2f, 0.4f, 0.6f, 1};
        expectPixelNear(at(8, 8), faded(backdrop, {0.3f, 0.3f, 0.3f, 1}));
        expectPixelNear(at(24, 8), faded(backdrop, {exclude(0.3f, 0.5f), exclude(0.3f, 0.25f), exclude(0.3f, 1), 1}));
        expectPixelNear(at(40, 8), faded(backdrop, {0.5f, 0.25f, 1, 1}));
        expectPixelNear(at(56, 8), backdrop);
    }
    // Must go back to 1 before the opacity check, since the group would otherwise stay isolated.
    // With it open again, the content at x = 8 is the dodged 0.5, and half opacity gives (0.5 +
    // 0.2) / 2 = 0.35 for red.
    group->setFillOpacity(1);
    group->setOpacity(0.5);
    {
        SCOPED_TRACE("the group's opacity still fades it toward the backdrop");
        const auto half = [](float a, float b) { return (a + b) / 2; };
        expectPixelNear(at(8, 8), {half(0.5f, 0.2f), half(0.7f, 0.4f), half(0.9f, 0.6f), 1});
    }
}

TEST_F(CompositeTest, EmptyGroupsShowTheBackground) {
    auto pass = GroupLayer::make();
    page->rootLayer()->addLayer(pass);
    const qic::Image below = qic::Image::image(solid({0, 0, 1, 1}, {0, 0, 64, 64}));
    qic::RenderContext context;
    context.background = below;
    // Compares whole images and not a sampled pixel. The blue background comes from the context,
    // not from the page, which shows that the group returns what it was handed.
    EXPECT_EQ(pass->layerCompositor()->outputImage(context), below) << "an empty pass-through group gives the backdrop";
    auto isolated = GroupLayer::make();
    page->rootLayer()->addLayer(isolated);
    isolated->setBlendMode(BlendMode::normal);
    // An isolated group returns its own content without the background, so with no children the
    // result is the empty image even though the context holds a blue one.
    EXPECT_EQ(isolated->layerCompositor()->outputImage(context), qic::Image::empty());
    expectPixelNear(at(5, 5), {1, 1, 1, 1});
    auto hidden = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10}, isolated);
    hidden->setTurnedOn(false);
    expectPixelNear(at(5, 5), {1, 1, 1, 1});
}

// The same child gives two results depending on the group's mode. A new group is pass-through, so
// multiply sees the gray page: 0.5 * 0.5 = 0.25. Once the mode is normal, multiply finds nothing
// below it in the group and leaves 0.5, which then covers the page.
TEST_F(CompositeTest, IsolatedGroupsCombineTheirChildrenBeforeBlending) {
    page->setBackgroundType(qik::PageBackground::gray);
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto darkening = pixelLayer(page, {0.5, 0.5, 0.5, 1}, {0, 0, 10, 10}, group);
    darkening->setBlendMode(BlendMode::multiply);
    {
        SCOPED_TRACE("pass-through: the backdrop is darkened");
        expectPixelNear(at(5, 5), {0.25, 0.25, 0.25, 1});
    }
    group->setBlendMode(BlendMode::normal);
    {
        SCOPED_TRACE("isolated: multiply over transparency, then laid over");
        expectPixelNear(at(5, 5), {0.5, 0.5, 0.5, 1});
    }
}

// All four pixel layers cover the same square in different opaque colours, so the colour at (5, 5)
// tells which layer was the last one drawn. The border layer itself is still included.
TEST_F(CompositeTest, BorderLayerStopsCompositingAlsoInsideNestedGroups) {
    auto bottom = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inner = pixelLayer(page, {0, 1, 0, 1}, {0, 0, 10, 10}, group);
    auto innerTop = pixelLayer(page, {0, 0, 1, 1}, {0, 0, 10, 10}, group);
    auto top = pixelLayer(page, {1, 1, 0, 1}, {0, 0, 10, 10});
    // Renders the root layer directly, because the border travels in the context's userInfo; the
    // page background then has to be supplied here too. The parameter has the base type so that
    // pixel layers and groups are both stored as a shared_ptr to ImageLayer.
    auto render = [&](const std::shared_ptr<qik::ImageLayer>& border) {
        qic::RenderContext context;
        context.background = qic::Image::image(page->backgroundImage());
        context.userInfo[std::string(GroupLayer::borderLayerKey)] = border;
        return pixel(page->rootLayer()->outputImage(context), 5, 5);
    };
    expectPixelNear(render(bottom), {1, 0, 0, 1});
    // The border sits inside the group: the blue sibling above it and the yellow layer above the
    // group must both be left out.
    expectPixelNear(render(inner), {0, 1, 0, 1});
    expectPixelNear(render(group), {0, 0, 1, 1});
    expectPixelNear(render(top), {1, 1, 0, 1});
    // The clipping base is now the group, which is opaque at the sampled point, so the clipped
    // layer shows its full yellow.
    top->setClipped(true);
    {
        SCOPED_TRACE("a clipped border ends its base's clipping group");
        expectPixelNear(render(top), {1, 1, 0, 1});
    }
}

TEST_F(CompositeTest, LayerMasksHideContentWhileTurnedOn) {
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 20, 20});
    auto mask = layer->layerMask();
    mask->setBackgroundColor(qic::PixelGray32(0.0f));
    layer->setHasLayerMask(true);
    expectPixelNear(at(5, 5), {1, 1, 1, 1});
    // Turning the mask off keeps it on the layer but ignores it, so the red returns without the
    // mask's background being changed.
    layer->setMaskTurnedOn(false);
    expectPixelNear(at(5, 5), {1, 0, 0, 1});
}

// The composite of ten layers in several modes against the blend formulas themselves.
TEST_F(CompositeTest, TenLayersMatchTheBlendFormulas) {
    using Formula = std::function<double(double, double)>;
    // One layer of the stack and the formula its mode should follow. The formula takes backdrop
    // and source for a single channel; opacity is applied separately by the checking loop.
    struct Spec {
        BlendMode mode;
        Formula f;
        ci::Color color;
        cg::Rect rect;
        double opacity;
    };
    // Listed from bottom to top. The loop that adds the layers and the one that computes the
    // expected colour both walk this order, and the result depends on it. The rects overlap only
    // in part, so sample points meet different combinations of modes.
    const std::vector<Spec> specs{
        {BlendMode::normal, [](double, double s) { return s; }, {0.8, 0.3, 0.2, 1}, {0, 0, 40, 40}, 1},
        {BlendMode::multiply, [](double b, double s) { return b * s; }, {0.5, 0.9, 0.7, 1}, {10, 0, 40, 30}, 1},
        {BlendMode::screen, [](double b, double s) { return b + s - b * s; }, {0.2, 0.1, 0.6, 1}, {0, 10, 30, 40}, 0.7},
        {BlendMode::darken, [](double b, double s) { return std::min(b, s); }, {0.4, 0.6, 0.3, 1}, {20, 20, 40, 40}, 1},
        {BlendMode::lighten,
         [](double b, double s) { return std::max(b, s); },
         {0.9, 0.2, 0.5, 1},
         {5, 5, 20, 50},
         0.5},
        {BlendMode::difference,
         [](double b, double s) { return std::abs(b - s); },
         {0.3, 0.7, 0.9, 1},
         {0, 30, 64, 20},
         1},
        {BlendMode::exclusion,
         [](double b, double s) { return b + s - 2 * b * s; },
         {0.6, 0.4, 0.1, 1},
         {30, 0, 30, 64},
         0.8},
        {BlendMode::linearDodge,
         [](double b, double s) { return std::min(1.0, b + s); },
         {0.1, 0.2, 0.3, 1},
         {0, 0, 64, 20},
         1},
        {BlendMode::subtract,
         [](double b, double s) { return std::max(0.0, b - s); },
         {0.2, 0.1, 0.25, 1},
         {15, 15, 30, 30},
         0.6},
        {BlendMode::normal, [](double, double s) { return s; }, {0.1, 0.5, 0.9, 1}, {50, 50, 14, 14}, 0.4},
    };
    for (const auto& spec : specs) {
        auto layer = pixelLayer(page, spec.color, spec.rect);
        layer->setBlendMode(spec.mode);
        layer->setOpacity(spec.opacity);
    }
    const qic::Image image = composite(*page);
    // The half-pixel offsets keep samples off the rects' whole-number edges, where it would be
    // unclear which side a point belongs to. The steps give 9 rows of 11 points.
    for (double y = 2.5; y < 64; y += 7) {
        for (double x = 1.5; x < 64; x += 6) {
            // Starts from the page's opaque white. As the backdrop stays opaque, each layer
            // reduces to a plain mix by opacity, with no alpha terms.
            double expected[3] = {1, 1, 1};
            for (const auto& spec : specs) {
                if (!spec.rect.contains(cg::Point{x, y})) {
                    continue;
                }
                // The layers hold 8-bit pixels, as the page's depth says.
                auto stored = [](double v) { return std::round(v * 255) / 255; };
                const double s[3] = {stored(spec.color.red), stored(spec.color.green), stored(spec.color.blue)};
                for (int c = 0; c < 3; ++c) {
                    const double blended = std::clamp(spec.f(expected[c], s[c]), 0.0, 1.0);
                    // At (1.5, 2.5) only the first layer and the linear dodge apply: (0.8, 0.3,
                    // 0.2) plus about (0.1, 0.2, 0.3) gives about (0.9, 0.5, 0.5).
                    expected[c] = spec.opacity * blended + (1 - spec.opacity) * expected[c];
                }
            }
            const Px p = pixel(image, x, y);
            for (int c = 0; c < 3; ++c) {
                // Allows one 8-bit step plus a little for floating point. The assertion ends the
                // test at the first mismatch and names the point and channel.
                ASSERT_NEAR(p[static_cast<std::size_t>(c)], expected[c], 1.0 / 255 + 1e-6)
                    << x << ", " << y << " c" << c;
            }
            ASSERT_NEAR(p[3], 1, 1.0 / 255);
        }
    }
}

} // namespace
