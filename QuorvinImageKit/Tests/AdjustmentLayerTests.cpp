/*
 * Exercises an adjustment layer together with the invert filter it carries. The layer and its
 * filter mirror opacity and blend mode in both directions, and the layer learns of filter changes
 * by being the filter's change observer. The fixture's cases check that pairing above a red layer,
 * through undo, masking, clipping and copying, while the plain cases drive a filter on its own. A
 * run-loop cycle closes the open undo step, so the tests run one before they call undo.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qiktest;
using qik::AdjustmentLayer;
using qik::InvertFilter;

// Stands in for a viewer and keeps the rectangles in order of arrival, so a test can look at the
// latest one or clear the list and check that nothing more comes.
class Invalidations final : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// The members initialise in declaration order: the page must exist before the red layer goes into
// it, and the adjustment layer is added last so that it lies on top.
class AdjustmentLayerTest : public ::testing::Test {
protected:
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> below = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
    std::shared_ptr<AdjustmentLayer> layer = [this] {
        auto l = AdjustmentLayer::make();
        page->rootLayer()->addLayer(l);
        // Drops the step left by adding the layers, so that the first undo in a test reaches the
        // test's own change.
        page->undoManager()->removeAllActions();
        return l;
    }();
};

TEST_F(AdjustmentLayerTest, NewLayerImposesItsDefaultsOnTheFilter) {
    auto filter = InvertFilter::make();
    // Both values differ from the defaults on purpose; otherwise the checks below would pass even
    // if the layer left the filter as it was.
    filter->setOpacity(0.3);
    filter->setBlendMode(qic::BlendMode::multiply);
    auto fresh = AdjustmentLayer::make(filter);
    EXPECT_EQ(fresh->adjustmentFilter(), filter);
    EXPECT_DOUBLE_EQ(filter->opacity(), 1);
    EXPECT_EQ(filter->blendMode(), qic::BlendMode::normal);
    EXPECT_FALSE(fresh->hasLayerMask());
    EXPECT_EQ(fresh->outputImageExtent(), cg::Rect::infinite());
    EXPECT_EQ(fresh->defaultViewSettings().at(std::string(qik::ImageLayer::targetCanvasSelectorKey)), "Mask");
}

TEST_F(AdjustmentLayerTest, LayerAndFilterBlendingStayInStepBothWaysWithTheLayersUndo) {
    EXPECT_EQ(layer->adjustmentFilter()->page(), page);
    layer->setOpacity(0.5);
    layer->setBlendMode(qic::BlendMode::screen);
    EXPECT_DOUBLE_EQ(layer->adjustmentFilter()->opacity(), 0.5);
    EXPECT_EQ(layer->adjustmentFilter()->blendMode(), qic::BlendMode::screen);
    // Both setters ran within one cycle, so they form one step and the single undo below reverts
    // opacity and blend mode together.
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_EQ(layer->blendMode(), qic::BlendMode::normal);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);
    EXPECT_DOUBLE_EQ(layer->adjustmentFilter()->opacity(), 1);
    EXPECT_EQ(layer->adjustmentFilter()->blendMode(), qic::BlendMode::normal);

    // A change made in the filter's own panel becomes the layer's, undoably.
    Counter opacityNotices(qik::ImageLayer::opacityDidChangeNotification, layer->notificationObject());
    layer->adjustmentFilter()->setOpacity(0.2);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.2);
    // One change gives one notice: handing the value from the filter to the layer must not echo
    // back and post a second time.
    EXPECT_EQ(opacityNotices.count, 1);
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);
    EXPECT_DOUBLE_EQ(layer->adjustmentFilter()->opacity(), 1);
}

TEST_F(AdjustmentLayerTest, FilterChangesInvalidateEverything) {
    auto viewer = std::make_shared<Invalidations>();
    layer->addImageConsumer(viewer);
    layer->adjustmentFilter()->setTurnedOn(false);
    ASSERT_FALSE(viewer->rects.empty());
    EXPECT_EQ(viewer->rects.back(), cg::Rect::infinite());
    // A filter that is no longer the layer's reports nothing to it.
    auto old = layer->adjustmentFilter();
    layer->setAdjustmentFilter(InvertFilter::make());
    // Cleared only after the swap, because replacing the filter may itself invalidate; what counts
    // is what the old filter sends from here on.
    viewer->rects.clear();
    old->setTurnedOn(true);
    EXPECT_TRUE(viewer->rects.empty());
    EXPECT_FALSE(old->changeObserver());
}

TEST_F(AdjustmentLayerTest, RendersTheFilteredCompositeBelowLimitedByTheMaskWhileOn) {
    // Red (1, 0, 0) inverted is cyan (0, 1, 1), so this pixel shows the adjustment at full
    // strength.
    expectPixelNear(pixel(composite(*page), 5, 5), {0, 1, 1, 1});

    layer->setHasLayerMask(true);
    // With no pixels in the mask its background decides everywhere: 0 hides the adjustment and the
    // red below shows through.
    layer->layerMask()->setBackgroundColor(qic::PixelGray32{0.0f});
    expectPixelNear(pixel(composite(*page), 5, 5), {1, 0, 0, 1});
    // The black mask stays in place but is switched off, so the adjustment applies in full again.
    layer->setMaskTurnedOn(false);
    expectPixelNear(pixel(composite(*page), 5, 5), {0, 1, 1, 1});

    layer->setMaskTurnedOn(true);
    layer->layerMask()->setBackgroundColor(qic::PixelGray32{1.0f});
    layer->setOpacity(0.5);
    // Half cyan over red gives 0.5 in each colour channel: 0.5 · 0 + 0.5 · 1 for red, and 0.5 · 1
    // + 0.5 · 0 for green and blue. The tolerance leaves room for 8-bit rounding.
    expectPixelNear(pixel(composite(*page), 5, 5), {0.5f, 0.5f, 0.5f, 1}, 2.0f / 255);
}

TEST_F(AdjustmentLayerTest, BaseLayerIsTheNearestUnclippedLayerBelow) {
    // A layer that is not clipped has no base, even with a layer directly below it.
    EXPECT_FALSE(layer->baseLayer());
    auto clippedA = qik::ContentLayer::make();
    auto clippedB = qik::ContentLayer::make();
    // Indices 1 and 2 put the two clipped layers between the red layer and the adjustment, so the
    // search has to pass over both.
    page->rootLayer()->addLayer(clippedA, 1);
    page->rootLayer()->addLayer(clippedB, 2);
    clippedA->setClipped(true);
    clippedB->setClipped(true);
    layer->setClipped(true);
    EXPECT_EQ(layer->baseLayer(), below);
    auto detached = AdjustmentLayer::make();
    detached->setClipped(true);
    // Clipped but in no parent, the layer has nothing below it to search and reports no base.
    EXPECT_FALSE(detached->baseLayer());
}

TEST_F(AdjustmentLayerTest, CopyHasItsOwnFilterWithEqualSettings) {
    layer->setOpacity(0.6);
    layer->adjustmentFilter()->setTitle("Negative");
    auto copy = std::dynamic_pointer_cast<AdjustmentLayer>(layer->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->adjustmentFilter(), layer->adjustmentFilter());
    EXPECT_TRUE(std::dynamic_pointer_cast<InvertFilter>(copy->adjustmentFilter()));
    EXPECT_EQ(copy->adjustmentFilter()->identifier(), layer->adjustmentFilter()->identifier());
    EXPECT_EQ(copy->adjustmentFilter()->title(), std::optional<std::string>("Negative"));
    EXPECT_DOUBLE_EQ(copy->adjustmentFilter()->opacity(), 0.6);
    // The copied filter must report to the copy, not to the source layer. The cast turns the layer
    // pointer into its observer base, the type the filter hands back.
    EXPECT_EQ(copy->adjustmentFilter()->changeObserver().get(), static_cast<qik::FilterChangeObserver*>(copy.get()));
    copy->adjustmentFilter()->setOpacity(0.1);
    EXPECT_DOUBLE_EQ(copy->opacity(), 0.1);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.6);
}

// ---- the invert adjustment

TEST(InvertFilter, InvertsColoursKeepsAlphaAndWritesOnlyItsType) {
    auto page = qik::Page::make();
    auto filter = InvertFilter::make();
    // Needed for the filter to do anything: without a page, apply returns its input, as the next
    // test shows.
    filter->setPage(page);
    // Colour (0.1, 0.2, 0.3) at alpha 0.5; pixels read back premultiplied.
    const ci::Image input = solid({0.1f, 0.2f, 0.3f, 0.5f}, {0, 0, 4, 4});
    const ci::Image once = filter->apply(input, nullptr);
    // The inversion works on the unpremultiplied colour: (1 − 0.1) · 0.5 = 0.45, then 0.8 · 0.5 =
    // 0.4 and 0.7 · 0.5 = 0.35. Inverting the premultiplied values would give other numbers.
    expectPixelNear(pixel(once, 1, 1), {0.45f, 0.4f, 0.35f, 0.5f});
    expectPixelNear(pixel(filter->apply(once, nullptr), 1, 1), {0.05f, 0.1f, 0.15f, 0.5f});

    // Through the blend path (opacity below 1) the transparency is kept too.
    filter->setOpacity(0.5);
    // Halfway between the premultiplied input and its inverse: (0.05 + 0.45) / 2, (0.1 + 0.4) / 2
    // and (0.15 + 0.35) / 2 all come to 0.25.
    expectPixelNear(pixel(filter->apply(input, nullptr), 1, 1), {0.25f, 0.25f, 0.25f, 0.5f}, 2.0f / 255);

    const auto form = fnd::PropertyListEncoder{}.encodeValue(*InvertFilter::make());
    ASSERT_TRUE(form.getIf<fnd::plist::Dictionary>());
    // A filter with default settings writes no entry for them, which leaves the type alone.
    EXPECT_EQ(form.getIf<fnd::plist::Dictionary>()->size(), 1u);
    EXPECT_EQ(*form.getIf<fnd::plist::Dictionary>()->find("Type"), fnd::plist::Value("Invert"));
}

TEST(InvertFilter, WithoutAPageTheInputComesBackUnchanged) {
    auto filter = InvertFilter::make();
    const ci::Image input = solid({1, 0, 0, 1}, {0, 0, 2, 2});
    expectPixelNear(pixel(filter->apply(input, nullptr), 1, 1), {1, 0, 0, 1});
}

TEST(InvertFilter, SettersClampReportAndSkipUnchangedValues) {
    struct Observer final : qik::FilterChangeObserver {
        void filterWillChange(qik::Filter&) override { ++will; }
        void filterDidChange(qik::Filter&) override { ++did; }
        int will = 0;
        int did = 0;
    };
    auto observer = std::make_shared<Observer>();
    auto filter = InvertFilter::make();
    filter->setChangeObserver(observer);
    Counter blending(qik::Filter::blendingDidChangeNotification, filter.get());
    // A new filter is already on, so this sets the value it has and must stay silent.
    filter->setTurnedOn(true);
    EXPECT_EQ(observer->will + observer->did, 0);
    filter->setTurnedOn(false);
    EXPECT_EQ(observer->will, 1);
    EXPECT_EQ(observer->did, 1);
    // Clamped to 1, which is the current opacity, so the comparison has to come after the clamp
    // for no blending notice to go out.
    filter->setOpacity(1.7);
    EXPECT_DOUBLE_EQ(filter->opacity(), 1);
    EXPECT_EQ(blending.count, 0);
    filter->setOpacity(-0.2);
    EXPECT_DOUBLE_EQ(filter->opacity(), 0);
    filter->setBlendMode(qic::BlendMode::multiply);
    // The two notices are the opacity going from 1 to 0 and the change to multiply.
    EXPECT_EQ(blending.count, 2);
    filter->setTitle("t");
    EXPECT_EQ(blending.count, 2);
}

} // namespace

namespace {

TEST(InvertFilter, SwitchesAndBlendingAreUndoableOnTheFiltersPage) {
    auto page = qik::Page::make();
    auto filter = InvertFilter::make();
    filter->setPage(page);
    auto& undo = *page->undoManager();
    undo.removeAllActions();
    filter->setMaskTurnedOn(false);
    // Ends the first step here, so that the blend mode change below becomes a step of its own.
    undo.runLoopCycle();
    EXPECT_EQ(undo.undoActionName(), "Disable Filter Mask");
    filter->setBlendMode(qic::BlendMode::multiply);
    undo.runLoopCycle();
    EXPECT_EQ(undo.undoActionName(), "Change Filter Blend Mode");
    undo.undo();
    EXPECT_EQ(filter->blendMode(), qic::BlendMode::normal);
    undo.undo();
    EXPECT_TRUE(filter->isMaskTurnedOn());
    // With both steps undone, redo starts with the older one and switches the mask off again.
    undo.redo();
    EXPECT_FALSE(filter->isMaskTurnedOn());
}

} // namespace
