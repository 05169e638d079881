/*
 * Pins how a layer's or mask's coverage becomes the page's selection, and how selected content
 * becomes a new layer, by copying or by cutting. The cases build a small page, call the function
 * under test and then sample single points of the mask or of a rendered layer. Most content and
 * selections cover x from 0 to 4, so x = 1 reads the covered half and x = 6 the other. Where undo
 * is checked, the undo manager's loop cycle is run before the action name is read or undo is
 * called.
 */
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/LayersFromSelection.hpp"
#include "QuorvinImageKit/Page/SelectionFromTransparency.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

using namespace qiktest;

namespace {

constexpr cg::Rect kSelectionPage{0, 0, 8, 8};
constexpr cg::Rect kSelectionFromLeft{0, 0, 4, 8};
// One and a half steps of an 8-bit channel, about 0.0059. A half stored as 128/255 = 0.502 still
// passes as 0.5, while a value two steps off fails.
constexpr float kSelectionTolerance = 1.5f / 255;

// Reads the fourth component of the layer's rendered output, so the checks see what the layer
// shows rather than what its canvas stores.
float alphaAt(const qik::ImageLayer& layer, double x, double y) {
    return pixel(layer.outputImage(qic::RenderContext::defaultContext()), x, y)[3];
}

} // namespace

TEST(SelectionFromTransparency, HalfTransparentPixelsAreHalfSelected) {
    auto page = smallPage();
    auto layer = pixelLayer(page, {0.5f, 0, 0, 0.5f}, kSelectionFromLeft);
    auto& selection = *page->selectionMask();
    EXPECT_TRUE(canSetSelectionFromTransparency(*page, canvasOf(*layer)));

    setSelectionFromTransparencyOfImageProvider(*page, *layer);
    EXPECT_NEAR(maskValue(selection, 1, 4), 0.5f, kSelectionTolerance);
    EXPECT_NEAR(maskValue(selection, 6, 4), 0, kSelectionTolerance);
    // A point far outside the page reads the mask's background, which has to be unselected too.
    EXPECT_NEAR(maskValue(selection, 30, 30), 0, kSelectionTolerance);
    EXPECT_EQ(selection.backgroundColor().grayComponent, 0.0f);

    auto* um = selection.undoManager();
    um->runLoopCycle();
    EXPECT_EQ(um->undoActionName(), "Set Selection Mask");
    um->undo();
    EXPECT_TRUE(selection.isEmpty()) << "one undo step";
}

TEST(SelectionFromTransparency, ContentBeyondThePageIsKeptAsFarAsItReaches) {
    auto page = smallPage();
    // The content spans x from -4 to 4, so x = -2 lies off the page and must still be selected,
    // while -6 lies beyond the content itself.
    auto layer = pixelLayer(page, {0, 0, 1, 1}, {-4, 0, 8, 8});
    setSelectionFromTransparency(*page, canvasOf(*layer));
    auto& selection = *page->selectionMask();
    EXPECT_NEAR(maskValue(selection, -2, 4), 1, kSelectionTolerance);
    EXPECT_NEAR(maskValue(selection, 2, 4), 1, kSelectionTolerance);
    EXPECT_NEAR(maskValue(selection, 6, 4), 0, kSelectionTolerance);
    EXPECT_NEAR(maskValue(selection, -6, 4), 0, kSelectionTolerance);
}

TEST(SelectionFromTransparency, AMaskCanvasIsCopiedWithItsBackground) {
    auto page = smallPage();
    auto saved = qik::AlphaChannel::make();
    page->addSavedSelectionMask(saved, 0);
    // The saved mask holds 0.2 in the left half and 1 everywhere else, so a copy that dropped the
    // background would read 0 instead of 1 at x = 6.
    paintMask(*saved, kSelectionFromLeft, 0.2f, 1);
    setSelectionFromTransparency(*page, *saved->canvas());
    auto& selection = *page->selectionMask();
    // The selection must own a canvas of its own; sharing the saved mask's would let later edits
    // of the selection change the saved one.
    EXPECT_NE(selection.canvas(), saved->canvas());
    EXPECT_NEAR(maskValue(selection, 1, 4), 0.2f, kSelectionTolerance);
    EXPECT_NEAR(maskValue(selection, 6, 4), 1, kSelectionTolerance);
    EXPECT_NEAR(maskValue(selection, 30, 30), 1, kSelectionTolerance) << "white outside the mask's pixels";
    selection.undoManager()->runLoopCycle();
    EXPECT_EQ(selection.undoManager()->undoActionName(), "Set Selection Mask");
}

TEST(SelectionFromTransparency, ASourceWithoutContentIsRefused) {
    auto page = smallPage();
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto& selection = *page->selectionMask();
    // An existing selection is set first, to show that the refusal with code 900 comes before
    // anything is cleared or recorded for undo.
    paintMask(selection, kSelectionFromLeft, 1, 0);
    EXPECT_FALSE(canSetSelectionFromTransparency(*page, canvasOf(*layer)));
    EXPECT_EQ(errorCode([&] { setSelectionFromTransparencyOfImageProvider(*page, *layer); }), 900);
    selection.undoManager()->runLoopCycle();
    EXPECT_FALSE(selection.undoManager()->canUndo());
    EXPECT_NEAR(maskValue(selection, 1, 4), 1, kSelectionTolerance);
}

TEST(LayersFromSelection, CopyingANeutralSelectionTakesTheWholeLayer) {
    auto page = smallPage();
    auto below = pixelLayer(page, {0, 1, 0, 1}, kSelectionPage);
    auto source = pixelLayer(page, {1, 0, 0, 1}, kSelectionFromLeft);
    // A layer on top of the source tells "directly above the source" (index 2) from "at the top of
    // the stack" (index 3).
    auto above = pixelLayer(page, {0, 0, 1, 1}, {0, 0, 1, 1});
    EXPECT_TRUE(canAddLayerWithSelectedContent(*page, *source));
    EXPECT_FALSE(canAddLayerByCuttingSelectedContent(*page, *source)) << "nothing to cut without a selection";
    // Closes the setup's undo group, so that the undo below takes back the copy alone, from four
    // layers to three.
    page->undoManager()->runLoopCycle();

    auto copy = addLayerWithSelectedContent(*page, source);
    const auto& layers = page->rootLayer()->layers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[2], copy) << "directly above the source";
    EXPECT_EQ(layers[3], above);
    expectPixelNear(pixel(copy->outputImage(qic::RenderContext::defaultContext()), 1, 4), {1, 0, 0, 1});
    EXPECT_NEAR(alphaAt(*copy, 6, 4), 0, kSelectionTolerance);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "New Layer by Copying Selection");
    page->undoManager()->undo();
    EXPECT_EQ(page->rootLayer()->layerCount(), 3);
}

TEST(LayersFromSelection, HalfSelectedPixelsAreCopiedAndCutHalfTransparent) {
    for (bool cutting : {false, true}) {
        SCOPED_TRACE(cutting ? "cut" : "copy");
        auto page = smallPage();
        auto group = qik::GroupLayer::make();
        // The group is not at the bottom of the page, and the source is at index 1 inside it, so
        // index 2 of the group is right only if the new layer joins the source's own parent.
        pixelLayer(page, {0, 1, 0, 1}, kSelectionPage);
        page->rootLayer()->addLayer(group);
        auto first = pixelLayer(page, {0, 0, 1, 1}, kSelectionPage, group);
        auto source = pixelLayer(page, {1, 0, 0, 1}, kSelectionPage, group);
        paintMask(*page->selectionMask(), kSelectionFromLeft, 0.5f, 0);
        page->undoManager()->runLoopCycle();

        auto made =
            cutting ? addLayerByCuttingSelectedContent(*page, source) : addLayerWithSelectedContent(*page, source);
        ASSERT_EQ(group->layerCount(), 3);
        EXPECT_EQ(group->layer(2), made) << "above the source inside its group";
        EXPECT_NEAR(alphaAt(*made, 1, 4), 0.5f, kSelectionTolerance);
        EXPECT_NEAR(alphaAt(*made, 6, 4), 0, kSelectionTolerance);
        // Opaque content under a 0.5 selection gives the new layer 1 × 0.5 = 0.5. Cutting leaves
        // the source 1 × (1 - 0.5) = 0.5, while copying leaves it at 1. At x = 6 the selection is
        // 0, so the source keeps its full alpha either way.
        EXPECT_NEAR(alphaAt(*source, 1, 4), cutting ? 0.5f : 1, kSelectionTolerance);
        EXPECT_NEAR(alphaAt(*source, 6, 4), 1, kSelectionTolerance);

        page->undoManager()->runLoopCycle();
        EXPECT_EQ(page->undoManager()->undoActionName(),
                  cutting ? "New Layer by Cutting Selection" : "New Layer by Copying Selection");
        page->undoManager()->undo();
        EXPECT_EQ(group->layerCount(), 2) << "one undo step";
        // The same single undo must also give the cut pixels back to the source, not just remove
        // the new layer.
        EXPECT_NEAR(alphaAt(*source, 1, 4), 1, kSelectionTolerance);
    }
}

TEST(LayersFromSelection, ASelectionBesideTheContentGivesAnEmptyLayer) {
    auto page = smallPage();
    auto source = pixelLayer(page, {1, 0, 0, 1}, kSelectionFromLeft);
    // Selection and content only meet at the edge x = 4. The copy still succeeds and adds a layer,
    // one that is transparent where the source has pixels.
    paintMask(*page->selectionMask(), {4, 0, 4, 8}, 1, 0);
    auto copy = addLayerWithSelectedContent(*page, source);
    EXPECT_EQ(page->rootLayer()->layer(1), copy);
    EXPECT_NEAR(alphaAt(*copy, 1, 4), 0, kSelectionTolerance);
}

TEST(LayersFromSelection, LocksAndMissingOwnersAreRefused) {
    auto page = smallPage();
    auto source = pixelLayer(page, {1, 0, 0, 1}, kSelectionFromLeft);
    paintMask(*page->selectionMask(), kSelectionFromLeft, 1, 0);
    EXPECT_TRUE(canAddLayerByCuttingSelectedContent(*page, *source));
    // Cutting has to erase pixels of the source, so either lock forbids it; copying only reads
    // them.
    for (auto lock : {qik::EditingLocks::contentLocked, qik::EditingLocks::editingLocked}) {
        source->setLocks(lock);
        EXPECT_FALSE(canAddLayerByCuttingSelectedContent(*page, *source));
        EXPECT_TRUE(canAddLayerWithSelectedContent(*page, *source)) << "copying stays allowed";
    }

    // This layer is never added to the page, so there is no parent to put a new layer into; both
    // calls fail with 701.
    auto loose = qik::ContentLayer::make();
    EXPECT_FALSE(canAddLayerWithSelectedContent(*page, *loose));
    EXPECT_FALSE(canAddLayerByCuttingSelectedContent(*page, *loose));
    EXPECT_EQ(errorCode([&] { addLayerWithSelectedContent(*page, loose); }), 701);
    EXPECT_EQ(errorCode([&] { addLayerByCuttingSelectedContent(*page, loose); }), 701);

    auto fill = qik::ContentLayer::make();
    fill->setContentCanvas(qik::FillCanvas::make());
    page->rootLayer()->addLayer(fill);
    EXPECT_EQ(errorCode([&] { addLayerByCuttingSelectedContent(*page, fill); }), 701)
        << "generated content cannot be cut";
    // Still the source and the fill: the refused cut has added no layer.
    EXPECT_EQ(page->rootLayer()->layerCount(), 2);
    auto copied = addLayerWithSelectedContent(*page, fill);
    EXPECT_EQ(page->rootLayer()->layer(2), copied) << "copying generated content gives pixels";
    EXPECT_NEAR(alphaAt(*copied, 1, 4), 1, kSelectionTolerance);
    // The fill is limited by the selection, which covers the left half only.
    EXPECT_NEAR(alphaAt(*copied, 6, 4), 0, kSelectionTolerance);
}

TEST(SelectionFromTransparency, ALockedSelectionKeepsItsClearingRecorded) {
    auto page = smallPage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, kSelectionFromLeft);
    auto& selection = *page->selectionMask();
    paintMask(selection, {4, 0, 4, 8}, 1, 0);
    selection.canvas()->setLocks(qik::EditingLocks::contentLocked);
    auto* um = selection.undoManager();
    // Drops what the setup recorded, so the undo below can only take back what the refused call
    // did.
    um->removeAllActions();

    // Unlike a source without content, a locked mask fails with 210 only after the old selection
    // has been cleared. The clearing must therefore be on the undo stack, and undoing it brings
    // back the right half.
    EXPECT_EQ(errorCode([&] { setSelectionFromTransparencyOfImageProvider(*page, *layer); }), 210);
    EXPECT_TRUE(selection.canvas()->isBlack()) << "cleared and inverted before the refused write";
    um->runLoopCycle();
    um->undo();
    EXPECT_NEAR(maskValue(selection, 6, 4), 1, kSelectionTolerance);
    EXPECT_NEAR(maskValue(selection, 1, 4), 0, kSelectionTolerance);
}
