/*
 * Drives a paintable canvas through its public calls and checks the buffer, placement, rendered
 * output, notifications and undo records that result. A write hands the canvas a picture and a
 * dirty rectangle in page coordinates; the canvas keeps a buffer trimmed to the visible pixels
 * plus a transform that places it on the page, and outputImage joins the two again. Changes gather
 * in the page's undo manager until runLoopCycle closes them into one undoable step, so the tests
 * call it before they read action names, count steps or undo. The later tests watch what a small
 * write costs on a large buffer and whether other holders of that buffer are disturbed.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/ImageGraph/RecipeBuild.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace qiktest;
using qik::CoordinateSpace;
using qik::EditingLocks;
using qik::ImageKitError;
using qik::PaintableCanvas;

// googletest builds a fresh fixture for each test, so no page, lock or undo step carries over. The
// members depend on their declaration order: the layer's initialiser uses page, and canvas is a
// reference obtained from layer, so moving one above the member it needs would read an unbuilt
// object.
class CanvasTest : public ::testing::Test {
protected:
    std::shared_ptr<qik::Page> page = qik::Page::make();
    // Adding the layer is itself undoable. The cycle closes that step and removeAllActions drops
    // it, so a test that expects canUndo() to be false or compares undo counts starts from an
    // empty history.
    std::shared_ptr<qik::ContentLayer> layer = [this] {
        auto l = qik::ContentLayer::make();
        page->rootLayer()->addLayer(l);
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        return l;
    }();
    PaintableCanvas& canvas = canvasOf(*layer);

    // Writes at 8 bits per channel and leaves the undo step open. Two writes without a
    // runLoopCycle between them would be undone together.
    void write(const ci::Image& image, const cg::Rect& dirty, CoordinateSpace space = CoordinateSpace::page) {
        canvas.setPixels(image, dirty, space, 8);
    }
    // Turns the outcome of a call into a number: the error's code, or 0 when nothing is thrown.
    // Exceptions of other types pass through and fail the test.
    int codeOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const ImageKitError& e) {
            return e.code();
        }
        return 0;
    }
};

// The write calls are not wrapped in codeOf, so a lock error would escape and fail the test.
// Passing therefore shows that a null rectangle, or one of zero width such as {5, 5, 0, 10},
// returns before the locks are consulted.
TEST_F(CanvasTest, NullOrEmptyDirtyRectangleDoesNothingEvenWhenLocked) {
    layer->setLocks(EditingLocks::editingLocked);
    Counter changes(PaintableCanvas::pixelBufferDidChangeNotification, canvas.notificationObject());
    write(ci::Image::white(), cg::Rect::null());
    write(ci::Image::white(), {5, 5, 0, 10});
    EXPECT_FALSE(canvas.pixelBuffer());
    EXPECT_EQ(changes.count, 0);
}

TEST_F(CanvasTest, RefusedWritesChangeNothing) {
    // Infinite is refused before the locks are looked at.
    layer->setLocks(EditingLocks::contentLocked);
    // The content lock is in force here, so 702 instead of the lock's 210 is what proves the order
    // of the two checks.
    EXPECT_EQ(codeOf([&] { write(ci::Image::white(), cg::Rect::infinite()); }), 702);
    EXPECT_EQ(codeOf([&] { write(ci::Image::white(), {0, 0, 4, 4}); }), 210);
    layer->setLocks(EditingLocks::editingLocked);
    EXPECT_EQ(codeOf([&] { write(ci::Image::white(), {0, 0, 4, 4}); }), 210);
    EXPECT_FALSE(canvas.pixelBuffer());
    // The same write that was refused twice goes through once the locks are cleared, which pins
    // the 210 on the locks and not on the picture or rectangle.
    layer->setLocks({});
    EXPECT_EQ(codeOf([&] { write(ci::Image::white(), {0, 0, 4, 4}); }), 0);
    EXPECT_TRUE(canvas.pixelBuffer());
}

TEST_F(CanvasTest, WritesLandAtTheirPagePosition) {
    // An unbounded colour is limited by the dirty rectangle (and the page).
    auto free = qik::PaintableImageCanvas::make();
    free->setTitle("Layer 1");
    // This canvas was never given to a layer or page, so the dirty rectangle alone bounds the
    // infinite colour: the buffer is 5 × 5 and its offset is the rectangle's origin.
    free->setPixels(ci::Image::constant({1, 0, 0, 1}), {10, 10, 5, 5}, CoordinateSpace::page, 8);
    ASSERT_TRUE(free->pixelBuffer());
    EXPECT_EQ((*free->pixelBuffer())->size(), (qic::IntegralSize{5, 5}));
    EXPECT_EQ(free->pixelBufferTransform().offset(), (cg::Vector{10, 10}));

    // Under a translation the page rectangle maps back into the buffer and out again.
    canvas.setPixelBufferTransform(qik::PixelBufferTransformAffine(cg::Vector{100, 50}));
    // With the offset at (100, 50), page point (120, 60) is buffer point (20, 10). Trimming then
    // drops the empty 20 columns and 10 rows, and the offset grows by as much, to (120, 60), so
    // the pixels stay where they were on the page.
    write(solid({0, 0, 1, 1}, {120, 60, 10, 10}), {120, 60, 10, 10});
    ASSERT_TRUE(canvas.pixelBuffer());
    EXPECT_EQ((*canvas.pixelBuffer())->size(), (qic::IntegralSize{10, 10}));
    EXPECT_EQ(canvas.pixelBufferTransform().offset(), (cg::Vector{120, 60}));
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{120, 60, 10, 10}));
    expectPixelNear(pixel(canvas.outputImage({}), 125, 65), {0, 0, 1, 1});
}

TEST_F(CanvasTest, BuffersAreNamedAfterTheCanvasAndTrimmedToVisiblePixels) {
    canvas.setTitle("Layer 1");
    // The transparent backing makes the picture 20 × 20 while just 2 × 3 pixels of it are visible.
    // The buffer's size must follow the visible pixels and not the dirty rectangle.
    write(solid({0, 1, 0, 1}, {4, 4, 2, 3}).compositedOver(solid({0, 0, 0, 0}, {0, 0, 20, 20})), {0, 0, 20, 20});
    ASSERT_TRUE(canvas.pixelBuffer());
    EXPECT_EQ((*canvas.pixelBuffer())->size(), (qic::IntegralSize{2, 3}));
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{4, 4, 2, 3}));
    // Replacing the whole area with transparency removes the buffer altogether, and the placement,
    // which held the offset (4, 4), goes back to identity with it.
    write(solid({0, 0, 0, 0}, {0, 0, 20, 20}), {0, 0, 20, 20});
    EXPECT_FALSE(canvas.pixelBuffer()) << "a fully transparent write leaves no pixels";
    EXPECT_TRUE(canvas.pixelBufferTransform().isIdentiy());
}

// Under this lock a write may recolour existing pixels but neither change their alpha nor extend
// the buffer. The first write has to come before the lock, because it supplies the alpha that is
// kept.
TEST_F(CanvasTest, TransparencyLockKeepsAlphaAndTheBufferSize) {
    write(solid({1, 0, 0, 0.5}, {0, 0, 10, 10}), {0, 0, 10, 10});
    layer->setLocks(EditingLocks::transparencyLocked);
    EXPECT_EQ(canvas.locks(), EditingLocks::transparencyLocked) << "the canvas mirrors its layer";
    // Blue covers 30 × 30, yet the buffer stays 10 × 10. Output is premultiplied, so full blue
    // inside alpha 0.5 reads as 1 × 0.5 = 0.5 in the blue channel, and (20, 20) stays empty.
    write(solid({0, 0, 1, 1}, {0, 0, 30, 30}), {0, 0, 30, 30});
    ASSERT_TRUE(canvas.pixelBuffer());
    EXPECT_EQ((*canvas.pixelBuffer())->size(), (qic::IntegralSize{10, 10}));
    const Px p = pixel(canvas.outputImage({}), 5, 5);
    EXPECT_NEAR(p[3], 0.5, 1.0 / 255);
    EXPECT_NEAR(p[2], 0.5, 1.0 / 255) << "the new colour inside the kept alpha";
    EXPECT_EQ(pixel(canvas.outputImage({}), 20, 20)[3], 0);
}

TEST_F(CanvasTest, UndoRestoresThePreviousBufferObjectAndRedoTheNewOne) {
    write(solid({1, 0, 0, 1}, {0, 0, 10, 10}), {0, 0, 10, 10});
    page->undoManager()->runLoopCycle();
    // Takes the address of the buffer object itself. Comparing addresses later shows that undo
    // puts back the very same object, where comparing pixels would also accept an equal copy.
    const qic::PixelBufferType* first = &**canvas.pixelBuffer();
    write(solid({0, 1, 0, 1}, {5, 5, 10, 10}), {5, 5, 10, 10});
    // Closes the second write into a step of its own. Without this cycle one undo would take back
    // both writes and leave no buffer to compare.
    page->undoManager()->runLoopCycle();
    const qic::PixelBufferType* second = &**canvas.pixelBuffer();
    ASSERT_NE(first, second);
    page->undoManager()->undo();
    EXPECT_EQ(&**canvas.pixelBuffer(), first);
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{0, 0, 10, 10}));
    page->undoManager()->redo();
    EXPECT_EQ(&**canvas.pixelBuffer(), second);
    // The extent is that of the green square alone, with no red left from 0 to 5. The picture
    // passed to a write is the canvas's whole new content and not a patch, so a caller that wants
    // to keep old pixels composites over them first, as the tile test below does.
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{5, 5, 10, 10}));
}

TEST_F(CanvasTest, SettingEqualPixelsDoesNothing) {
    write(solid({1, 0, 0, 1}, {0, 0, 10, 10}), {0, 0, 10, 10});
    page->undoManager()->runLoopCycle();
    // Read after the cycle, so the count already includes the write and a difference later can
    // come only from setPixelBuffer.
    const std::size_t undos = page->undoManager()->undoCount();
    Counter changes(PaintableCanvas::pixelBufferDidChangeNotification, canvas.notificationObject());
    // Makes a separate buffer object under another name but with the same pixels, so the canvas
    // must compare contents, not identity, to see that nothing changes.
    auto copy = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, (*canvas.pixelBuffer())->image(),
                                              {0, 0, 10, 10}, "copy");
    canvas.setPixelBuffer(copy);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(page->undoManager()->undoCount(), undos);
}

TEST_F(CanvasTest, PlacementOperationsAreNamedAndUndoable) {
    // Comes before the first write on purpose: with no buffer the move is dropped, leaving neither
    // an offset nor an undo step.
    canvas.move(3, -2);
    EXPECT_FALSE(page->undoManager()->canUndo()) << "a canvas without pixels does not move";
    write(solid({1, 0, 0, 1}, {0, 0, 10, 10}), {0, 0, 10, 10});
    page->undoManager()->runLoopCycle();
    // The counters start after the write, so its own notifications are not counted and one move
    // must give exactly one post of each kind.
    Counter moved(PaintableCanvas::pixelBufferTransformDidChangeNotification, canvas.notificationObject());
    Counter extent(qik::contentExtentDidChangeNotification, canvas.notificationObject());
    canvas.move(3, -2);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(canvas.pixelBufferTransform().offset(), (cg::Vector{3, -2}));
    EXPECT_EQ(page->undoManager()->undoActionName(), "Move");
    EXPECT_EQ(moved.count, 1);
    EXPECT_EQ(extent.count, 1);
    page->undoManager()->undo();
    EXPECT_EQ(canvas.pixelBufferTransform().offset(), (cg::Vector{0, 0}));
    // Undo travels through the same notification as the move, so observers of the placement hear
    // of it: one post for the move, one for its reversal.
    EXPECT_EQ(moved.count, 2);

    canvas.setPixelBufferTransform(canvas.pixelBufferTransform());
    EXPECT_EQ(moved.count, 2) << "an equal placement posts nothing";
    // Rasterising is offered when the placement does more than shift pixels. At offset (0, 0)
    // there is nothing to bake in; after the 10 degree rotation there is. Rasterising renders the
    // rotation into new pixels, and what remains of the transform is a translation.
    EXPECT_FALSE(canvas.canBeRasterized());
    canvas.rotate(10, {0, 0});
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Rotate");
    EXPECT_TRUE(canvas.canBeRasterized());
    canvas.rasterizeTransform();
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Rasterize");
    EXPECT_TRUE(canvas.pixelBufferTransform().isTranslationOnly());
}

// While a drag changes a scaled placement, the page's shown picture of the layer reads the
// filtered image at 16 bits, within half a level of the exact picture; file output, merges,
// the placed pixels tools read and rasterising keep the exact bits, and the drag's end shows
// the exact picture again.
TEST_F(CanvasTest, ADraggedPlacementIsShownAtSixteenBitsAndKeptExactly) {
    constexpr std::int64_t w = 120, h = 90;
    page->setSize({w, h});
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Alpha is full in every fourth byte and the other channels get uneven levels, so
        // resampling yields values between levels. For i = 10: 370 + 100 / 7 (14 in whole numbers)
        // = 384, and 384 % 256 = 128.
        levels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : (i * 37 + i * i / 7) % 256);
    }
    write(ci::Image::fromBitmap(std::as_bytes(std::span(levels)), w * 4, w, h, ci::Format::RGBA8), {0, 0, w, h});
    qik::PixelBufferTransformAffine placement = canvas.pixelBufferTransform();
    placement.setQuality(qik::PixelBufferTransformAffine::Quality::lanczos);
    // Scaling and rotating about the page's centre (60, 45) forces real filtering, whose results
    // do not fall on 16-bit levels. Without it the shown and the exact picture could coincide and
    // the checks below would prove little.
    placement = placement.scaled({0.9, 0.9}, {60, 45}).rotated(10, {60, 45});
    canvas.setPixelBufferTransform(placement);
    static const ci::Context context;
    // Renders to float so that differences far below an 8-bit level survive. A row is w × 16
    // bytes: four channels of four bytes.
    const auto render = [&](const ci::Image& image) {
        std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
        context.render(image, {0, 0, w, h},
                       ci::RenderDestination::memory(pixels.data(), w, h, w * 16, ci::Format::RGBAf));
        return pixels;
    };
    const auto output = [&](const qic::RenderContext& c) { return render(canvas.outputImage(c).ciImage()); };
    const auto placed = [&] { return render(*canvas.pixelBufferImage(CoordinateSpace::page)); };
    // Both references are taken before the drag begins and are compared bit for bit later, with no
    // tolerance.
    const std::vector<float> exact = output(qic::RenderContext::defaultContext()), exactPlaced = placed();

    canvas.setPlacementDragging(true);
    EXPECT_TRUE(page->hasPlacementDrag());
    const std::vector<float> shown = output(qic::RenderContext::defaultContext());
    float most = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        most = std::max(most, std::abs(shown[i] - exact[i]));
    }
    // Steps of 1/65536 put the rounding error at no more than half a step, 2^-17 or about
    // 0.0000076; the added 2^-21 leaves room for float arithmetic.
    EXPECT_LE(most, 0x1p-17f + 0x1p-21f);
    // A largest difference of zero would satisfy the bound above even if dragging had no effect,
    // so this line shows that the 16-bit path is really taken.
    EXPECT_GT(most, 0.0f) << "the shown picture reads the levels";
    EXPECT_EQ(output(qic::RenderContext::fileOutput()), exact);
    EXPECT_EQ(output(qic::RenderContext::defaultNoCaching()), exact);
    EXPECT_EQ(placed(), exactPlaced);
    {
        // One recipe's build makes the canvas's image once for each precision it asks, never
        // one for the other.
        const qic::RecipeBuild build;
        // Within one build the order shown, exact, shown asks for each precision after the other,
        // so a picture kept for one and wrongly handed out for the other would be caught in both
        // directions.
        EXPECT_EQ(output(qic::RenderContext::defaultContext()), shown);
        EXPECT_EQ(output(qic::RenderContext::defaultNoCaching()), exact);
        EXPECT_EQ(output(qic::RenderContext::defaultContext()), shown);
    }

    canvas.setPlacementDragging(false);
    EXPECT_FALSE(page->hasPlacementDrag());
    EXPECT_EQ(output(qic::RenderContext::defaultContext()), exact);

    // Rasterised during a drag, a layer gets the pixels a layer rasterised after it gets.
    const auto rasterized = [&](bool dragging) {
        // Each call gets its own layer with the same pixels and the same placement, so the drag
        // flag is the one thing that differs between the two results. The flag must be set before
        // rasterizeTransform, since the question is which precision that call reads.
        auto other = qik::ContentLayer::make();
        page->rootLayer()->addLayer(other);
        PaintableCanvas& placedCanvas = canvasOf(*other);
        placedCanvas.setPixels(*canvas.pixelBufferImage(CoordinateSpace::pixelBuffer), {0, 0, w, h},
                               CoordinateSpace::page, 8);
        placedCanvas.setPixelBufferTransform(placement);
        placedCanvas.setPlacementDragging(dragging);
        placedCanvas.rasterizeTransform();
        placedCanvas.setPlacementDragging(false);
        return render(*placedCanvas.pixelBufferImage(CoordinateSpace::page));
    };
    EXPECT_EQ(rasterized(true), rasterized(false));
}

TEST_F(CanvasTest, ResizeScalesTheContentWithThePageWithoutFadingItsBorder) {
    page->setSize({100, 100});
    write(solid({0.2, 0.4, 0.6, 1}, {0, 0, 100, 100}), {0, 0, 100, 100});
    layer->setLocks(EditingLocks::positionLocked);
    // The page grows by 2 across and shrinks by 0.5 down. The call succeeds although the layer's
    // position is locked, and the lock must still be there afterwards.
    canvas.resizeImage({100, 100}, {200, 50}, qik::PixelBufferTransformAffine::Quality::bicubic);
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{0, 0, 200, 50}));
    EXPECT_EQ(canvas.locks(), EditingLocks::positionLocked) << "locks are restored";
    page->setSize({200, 50});
    // Two samples sit at the centres of opposite corner pixels. A filter that mixed in the
    // transparency beyond the edge would lower alpha there first, while the middle sample would
    // still look right.
    for (const auto& [x, y] : {std::pair{0.5, 0.5}, {199.5, 49.5}, {100.0, 25.0}}) {
        expectPixelNear(pixel(canvas.outputImage({}), x, y), {0.2, 0.4, 0.6, 1}, 2.0f / 255);
    }
}

TEST_F(CanvasTest, FeatherFadesInnerEdgesButNotThePageBorder) {
    page->setSize({100, 100});
    write(solid({1, 1, 1, 1}, {0, 0, 100, 100}), {0, 0, 100, 100});
    // The canvas fills the page, so its edges coincide with the page's and alpha stays at 1 half a
    // pixel from the border.
    canvas.setFeather(4);
    EXPECT_NEAR(pixel(canvas.outputImage({}), 0.5, 0.5)[3], 1, 1e-3);
    EXPECT_NEAR(pixel(canvas.outputImage({}), 99.5, 50.5)[3], 1, 1e-3);
    auto inner = qik::ContentLayer::make();
    page->rootLayer()->addLayer(inner);
    auto& small = canvasOf(*inner);
    small.setPixels(solid({1, 1, 1, 1}, {40, 40, 20, 20}), {40, 40, 20, 20}, CoordinateSpace::page, 8);
    small.setFeather(4);
    // Half a pixel inside the square's left edge at x = 40 the alpha has already dropped, and half
    // a pixel outside it is above zero: the fade straddles the edge.
    const float edge = pixel(small.outputImage({}), 40.5, 50.5)[3];
    EXPECT_LT(edge, 0.8f);
    EXPECT_GT(pixel(small.outputImage({}), 39.5, 50.5)[3], 0.0f) << "the edge spreads outward";
}

TEST_F(CanvasTest, FeatherIsKeptWithinTheRangeDocumentsAccept) {
    page->undoManager()->runLoopCycle();
    Counter changes(PaintableCanvas::featherDidChangeNotification, canvas.notificationObject());
    // The value is clamped to 0, which is the present feather, so the call counts as no change: no
    // post and no undo step.
    canvas.setFeather(-5);
    EXPECT_EQ(canvas.feather(), 0);
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(page->undoManager()->canUndo());
    canvas.setFeather(4);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Undo Change Feather");
    // No cycle follows this call before the write below, so both fall into one undo step. The
    // single undo at the end takes back the write and the feather together and lands on 4, set in
    // the step before.
    canvas.setFeather(5000);
    EXPECT_EQ(canvas.feather(), PaintableCanvas::featherMax);
    // What the setter allows reads back.
    write(solid({1, 0, 0, 1}, {0, 0, 4, 4}), {0, 0, 4, 4});
    const auto stored = fnd::PropertyListEncoder().encodeValue(static_cast<const qik::Canvas&>(canvas));
    auto back = fnd::PropertyListDecoder().decodeValue<std::shared_ptr<qik::PaintableImageCanvas>>(stored);
    EXPECT_EQ(back->feather(), PaintableCanvas::featherMax);
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_EQ(canvas.feather(), 4);
}

TEST_F(CanvasTest, KeyedFormMirrorsTheStoredBufferAndChecksFeather) {
    // A canvas with nothing set writes an empty dictionary: defaults are left out, not stored.
    EXPECT_TRUE(fnd::PropertyListEncoder()
                    .encodeValue(static_cast<const qik::Canvas&>(canvas))
                    .getIf<fnd::plist::Dictionary>()
                    ->empty());
    // Red on the top row, blue below: the stored buffer has them the other way round.
    write(solid({1, 0, 0, 1}, {0, 1, 3, 1}).compositedOver(solid({0, 0, 1, 1}, {0, 0, 3, 1})), {0, 0, 3, 2});
    canvas.setPixelBufferTransform(qik::PixelBufferTransformAffine(cg::Vector{7, 8}));
    auto stored = *fnd::PropertyListEncoder()
                       .encodeValue(static_cast<const qik::Canvas&>(canvas))
                       .getIf<fnd::plist::Dictionary>();
    EXPECT_TRUE(stored.contains("Pixel Buffer Transform"));
    const auto raw =
        fnd::PropertyListDecoder().decodeValue<qic::PixelBufferDecoder>(*stored.find("Pixel Buffer")).pixelBuffer();
    // Read without the canvas, the stored buffer has blue in its upper row where the canvas has
    // red. Decoding through the canvas turns the rows back, so both sides must keep the flip;
    // dropping it on one side would turn pictures upside down.
    expectPixelNear(pixel(raw->image(), 0.5, 1.5), {0, 0, 1, 1});
    auto back =
        fnd::PropertyListDecoder().decodeValue<std::shared_ptr<qik::PaintableImageCanvas>>(fnd::plist::Value(stored));
    // The identifier is not carried by the keyed form, so a decoded canvas is a new one with equal
    // content.
    EXPECT_NE(back->identifier(), canvas.identifier());
    expectPixelNear(pixel((*back->pixelBuffer())->image(), 0.5, 1.5), {1, 0, 0, 1});
    EXPECT_EQ(back->pixelBufferTransform().offset(), (cg::Vector{7, 8}));

    // Decoding rejects an out-of-range feather with an error, unlike setFeather, which clamps it.
    // The values lie just past the upper limit and below zero; exactly 1000 is still accepted.
    for (double feather : {1000.5, -1.0}) {
        stored.set("Feather", fnd::plist::Value(feather));
        EXPECT_THROW((void)fnd::PropertyListDecoder().decodeValue<std::shared_ptr<qik::PaintableImageCanvas>>(
                         fnd::plist::Value(stored)),
                     qtk::QuorvinToolKitError);
    }
    stored.set("Feather", fnd::plist::Value(1000.0));
    EXPECT_EQ(fnd::PropertyListDecoder()
                  .decodeValue<std::shared_ptr<qik::PaintableImageCanvas>>(fnd::plist::Value(stored))
                  ->feather(),
              1000);
}

TEST_F(CanvasTest, ErasingThroughAMaskAndOutsideThePage) {
    page->setSize({20, 20});
    write(solid({1, 0, 0, 1}, {10, 10, 20, 20}), {10, 10, 20, 20});
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{10, 10, 20, 20})) << "pixels may lie beyond the page";
    // The square runs from 10 to 30 and after the move from 15 to 35. On a 20 × 20 page just 15 to
    // 20 remains on each axis, which gives the 5 × 5 extent.
    canvas.move(5, 5);
    canvas.eraseOutOfPagePixels();
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{15, 15, 5, 5}));
    page->undoManager()->runLoopCycle();
    const std::size_t undos = page->undoManager()->undoCount();
    canvas.eraseOutOfPagePixels();
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), undos) << "nothing outside, nothing registered";

    // A mask canvas with no pixels of its own still covers the whole plane through its background,
    // so erasing through it clears the canvas completely.
    auto everywhere = qik::PaintableMaskCanvas::make();
    everywhere->setPage(page);
    canvas.erasePixels(*everywhere);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(canvas.pixelBuffer());
    EXPECT_EQ(page->undoManager()->undoActionName(), "Erase");
    page->undoManager()->undo();
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{15, 15, 5, 5}));
}

TEST_F(CanvasTest, FlipsWorkWithoutPixelsAndDepthChangesKeepEmptyCanvasesAlone) {
    // Changing the depth of an empty canvas must not create a buffer.
    canvas.changeBitDepth(16);
    EXPECT_FALSE(canvas.pixelBuffer());
    // Unlike a move, a flip is recorded even without pixels. Mirroring about x = 10 sends x to 20
    // - x, hence scale -1 and offset 20: a point at 3 goes to 17.
    canvas.flipHorizontally({10, 0});
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Flip Horizontally");
    EXPECT_EQ(canvas.pixelBufferTransform().scale(), (cg::Size{-1, 1}));
    EXPECT_EQ(canvas.pixelBufferTransform().offset(), (cg::Vector{20, 0}));
    // Removes the mirroring so that the next write is stored under a plain placement.
    canvas.setPixelBufferTransform(qik::PixelBufferTransformAffine::identity());
    write(solid({0, 1, 0, 1}, {0, 0, 4, 4}), {0, 0, 4, 4});
    canvas.changeBitDepth(16);
    ASSERT_TRUE(canvas.pixelBuffer());
    EXPECT_EQ((*canvas.pixelBuffer())->bitDepth(), 16);
    expectPixelNear(pixel(canvas.outputImage({}), 2, 2), {0, 1, 0, 1});
    layer->setLocks(EditingLocks::positionLocked);
    EXPECT_FALSE(canvas.canBeMoved());
    EXPECT_FALSE(canvas.canBeFlipped());
    EXPECT_FALSE(layer->canBeFlipped());
}

TEST_F(CanvasTest, MaskCanvasDensityAndBackground) {
    auto mask = layer->layerMask();
    EXPECT_TRUE(mask->isEmpty());
    mask->setBackgroundColor(qic::PixelGray32(0.0f));
    EXPECT_TRUE(mask->isBlack());
    mask->setDensity(0.25);
    // Density weakens the mask towards white: 1 - 0.25 × (1 - 0) = 0.75 for a black background.
    // The extent is infinite because the background reaches beyond any pixels.
    expectPixelNear(pixel(mask->outputImage({}), 3, 3), {0.75, 0.75, 0.75, 1}, 1e-4f);
    EXPECT_EQ(mask->outputImage({}).intent(), qic::Image::Intent::mask);
    EXPECT_TRUE(mask->outputImage({}).extent().isInfinite());
    mask->setDensity(1.5);
    EXPECT_EQ(mask->density(), 1);
    mask->setDensity(-0.2);
    EXPECT_EQ(mask->density(), 0);
    // Several changes since the fixture was built close into one step here, and the name it
    // carries is that of the density change made last.
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Undo Change Density");
    // Transparent parts of a write take the background grey.
    mask->setDensity(1);
    mask->setBackgroundColor(qic::PixelGray32(0.3f));
    mask->setPixels(solid({1, 1, 1, 1}, {0, 0, 2, 2}).compositedOver(solid({0, 0, 0, 0}, {0, 0, 4, 4})), {0, 0, 4, 4},
                    CoordinateSpace::page, 8);
    ASSERT_TRUE(mask->pixelBuffer());
    EXPECT_TRUE((*mask->pixelBuffer())->isMonochrome());
    // The grey is stored in 8 bits: 0.3 × 255 = 76.5 has to become 76 or 77, an error of about
    // 0.002, which the tolerance of 1/255 covers.
    expectPixelNear(pixel(mask->outputImage({}), 3.5, 3.5), {0.3f, 0.3f, 0.3f, 1}, 1.0f / 255);
    expectPixelNear(pixel(mask->outputImage({}), 0.5, 0.5), {1, 1, 1, 1});
}

// Records the rectangles a provider announces.
class ChangeRecorder : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// Opaque pixels of no pattern, so that a misplaced row or column shows.
ci::Image opaqueNoise(std::int64_t side) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side * side * 4));
    // The fixed seed gives the same picture in every run. The arithmetic is unsigned, so it wraps
    // at 32 bits by definition, and the top byte is used because the low bits of such a generator
    // repeat after short periods.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span<const std::uint8_t>(bytes)),
                                 static_cast<std::size_t>(side * 4), side, side, ci::Format::RGBA8);
}

// Needs a canvas that has a buffer, as the optional is dereferenced unchecked. The raster is kept
// in a local so that both iterators refer to one living object while the bytes are copied out.
std::vector<std::byte> bufferBytes(const PaintableCanvas& canvas) {
    const cg::Image raster = (*canvas.pixelBuffer())->cgImage();
    return {raster.bytes().begin(), raster.bytes().end()};
}

TEST_F(CanvasTest, AWriteInsideTheBufferRendersOnlyTheTilesItTouchesAndUndoesExactly) {
    constexpr std::int64_t side = 4096;
    page->setSize({side, side});
    write(opaqueNoise(side), {0, 0, side, side});
    page->undoManager()->runLoopCycle();
    const std::vector<std::byte> before = bufferBytes(canvas);
    auto recorder = std::make_shared<ChangeRecorder>();
    // Attached after the large write, so the recorder hears only what follows it and the
    // page-sized change does not appear in its list.
    page->rootLayer()->addImageConsumer(recorder);

    const cg::Rect dab{1000, 1500, 256, 256};
    // The dab is composited over the present pixels because the picture stands for the whole
    // canvas, while the dirty rectangle limits what is rendered and announced.
    write(solid({1, 0, 0, 1}, dab).compositedOver(*canvas.pixelBufferImage(CoordinateSpace::page)), dab);
    page->undoManager()->runLoopCycle();
    // Without an announcement the loop below would not run and its checks would pass unseen.
    ASSERT_FALSE(recorder->rects.empty());
    // What reaches the page's render is the dab, and rendering it reads only the canvas
    // tiles that meet it: 1000…1256 × 1500…1756 meets four tiles of 256².
    ci::ContextOptions options;
    // With tiles of 256, columns 1000 to 1256 fall in tiles 3 and 4 and rows 1500 to 1756 in tiles
    // 5 and 6, so 2 × 2 tiles are touched. That allows 262,144 surface pixels against 16,777,216
    // in the full canvas.
    options.tileSize = 256;
    ci::Context renderer(options);
    std::vector<std::uint8_t> out;
    for (const cg::Rect& r : recorder->rects) {
        EXPECT_TRUE(dab.contains(r)) << "announced " << r.minX() << ", " << r.minY() << ", " << r.width() << " × "
                                     << r.height();
        ci::RenderStatistics statistics;
        out.assign(static_cast<std::size_t>(r.width() * r.height() * 4), 0);
        renderer.render(composite(*page).ciImage(), r,
                        ci::RenderDestination::memory(out.data(), static_cast<std::int64_t>(r.width()),
                                                      static_cast<std::int64_t>(r.height()),
                                                      static_cast<std::size_t>(r.width() * 4), ci::Format::RGBA8),
                        {}, &statistics);
        // Shows that the canvas's surface was read at all; a count of zero would meet the upper
        // limit without meaning anything.
        EXPECT_GT(statistics.pixelsOf("surface"), 0);
        EXPECT_LE(statistics.pixelsOf("surface"), 4 * 256 * 256);
    }
    expectPixelNear(pixel(canvas.outputImage({}), 1100.5, 1600.5), {1, 0, 0, 1});
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{0, 0, side, side}));

    page->undoManager()->undo();
    EXPECT_TRUE(bufferBytes(canvas) == before) << "undo puts back every old pixel";
    page->undoManager()->redo();
    expectPixelNear(pixel(canvas.outputImage({}), 1100.5, 1600.5), {1, 0, 0, 1});
    // Undoing a second time checks that redo left the old pixels intact for the next undo, since
    // one correct undo does not prove that.
    page->undoManager()->undo();
    EXPECT_TRUE(bufferBytes(canvas) == before);
}

TEST_F(CanvasTest, WritesInsideTheBufferLeaveOtherHoldersAloneAndStillTrim) {
    write(opaqueNoise(64), {0, 0, 64, 64});
    page->undoManager()->runLoopCycle();
    const std::vector<std::byte> before = bufferBytes(canvas);
    // Two other holders are set up before the edits: the buffer itself and a copy of the canvas. A
    // write that altered shared pixels in place would show up in either.
    const std::optional<qic::AnyPixelBuffer> held = canvas.pixelBuffer();
    const auto copy = canvas.copy();

    // Clearing the bottom rows shrinks the visible pixels: the buffer is trimmed.
    const ci::Image cleared = qic::stampingOut(*canvas.pixelBufferImage(CoordinateSpace::page), {0, 0, 64, 8});
    // Clearing rows 0 to 8 leaves 8 to 64 visible, so the height becomes 56 and the buffer now
    // starts at page row 8. The next write at page (20, 20) therefore lands at buffer row 12,
    // which exercises the new offset.
    write(cleared, {0, 0, 64, 8});
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{0, 8, 64, 56}));
    // A write in the middle changes pixels there only.
    write(solid({0, 0, 1, 1}, {20, 20, 4, 4}).compositedOver(*canvas.pixelBufferImage(CoordinateSpace::page)),
          {20, 20, 4, 4});
    page->undoManager()->runLoopCycle();
    expectPixelNear(pixel(canvas.outputImage({}), 21.5, 21.5), {0, 0, 1, 1});

    {
        const cg::Image raster = (*held)->cgImage();
        EXPECT_TRUE(std::equal(raster.bytes().begin(), raster.bytes().end(), before.begin(), before.end()))
            << "a buffer held elsewhere keeps its pixels";
    }
    EXPECT_TRUE(bufferBytes(*copy) == before) << "so does a copy of the canvas";
    // One undo for each of the two edits, as each was closed by its own cycle. The full extent and
    // the original bytes must both return, including the rows that trimming removed.
    page->undoManager()->undo();
    page->undoManager()->undo();
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{0, 0, 64, 64}));
    EXPECT_TRUE(bufferBytes(canvas) == before);
}

} // namespace
