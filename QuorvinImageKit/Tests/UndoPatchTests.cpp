/*
 * Checks patches cut from a paintable canvas: which rectangle and depth they hold, and what the
 * canvas looks like once one is applied. Each test paints, cuts a patch with makeUndoPatch, paints
 * over it, hands the patch to canvas.undo and then reads single pixels back. The fixture builds a
 * fresh page and layer for each test and empties the undo stack before the test body starts.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/UndoPatch.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qiktest;
using qik::CoordinateSpace;
using qik::EditingLocks;

const ci::Color kUndoRed{1, 0, 0, 1};
const ci::Color kUndoBlue{0, 0, 1, 1};
const ci::Color kGreen{0, 1, 0, 1};

class UndoPatchTest : public ::testing::Test {
protected:
    std::shared_ptr<qik::Page> page = qik::Page::make();
    // Initialised after page, which the lambda uses, and before canvas, which refers into the
    // layer; reordering these members would break that.
    std::shared_ptr<qik::ContentLayer> layer = [this] {
        auto l = qik::ContentLayer::make();
        page->rootLayer()->addLayer(l);
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        return l;
    }();
    qik::PaintableCanvas& canvas = canvasOf(*layer);
    fnd::UndoManager& um = *page->undoManager();

    // Commits the union of the new rectangle and the old extent, so earlier paint survives: {0, 0,
    // 8, 4} followed by {0, 4, 8, 4} gives an 8 x 8 buffer.
    void paint(ci::Color color, const cg::Rect& rect) {
        canvas.setPixels(solid(color, rect).compositedOver(*canvasImage(rect)), rect.unionWith(extent()),
                         CoordinateSpace::pixelBuffer, 8);
    }
    // The result always holds an image, a clear one of the size of rect when there is no buffer,
    // so paint can dereference it unchecked.
    [[nodiscard]] std::optional<ci::Image> canvasImage(const cg::Rect& rect) const {
        auto image = canvas.pixelBufferImage(CoordinateSpace::pixelBuffer);
        return image ? *image : ci::Image::clear().cropped(rect);
    }
    [[nodiscard]] cg::Rect extent() const {
        return canvas.pixelBuffer() ? (*canvas.pixelBuffer())->image().extent() : cg::Rect::null();
    }
    // Needs an existing pixel buffer, as the image is dereferenced without a test.
    [[nodiscard]] Px at(double x, double y) const {
        return pixel(*canvas.pixelBufferImage(CoordinateSpace::pixelBuffer), x, y);
    }
};

TEST_F(UndoPatchTest, PatchOfTheLowerHalfRestoresTheLowerHalfInItsRows) {
    // Red in the lower half, blue in the upper half of an 8 x 8 buffer.
    paint(kUndoRed, {0, 0, 8, 4});
    paint(kUndoBlue, {0, 4, 8, 4});
    const auto patch = canvas.makeUndoPatch({0, 0, 8, 4});
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->extent(), (cg::Rect{0, 0, 8, 4}));
    EXPECT_EQ(patch->cropRect(), (cg::Rect{0, 0, 8, 8}));
    EXPECT_EQ(patch->bitDepth(), 8);
    ASSERT_TRUE(patch->tiffData());

    paint(kGreen, {0, 0, 8, 8});
    canvas.undo(*patch);
    expectPixelNear(at(1, 1), {1, 0, 0, 1});
    // Just below the patch's upper edge at y = 4, so a patch restored into the wrong rows would
    // show here.
    expectPixelNear(at(6, 3.5), {1, 0, 0, 1});
    expectPixelNear(at(1, 6), {0, 1, 0, 1});
}

TEST_F(UndoPatchTest, ReversePatchRedoesAndUndoesAgain) {
    paint(kUndoRed, {0, 0, 4, 4});
    const auto patch = canvas.makeUndoPatch({1, 1, 2, 2});
    paint(kUndoBlue, {0, 0, 4, 4});
    um.runLoopCycle();
    // Drops the paint actions, so that um.undo() below reverses the patch and not a paint.
    um.removeAllActions();

    canvas.undo(*patch);
    um.runLoopCycle();
    expectPixelNear(at(1.5, 1.5), {1, 0, 0, 1});
    // Outside the patch, which spans 1 to 3 on both axes, so the later blue stays.
    expectPixelNear(at(0.5, 0.5), {0, 0, 1, 1});
    um.undo();
    expectPixelNear(at(1.5, 1.5), {0, 0, 1, 1});
    um.redo();
    expectPixelNear(at(1.5, 1.5), {1, 0, 0, 1});
}

TEST_F(UndoPatchTest, PatchesWithoutPixels) {
    // Cut before anything was painted: applying it leaves no buffer.
    const auto blank = canvas.makeUndoPatch({0.5, 0.5, 3, 3});
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->bitDepth());
    EXPECT_FALSE(blank->tiffData());
    EXPECT_FALSE(blank->image());
    // 0.5 to 3.5 is widened outwards to whole pixels, 0 to 4.
    EXPECT_EQ(blank->changedRect(), (cg::Rect{0, 0, 4, 4}));
    paint(kUndoRed, {0, 0, 4, 4});
    canvas.undo(*blank);
    EXPECT_FALSE(canvas.pixelBuffer());

    // Outside the buffer: nothing stored; applying it crops back to the old buffer.
    paint(kUndoRed, {0, 0, 4, 4});
    const auto outside = canvas.makeUndoPatch({10, 10, 2, 2});
    EXPECT_TRUE(outside->extent().isNull());
    EXPECT_FALSE(outside->tiffData());
    canvas.setPixels(solid(kUndoBlue, {0, 0, 8, 8}).compositedOver(*canvasImage({})), {0, 0, 8, 8},
                     CoordinateSpace::pixelBuffer, 8);
    EXPECT_EQ(extent(), (cg::Rect{0, 0, 8, 8}));
    canvas.undo(*outside);
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{0, 0, 4, 4}));
    // Still blue: the patch held no pixels, so only the size goes back, not the earlier red.
    expectPixelNear(at(1, 1), {0, 0, 1, 1});
}

TEST_F(UndoPatchTest, ContentLockedCanvasIsPatchedAndRelocked) {
    paint(kUndoRed, {0, 0, 4, 4});
    const auto patch = canvas.makeUndoPatch({0, 0, 4, 4});
    paint(kUndoBlue, {0, 0, 4, 4});
    layer->setLocks(EditingLocks::contentLocked);
    // Created after setLocks so that the test's own locking is not counted; the two posts expected
    // below come from canvas.undo lifting the lock and setting it again.
    Counter lockPosts(qik::PaintableCanvas::locksDidChangeNotification, canvas.notificationObject());
    canvas.undo(*patch);
    expectPixelNear(at(1, 1), {1, 0, 0, 1});
    EXPECT_EQ(canvas.locks(), EditingLocks::contentLocked);
    EXPECT_EQ(lockPosts.count, 2);
}

TEST_F(UndoPatchTest, SixteenBitPatchKeepsItsDepth) {
    canvas.setPixels(solid({0.25, 0.5, 0.75, 1}, {0, 0, 3, 3}), {0, 0, 3, 3}, CoordinateSpace::pixelBuffer, 16);
    const auto patch = canvas.makeUndoPatch({0, 0, 3, 3});
    EXPECT_EQ(patch->bitDepth(), 16);
    // Commits at 8 bits, so the depth of 16 found afterwards can only come from the patch.
    paint(kUndoRed, {0, 0, 3, 3});
    canvas.undo(*patch);
    EXPECT_EQ((*canvas.pixelBuffer())->bitDepth(), 16);
    // Tight enough to expose a pass through 8 bits: 0.25 would become 64/255, about 0.251, which
    // is off by some ten times the tolerance.
    expectPixelNear(at(1, 1), {0.25, 0.5, 0.75, 1}, 1e-4f);
}

TEST_F(UndoPatchTest, UndecodableDataIsAnInternalInconsistency) {
    paint(kUndoRed, {0, 0, 4, 4});
    const auto patch = qik::UndoPatch::make(std::nullopt, 8, {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 4, 4});
    // Only a patch the canvas made carries data; bytes that are not an image fail.
    auto broken =
        qik::UndoPatch::make(*(*canvas.pixelBuffer())->cgImage().copyWithColorSpace(cg::ColorSpace::deviceRGB()), 8,
                             {0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4});
    // Overwrites the patch's stored bytes in place, keeping their length, so that only decoding
    // can fail.
    auto& data = const_cast<std::vector<std::uint8_t>&>(*broken->tiffData());
    std::fill(data.begin(), data.end(), std::uint8_t{0x5a});
    try {
        (void)broken->image();
        ADD_FAILURE();
    } catch (const qik::ImageKitError& e) {
        EXPECT_EQ(e.code(), 702);
    }
    EXPECT_THROW(canvas.undo(*broken), qik::ImageKitError);
    // The failed undo must leave the canvas as it was, still red.
    expectPixelNear(at(1, 1), {1, 0, 0, 1});
    EXPECT_FALSE(patch->tiffData());
}

} // namespace
