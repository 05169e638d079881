/*
 * Covers what changes a layer's pixels and mask for good: adding, deleting, applying and
 * extracting masks, merging a layer into the one below, and rasterizing. Most tests build small
 * solid layers, run an operation and probe single pixels. Undo steps are formed by run loop
 * cycles, so a test empties the stack before the operation and ends the cycle after it to show
 * that one undo restores everything. Expected colours are premultiplied, while the colours given
 * to new layers are not.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qiktest;
using qik::ContentLayer;
using qik::CoordinateSpace;
using qik::EditingLocks;
using LayerKind = qik::ImageLayer::NewLayerMaskType;

const ci::Color kRed{1, 0, 0, 1};
const ci::Color kBlue{0, 0, 1, 1};

class LayerOpsTest : public ::testing::Test {
protected:
    void SetUp() override { page->setSize({16, 16}); }
    // Ends the open undo group and drops all steps, so that a later canUndo speaks of the tested
    // operation alone. The cycle has to end first, since the set-up edits are still in an open
    // group.
    void settle() {
        um.runLoopCycle();
        um.removeAllActions();
    }
    // Returns the code of a thrown ImageKitError, or 0 if nothing was thrown. Other exception
    // types pass through and fail the test.
    int codeOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const qik::ImageKitError& e) {
            return e.code();
        }
        return 0;
    }
    // Reads the layer's rendered output, in which the mask takes part. Tests that want the stored
    // pixels read the canvas instead.
    Px layerPixel(const qik::ImageLayer& layer, double x, double y) {
        return pixel(layer.outputImage(qic::RenderContext::defaultNoCaching()), x, y);
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    // Bound to the manager of the page above, so the page has to be declared first.
    fnd::UndoManager& um = *page->undoManager();
};

TEST_F(LayerOpsTest, AddingARevealingOrHidingMask) {
    auto layer = pixelLayer(page, kRed, {0, 0, 8, 8});
    settle();
    Counter posts(qik::ImageLayer::hasLayerMaskNotification, layer->notificationObject());
    layer->addLayerMask(LayerKind::revealingAll);
    EXPECT_TRUE(layer->hasLayerMask());
    // A revealing mask needs no pixels: it is in use and yet empty.
    EXPECT_TRUE(layer->layerMask()->isEmpty());
    EXPECT_EQ(posts.count, 1);
    um.runLoopCycle();
    um.undo();
    EXPECT_FALSE(layer->hasLayerMask());
    EXPECT_FALSE(um.canUndo());

    layer->addLayerMask(LayerKind::hidingAll);
    EXPECT_TRUE(layer->layerMask()->isBlack());
    EXPECT_NEAR(layerPixel(*layer, 2, 2)[3], 0.0f, 1e-6);
    um.runLoopCycle();
    um.undo();
    EXPECT_FALSE(layer->hasLayerMask());
    // Undo also clears the black from the mask canvas and does not merely switch the mask off;
    // otherwise a later use of the mask would hide the layer.
    EXPECT_TRUE(layer->layerMask()->isEmpty());
}

TEST_F(LayerOpsTest, MasksFromTheSelection) {
    auto layer = pixelLayer(page, kRed, {0, 0, 8, 8});
    // An empty selection leaves the blank mask, also for the inverted kind.
    layer->addLayerMask(LayerKind::fromInvertedSelectionMask);
    EXPECT_TRUE(layer->layerMask()->isEmpty());
    layer->deleteLayerMask();

    auto selection = page->selectionMask()->canvas();
    // Black background with white on x 0 to 4 selects the left half of the layer. The mask made
    // from it shows x = 1 and hides x = 6, and the inverted kind does the opposite.
    selection->setBackgroundColor(qic::PixelGray32{0.0f});
    selection->setPixels(solid(ci::Color::white(), {0, 0, 4, 8}), {0, 0, 4, 8}, CoordinateSpace::page, 8);
    layer->addLayerMask(LayerKind::fromSelectionMask);
    ASSERT_NE(layer->layerMask(), selection);
    EXPECT_EQ(layer->layerMask()->identifier(), layer->identifier() + "- Mask");
    EXPECT_NEAR(layerPixel(*layer, 1, 1)[3], 1.0f, 1e-6);
    EXPECT_NEAR(layerPixel(*layer, 6, 1)[3], 0.0f, 1e-6);
    // A separate canvas: editing the selection leaves the mask alone.
    selection->clearCanvas();
    EXPECT_NEAR(layerPixel(*layer, 6, 1)[3], 0.0f, 1e-6);

    // The selection was cleared above, so it is built again for the inverted kind.
    selection->setBackgroundColor(qic::PixelGray32{0.0f});
    selection->setPixels(solid(ci::Color::white(), {0, 0, 4, 8}), {0, 0, 4, 8}, CoordinateSpace::page, 8);
    layer->deleteLayerMask();
    layer->addLayerMask(LayerKind::fromInvertedSelectionMask);
    EXPECT_NEAR(layerPixel(*layer, 1, 1)[3], 0.0f, 1e-6);
    EXPECT_NEAR(layerPixel(*layer, 6, 1)[3], 1.0f, 1e-6);

    auto loose = ContentLayer::make();
    // Without a page there is no selection to read, hence the error. The blank mask is put in
    // place before that, so the layer has a mask even though the call threw.
    EXPECT_EQ(codeOf([&] { loose->addLayerMask(LayerKind::fromInvertedSelectionMask); }), 702);
    EXPECT_TRUE(loose->hasLayerMask());
}

TEST_F(LayerOpsTest, DeletingAMaskIsOneUndoStep) {
    auto layer = pixelLayer(page, kRed, {0, 0, 8, 8});
    layer->addLayerMask(LayerKind::revealingAll);
    layer->layerMask()->setPixels(solid(ci::Color::black(), {0, 0, 2, 2}), {0, 0, 2, 2}, CoordinateSpace::page, 8);
    settle();
    layer->deleteLayerMask();
    EXPECT_FALSE(layer->hasLayerMask());
    EXPECT_TRUE(layer->layerMask()->isEmpty());
    um.runLoopCycle();
    um.undo();
    EXPECT_FALSE(um.canUndo());
    EXPECT_TRUE(layer->hasLayerMask());
    // The mask's pixels come back together with its switch, in the same step.
    EXPECT_EQ(layer->layerMask()->contentExtent(), (cg::Rect{0, 0, 2, 2}));
}

TEST_F(LayerOpsTest, RasterizePredicatesFollowMaskUseAndLocks) {
    auto layer = pixelLayer(page, kRed, {0, 0, 8, 8});
    layer->layerMask()->setPixels(solid(ci::Color::black(), {0, 0, 2, 2}), {0, 0, 2, 2}, CoordinateSpace::page, 8);
    // A rotation cannot be expressed as a translation, so the mask has something to rasterize, but
    // this counts only while the mask is in use.
    layer->layerMask()->rotate(10, {1, 1});
    // The mask is not in use and the content is not transformed.
    EXPECT_FALSE(layer->qik::ImageLayer::canBeRasterized());
    EXPECT_FALSE(layer->canBeRasterized());
    layer->setHasLayerMask(true);
    EXPECT_TRUE(layer->canBeRasterized());
    layer->setLocks(EditingLocks::contentLocked);
    EXPECT_FALSE(layer->canBeRasterized());
    layer->setLocks({});
    EXPECT_FALSE(layer->canRasterizeFill());
    EXPECT_FALSE(layer->canRasterizeEffects());
    EXPECT_EQ(codeOf([&] { layer->rasterizeFill(); }), 702);
    layer->rasterize();
    // The rotation has been worked into the mask's pixels, and at most a shift is left in the
    // transform.
    EXPECT_TRUE(layer->layerMask()->pixelBufferTransform().isTranslationOnly());
    um.runLoopCycle();
    EXPECT_EQ(um.undoActionName(), "Rasterize All");
}

// The layers are stacked in the order they are made. The receiver of canMerge is the lower layer
// and the argument must lie directly above it in the same group, with both turned on.
TEST_F(LayerOpsTest, MergePredicate) {
    auto bottom = pixelLayer(page, kRed, {0, 0, 8, 8});
    auto middle = pixelLayer(page, kBlue, {0, 0, 8, 8});
    auto top = pixelLayer(page, kBlue, {0, 0, 8, 8});
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inner = pixelLayer(page, kBlue, {0, 0, 8, 8}, group);

    EXPECT_TRUE(bottom->canMerge(*middle));
    EXPECT_FALSE(bottom->canMerge(*top)) << "two places above";
    EXPECT_FALSE(middle->canMerge(*bottom)) << "below";
    EXPECT_FALSE(top->canMerge(*inner)) << "another group";
    middle->setLocks(EditingLocks::editingLocked);
    EXPECT_TRUE(bottom->canMerge(*middle)) << "the upper layer's locks do not count";
    // These locks count on the lower layer, as it is the one whose content the merge replaces. A
    // position lock does not forbid it.
    for (auto lock : {EditingLocks::transparencyLocked, EditingLocks::contentLocked, EditingLocks::editingLocked}) {
        bottom->setLocks(lock);
        EXPECT_FALSE(bottom->canMerge(*middle)) << lock.rawValue;
    }
    bottom->setLocks(EditingLocks::positionLocked);
    EXPECT_TRUE(bottom->canMerge(*middle));
    middle->setTurnedOn(false);
    EXPECT_FALSE(bottom->canMerge(*middle));
    middle->setTurnedOn(true);
    bottom->setTurnedOn(false);
    EXPECT_FALSE(bottom->canMerge(*middle));

    // A merge the predicate refuses throws 701, while a receiver outside a page throws 702.
    EXPECT_EQ(codeOf([&] { bottom->mergeLayer(*top); }), 701);
    auto a = ContentLayer::make();
    EXPECT_EQ(codeOf([&] { a->mergeLayer(*top); }), 702);
}

TEST_F(LayerOpsTest, MergeAppliesTheMaskAndUndoesInOneStep) {
    auto lower = pixelLayer(page, kRed, {0, 0, 8, 8});
    auto upper = pixelLayer(page, kBlue, {4, 0, 8, 8});
    lower->addLayerMask(LayerKind::revealingAll);
    lower->layerMask()->setPixels(solid(ci::Color::black(), {0, 0, 2, 8}), {0, 0, 2, 8}, CoordinateSpace::page, 8);
    // Held so that the end of the test can tell whether undo puts the same canvas objects back and
    // not mere copies.
    const auto oldCanvas = lower->contentCanvas();
    const auto oldMask = lower->layerMask();
    settle();

    lower->mergeLayer(*upper);
    EXPECT_FALSE(lower->hasLayerMask());
    EXPECT_NE(lower->contentCanvas(), oldCanvas);
    const auto& merged = canvasOf(*lower);
    // The mask blackens x 0 to 2, so x = 1 is clear in the merged pixels. At x = 3 the red shows,
    // and x = 10 is reached by the upper layer alone, which covers 4 to 12.
    expectPixelNear(pixel(*merged.pixelBufferImage(CoordinateSpace::page), 1, 1), {0, 0, 0, 0});
    expectPixelNear(pixel(*merged.pixelBufferImage(CoordinateSpace::page), 3, 1), {1, 0, 0, 1});
    expectPixelNear(pixel(*merged.pixelBufferImage(CoordinateSpace::page), 10, 1), {0, 0, 1, 1});

    um.runLoopCycle();
    um.undo();
    EXPECT_FALSE(um.canUndo());
    EXPECT_EQ(lower->contentCanvas(), oldCanvas);
    EXPECT_TRUE(lower->hasLayerMask());
    EXPECT_EQ(lower->layerMask(), oldMask);
    EXPECT_EQ(oldMask->contentExtent(), (cg::Rect{0, 0, 2, 8}));
    // The old canvas still has its red where the mask hid it: the merge wrote to a new canvas and
    // left this one alone.
    expectPixelNear(pixel(*canvasOf(*lower).pixelBufferImage(CoordinateSpace::page), 1, 1), {1, 0, 0, 1});
}

// The merged pixels already carry the lower layer's opacities, so the page looks the same
// after the merge, and one undo brings both layers back as they were.
TEST_F(LayerOpsTest, MergeDownKeepsTheCompositeForEveryOpacity) {
    struct Case {
        double lowerOpacity, lowerFillOpacity, upperOpacity;
    };
    const Case cases[] = {
        {1, 1, 1},     {1, 1, 0.5}, {0.5, 1, 1},   {0.5, 1, 0.5},   {0.2, 1, 1},
        {0.2, 1, 0.5}, {1, 0.5, 1}, {1, 0.2, 0.5}, {0.5, 0.5, 0.5},
    };
    // Lower only, both, upper only.
    const cg::Point probes[] = {{2, 2}, {6, 2}, {10, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lower " << c.lowerOpacity << "/" << c.lowerFillOpacity << ", upper "
                                        << c.upperOpacity);
        auto p = qik::Page::make();
        p->setSize({16, 16});
        fnd::UndoManager& undo = *p->undoManager();
        auto lower = pixelLayer(p, kRed, {0, 0, 8, 8});
        // Half transparent, so that in the overlap the lower layer shows through and a wrong
        // opacity on either layer would change the result.
        auto upper = pixelLayer(p, {0, 0, 0.5, 0.5}, {4, 0, 8, 8});
        lower->setOpacity(c.lowerOpacity);
        lower->setFillOpacity(c.lowerFillOpacity);
        upper->setOpacity(c.upperOpacity);
        undo.runLoopCycle();
        undo.removeAllActions();
        std::vector<Px> before;
        for (const cg::Point& at : probes) {
            before.push_back(pixel(composite(*p), at.x, at.y));
        }

        // With opacities 0.5 and 0.5 the upper layer has alpha 0.25 in the overlap, and the two
        // combine to red 0.375 and alpha 0.625. The result must be stored once: if the merged
        // layer kept opacity 0.5, it would be halved again.
        ASSERT_EQ(qik::mergeDown(*p, upper), lower);
        EXPECT_EQ(p->rootLayer()->layers().size(), 1u);
        for (std::size_t i = 0; i < std::size(probes); ++i) {
            expectPixelNear(pixel(composite(*p), probes[i].x, probes[i].y), before[i]);
        }

        // The removal of the upper layer, the new pixels and the reset opacities fall in one
        // cycle, so a single undo must bring back two layers with all three values.
        undo.runLoopCycle();
        undo.undo();
        EXPECT_FALSE(undo.canUndo());
        ASSERT_EQ(p->rootLayer()->layers().size(), 2u);
        EXPECT_DOUBLE_EQ(lower->opacity(), c.lowerOpacity);
        EXPECT_DOUBLE_EQ(lower->fillOpacity(), c.lowerFillOpacity);
        EXPECT_DOUBLE_EQ(upper->opacity(), c.upperOpacity);
        for (std::size_t i = 0; i < std::size(probes); ++i) {
            expectPixelNear(pixel(composite(*p), probes[i].x, probes[i].y), before[i]);
        }
    }
}

TEST_F(LayerOpsTest, MergeDeletesATurnedOffMaskInsteadOfApplyingIt) {
    auto lower = pixelLayer(page, kRed, {0, 0, 8, 8});
    auto upper = pixelLayer(page, kBlue, {12, 0, 4, 4});
    // Turned off, the mask would hide the left half of the lower layer.
    lower->addLayerMask(LayerKind::revealingAll);
    lower->layerMask()->setPixels(solid(ci::Color::black(), {0, 0, 4, 8}), {0, 0, 4, 8}, CoordinateSpace::page, 8);
    lower->setMaskTurnedOn(false);
    const auto oldMask = lower->layerMask();
    settle();
    const cg::Point probes[] = {{2, 2}, {6, 2}, {13, 2}};
    std::vector<Px> before;
    for (const cg::Point& at : probes) {
        before.push_back(pixel(composite(*page), at.x, at.y));
    }
    // The mask is turned off, so the left half is visible before the merge and has to stay visible
    // after it.
    expectPixelNear(before[0], {1, 0, 0, 1});

    lower->mergeLayer(*upper);
    // mergeLayer leaves the upper layer on the page. It is taken out here, as it would otherwise
    // be drawn a second time over the merged pixels.
    page->rootLayer()->removeLayer(*upper);
    EXPECT_FALSE(lower->hasLayerMask());
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        expectPixelNear(pixel(composite(*page), probes[i].x, probes[i].y), before[i]);
    }

    um.runLoopCycle();
    um.undo();
    EXPECT_TRUE(lower->hasLayerMask());
    EXPECT_FALSE(lower->isMaskTurnedOn());
    EXPECT_EQ(lower->layerMask(), oldMask);
    EXPECT_EQ(oldMask->contentExtent(), (cg::Rect{0, 0, 4, 8}));
    // The explicit command still applies a turned-off mask.
    lower->mergeLayerMask();
    expectPixelNear(pixel(*canvasOf(*lower).pixelBufferImage(CoordinateSpace::page), 2, 2), {0, 0, 0, 0});
}

TEST_F(LayerOpsTest, ClippedMergeKeepsTheBasesAlpha) {
    // The clipped layer is larger than its base, so the extent afterwards tells whether the base's
    // 4 by 4 shape was kept. Blue with alpha 0.5 over opaque red gives (0.5, 0, 0.5, 1).
    auto base = pixelLayer(page, kRed, {0, 0, 4, 4});
    auto clipped = pixelLayer(page, {0, 0, 1, 0.5}, {0, 0, 8, 8});
    clipped->setClipped(true);
    ASSERT_TRUE(base->isBaseLayer());
    base->mergeLayer(*clipped);
    const auto& merged = canvasOf(*base);
    EXPECT_EQ(merged.contentExtent(), (cg::Rect{0, 0, 4, 4}));
    expectPixelNear(pixel(*merged.pixelBufferImage(CoordinateSpace::page), 1, 1), {0.5, 0, 0.5, 1});
}

TEST_F(LayerOpsTest, MergingAFillLayerWithAMaskMasksOnlyTheLowerLayer) {
    auto fillLayer = ContentLayer::make();
    page->rootLayer()->addLayer(fillLayer);
    auto fill = qik::FillCanvas::make();
    fillLayer->setContentCanvas(fill);
    fill->fillGenerator()->setColor({0, 1, 0, 1});
    // The mask shows the fill on the left half only.
    fillLayer->addLayerMask(LayerKind::hidingAll);
    fillLayer->layerMask()->setPixels(solid(ci::Color::white(), {0, 0, 8, 16}), {0, 0, 8, 16}, CoordinateSpace::page,
                                      8);
    // The upper layer lies in the half where the mask hides the fill. Its red must survive at x =
    // 13, so the mask has to be applied to the fill before the two are joined.
    auto upper = pixelLayer(page, kRed, {12, 0, 4, 4});
    settle();

    fillLayer->mergeLayer(*upper);
    EXPECT_FALSE(fillLayer->hasLayerMask());
    const auto& merged = canvasOf(*fillLayer);
    expectPixelNear(pixel(*merged.pixelBufferImage(CoordinateSpace::page), 2, 2), {0, 1, 0, 1});
    // The fill itself has no edge, so this clear pixel between x 8 and 12 shows that the mask went
    // into the merged pixels.
    expectPixelNear(layerPixel(*fillLayer, 10, 2), {0, 0, 0, 0});
    expectPixelNear(layerPixel(*fillLayer, 13, 2), {1, 0, 0, 1});
    um.runLoopCycle();
    um.undo();
    EXPECT_EQ(fillLayer->contentCanvas(), fill);
    EXPECT_TRUE(fillLayer->hasLayerMask());
}

TEST_F(LayerOpsTest, MergingAMaskIntoThePixels) {
    auto layer = pixelLayer(page, kRed, {0, 0, 8, 8});
    layer->addLayerMask(LayerKind::revealingAll);
    // Grey 0.5 halves the alpha of the left half: opaque red becomes (0.5, 0, 0, 0.5). The check
    // allows 2/255 because 8-bit values cannot hold 0.5 exactly.
    layer->layerMask()->setPixels(solid({0.5, 0.5, 0.5, 1}, {0, 0, 4, 8}), {0, 0, 4, 8}, CoordinateSpace::page, 8);
    EXPECT_TRUE(layer->canMergeLayerMask());

    // Locked: nothing changes, no error.
    layer->setLocks(EditingLocks::transparencyLocked);
    EXPECT_FALSE(layer->canMergeLayerMask());
    layer->mergeLayerMask();
    EXPECT_TRUE(layer->hasLayerMask());
    layer->setLocks({});

    layer->mergeLayerMask();
    EXPECT_FALSE(layer->hasLayerMask());
    expectPixelNear(pixel(*canvasOf(*layer).pixelBufferImage(CoordinateSpace::page), 1, 1), {0.5, 0, 0, 0.5},
                    2.0f / 255);
    expectPixelNear(pixel(*canvasOf(*layer).pixelBufferImage(CoordinateSpace::page), 6, 1), {1, 0, 0, 1});
}

TEST_F(LayerOpsTest, ExtractingTheMaskTurnsAlphaIntoGrey) {
    auto layer = pixelLayer(page, {0, 0, 1, 0.5}, {0, 0, 4, 4});
    // Gives the layer two kinds of alpha: 0.5 in the blue left part and 1 in the red part from x 4
    // to 8.
    canvasOf(*layer).setPixels(
        solid(kRed, {4, 0, 4, 4}).compositedOver(*canvasOf(*layer).pixelBufferImage(CoordinateSpace::page)),
        {0, 0, 8, 4}, CoordinateSpace::page, 8);
    settle();
    ASSERT_TRUE(layer->canExtractLayerMask());
    layer->extractLayerMask();
    EXPECT_TRUE(layer->hasLayerMask());
    EXPECT_FALSE(layer->canExtractLayerMask());
    const auto& mask = *layer->layerMask();
    // Outside the layer's pixels the mask has to hide, since the alpha there was 0.
    EXPECT_EQ(mask.backgroundColor().grayComponent, 0.0f);
    const qic::Image maskImage = mask.outputImage(qic::RenderContext::defaultContext());
    EXPECT_NEAR(pixel(maskImage, 1, 1)[0], 0.5f, 1.0f / 255);
    EXPECT_NEAR(pixel(maskImage, 6, 1)[0], 1.0f, 1.0f / 255);
    EXPECT_NEAR(pixel(maskImage, 12, 12)[0], 0.0f, 1e-6);
    const ci::Image content = *canvasOf(*layer).pixelBufferImage(CoordinateSpace::page);
    // The alpha now lives in the mask, so the colour is divided by it: stored (0, 0, 0.5, 0.5)
    // becomes opaque (0, 0, 1, 1). Drawn through the grey mask it gives the old value again.
    expectPixelNear(pixel(content, 1, 1), {0, 0, 1, 1});
    expectPixelNear(pixel(content, 6, 1), {1, 0, 0, 1});
    // The masked layer looks as before.
    expectPixelNear(layerPixel(*layer, 1, 1), {0, 0, 0.5, 0.5}, 2.0f / 255);

    um.runLoopCycle();
    um.undo();
    EXPECT_FALSE(layer->hasLayerMask());
    expectPixelNear(pixel(*canvasOf(*layer).pixelBufferImage(CoordinateSpace::page), 1, 1), {0, 0, 0.5, 0.5});

    auto fillLayer = ContentLayer::make();
    page->rootLayer()->addLayer(fillLayer);
    fillLayer->setContentCanvas(qik::FillCanvas::make());
    // A fill has no pixel buffer to take an alpha from, so the call throws.
    EXPECT_EQ(codeOf([&] { fillLayer->extractLayerMask(); }), 702);
}

TEST_F(LayerOpsTest, RasterizingAFillLayer) {
    auto layer = ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto fill = qik::FillCanvas::make();
    layer->setContentCanvas(fill);
    fill->fillGenerator()->setColor({0, 0, 1, 1});
    fill->setFeather(3);
    layer->setLocks(EditingLocks::positionLocked);
    settle();
    ASSERT_TRUE(layer->canRasterizeFill());
    EXPECT_TRUE(layer->canBeRasterized());
    layer->rasterizeFill();
    const auto* canvas = dynamic_cast<const qik::PaintableImageCanvas*>(layer->contentCanvas().get());
    ASSERT_TRUE(canvas);
    // A fill has no size of its own, so its pixels cover the whole 16 by 16 page.
    EXPECT_EQ(canvas->contentExtent(), (cg::Rect{0, 0, 16, 16}));
    EXPECT_EQ(canvas->locks(), EditingLocks::positionLocked);
    // The feather moves to the new canvas as a setting, as the locks do, and so can still be
    // changed after rasterizing.
    EXPECT_DOUBLE_EQ(canvas->feather(), 3);
    um.runLoopCycle();
    EXPECT_EQ(um.undoActionName(), "Rasterize Fill");
    um.undo();
    EXPECT_EQ(layer->contentCanvas(), fill);

    layer->setLocks(EditingLocks::contentLocked);
    EXPECT_FALSE(layer->canRasterizeFill());
}

TEST_F(LayerOpsTest, RasterizingEffectsWithoutEffectsDoesNothing) {
    auto layer = pixelLayer(page, kRed, {0, 0, 4, 4});
    settle();
    const auto canvas = layer->contentCanvas();
    layer->rasterizeEffects();
    // The same canvas object must remain, and with nothing to rasterize no undo step may appear.
    EXPECT_EQ(layer->contentCanvas(), canvas);
    um.runLoopCycle();
    EXPECT_FALSE(um.canUndo());
    // A layer without a page throws even though it has no effects either, so the page is asked for
    // before the effects are looked at.
    EXPECT_EQ(codeOf([] { ContentLayer::make()->rasterizeEffects(); }), 702);
}

} // namespace
