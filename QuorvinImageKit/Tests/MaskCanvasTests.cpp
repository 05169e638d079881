/*
 * Exercises the mask canvas of a layer on a page: its output image, its stored pixels, and the
 * undo steps, notifications and keyed form that go with them. The tests share a fixture that
 * attaches a layer to a fresh page, empties the undo history and then works on that layer's own
 * mask. Most of them write pixels or set background, density and feather, then read single pixels,
 * extents or undo state back. Undo is grouped by run loop cycle, so tests that count steps end the
 * cycle before they look at the history. Page coordinates are used throughout, with row 0 at the
 * top.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace qiktest;
using qik::CoordinateSpace;
using qik::EditingLocks;
using qik::PaintableMaskCanvas;

// The members depend on their order: the layer is added to the page, the mask reference points
// into the layer and the undo manager reference into the page. Moving one above what it uses would
// read an unconstructed member.
class MaskCanvasTest : public ::testing::Test {
protected:
    std::shared_ptr<qik::Page> page = qik::Page::make();
    // Adding the layer may register undo actions, so the history is settled here, before a test
    // body runs. At this moment `mask` and `um` are not bound yet.
    std::shared_ptr<qik::ContentLayer> layer = [this] {
        auto l = qik::ContentLayer::make();
        page->rootLayer()->addLayer(l);
        settle();
        return l;
    }();
    PaintableMaskCanvas& mask = *layer->layerMask();
    fnd::UndoManager& um = *page->undoManager();

    // Ends the current undo group first and only then drops the history, so that nothing stays
    // open to be joined by a test's first change. It goes through the page because the constructor
    // of `layer` calls it before `um` exists.
    void settle() {
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // The same rectangle serves as the extent of the source image and as the target on the page,
    // so pixels land where they are drawn.
    void paint(ci::Color color, const cg::Rect& rect) {
        mask.setPixels(solid(color, rect), rect, CoordinateSpace::page, 8);
    }
    // One channel is enough, since the output of a mask is grey. The value includes density and
    // background, unlike a read of the pixel buffer.
    [[nodiscard]] float maskGrey(double x, double y) const {
        return pixel(mask.outputImage(qic::RenderContext::defaultContext()), x, y)[0];
    }
};

// An overlay that hands the image back unchanged. Whatever a test sees change with it comes from
// its being set, not from what it draws.
struct ToolOverlay final : qik::ToolOverlayProtocol {
    cg::Rect overlayExtent() const override { return {0, 0, 1, 1}; }
    CoordinateSpace coordinateSpace() const override { return CoordinateSpace::page; }
    ci::Image compositing(const ci::Image& image) const override { return image; }
};

// A new mask has density 1, so setting 1.5 is clamped to 1 and changes nothing. Then -0.2 stores 0
// and posts, 0.4 posts, and the second 0.4 does not: two posts in all.
TEST_F(MaskCanvasTest, DensityIsClampedAndOnlyChangesAreRecorded) {
    Counter posts(PaintableMaskCanvas::densityDidChangeNotification, mask.notificationObject());
    const struct {
        double set;
        double stored;
    } cases[] = {{1.5, 1}, {-0.2, 0}, {0.4, 0.4}, {0.4, 0.4}};
    int expectedPosts = 0;
    double previous = mask.density();
    for (const auto& c : cases) {
        mask.setDensity(c.set);
        EXPECT_DOUBLE_EQ(mask.density(), c.stored) << c.set;
        // The clamped value is compared, not the one passed in; otherwise 1.5 would count as a
        // change.
        expectedPosts += c.stored != previous ? 1 : 0;
        previous = c.stored;
    }
    EXPECT_EQ(posts.count, expectedPosts);
}

TEST_F(MaskCanvasTest, DensityChangeIsOneNamedUndoStepWithRedo) {
    mask.setDensity(0.5);
    // Closes the group, which makes the change a step of its own that can be named and undone.
    um.runLoopCycle();
    EXPECT_EQ(um.undoActionName(), "Undo Change Density");
    // Created after the change, so it counts only the post that the undo itself causes.
    Counter posts(PaintableMaskCanvas::densityDidChangeNotification, mask.notificationObject());
    um.undo();
    EXPECT_DOUBLE_EQ(mask.density(), 1);
    EXPECT_EQ(posts.count, 1);
    EXPECT_FALSE(um.canUndo());
    um.redo();
    EXPECT_DOUBLE_EQ(mask.density(), 0.5);
}

// Output is 1 - density × (1 - grey): density fades a mask towards white, which hides nothing, and
// not towards black.
TEST_F(MaskCanvasTest, MaskImageAppliesDensityToBackgroundAndPixels) {
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    mask.setDensity(0.25);
    // Black at density 0.25 gives 1 - 0.25 × 1 = 0.75. The second probe, far off the page, shows
    // that the background has no edge.
    EXPECT_NEAR(maskGrey(50, 50), 0.75f, 1e-4);
    EXPECT_NEAR(maskGrey(-1000, 3000), 0.75f, 1e-4);

    mask.setBackgroundColor(qic::PixelGray32{1.0f});
    // White has nothing to fade: 1 - d × 0 stays 1 for every density.
    for (double d : {0.0, 0.3, 1.0}) {
        mask.setDensity(d);
        EXPECT_NEAR(maskGrey(10, 10), 1.0f, 1e-4) << d;
    }
    paint(ci::Color::black(), {0, 0, 4, 4});
    mask.setDensity(0.3);
    // The painted black gives 1 - 0.3 = 0.7, with a tolerance of one 8-bit level, while the
    // untouched background beside it stays white.
    EXPECT_NEAR(maskGrey(1, 1), 0.7f, 1.0f / 255);
    EXPECT_NEAR(maskGrey(10, 10), 1.0f, 1e-4);
}

TEST_F(MaskCanvasTest, TheOutputExtentIsTheOutputsOwnInEveryState) {
    // The extent can be asked for without making the image, so the two answers must not drift
    // apart. The label names the state that failed.
    const auto expectSame = [&](const char* state) {
        EXPECT_EQ(mask.outputImageExtent(), mask.outputImage(qic::RenderContext::defaultContext()).extent()) << state;
    };
    expectSame("blank");
    paint(ci::Color::black(), {2, 3, 4, 5});
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    mask.setDensity(0.4);
    expectSame("pixels on black, faded");
    const auto overlay = std::make_shared<ToolOverlay>();
    mask.setToolOverlay(overlay);
    expectSame("under a tool overlay");
    mask.setToolOverlay(nullptr);
    // A canvas without a page has a null extent, not the unbounded one of a background.
    EXPECT_TRUE(PaintableMaskCanvas::make()->outputImageExtent().isNull()) << "no page, nothing";
}

TEST_F(MaskCanvasTest, WrittenPixelsAreOpaqueAndTrimmedAgainstTheBackground) {
    mask.setBackgroundColor(qic::PixelGray32{0.3f});
    // Left half black, right half transparent: the transparent half takes the background
    // grey, equals it and is trimmed away.
    const ci::Image image =
        solid(ci::Color::black(), {0, 0, 4, 8}).compositedOver(solid(ci::Color::clear(), {0, 0, 8, 8}));
    // The write covers 8 × 8, but the kept buffer is only as large as the part that differs from
    // the background, here 4 × 8.
    mask.setPixels(image, {0, 0, 8, 8}, CoordinateSpace::page, 8);
    ASSERT_TRUE(mask.pixelBuffer());
    EXPECT_EQ(mask.contentExtent(), (cg::Rect{0, 0, 4, 8}));

    EXPECT_TRUE((*mask.pixelBuffer())->isMonochrome());

    // Pixels equal to the background leave nothing to keep.
    mask.clearCanvas();
    // Clearing has put the background back to white, so the grey must be set again before the next
    // write.
    mask.setBackgroundColor(qic::PixelGray32{0.3f});
    paint(ci::Color::clear(), {20, 20, 2, 2});
    EXPECT_FALSE(mask.pixelBuffer());
}

// The white columns at x = 0 and x = 5 differ from the background and so hold the extent open.
// Without them the grey between would be trimmed away and there would be no stored pixel to look
// at.
TEST_F(MaskCanvasTest, TransparentPixelsOnGreyBackgroundAreStoredAsOpaqueGrey) {
    mask.setBackgroundColor(qic::PixelGray32{0.3f});
    // Two white columns with transparent pixels between them: those are stored as opaque 0.3.
    const ci::Image ring = solid(ci::Color::white(), {0, 0, 1, 6})
                               .compositedOver(solid(ci::Color::white(), {5, 0, 1, 6}))
                               .compositedOver(solid(ci::Color::clear(), {0, 0, 6, 6}));
    mask.setPixels(ring, {0, 0, 6, 6}, CoordinateSpace::page, 8);
    const ci::Image stored = *mask.pixelBufferImage(CoordinateSpace::page);
    // 0.3 is 76.5 / 255, halfway between two 8-bit levels, so an exact match cannot be asked for.
    // The alpha of 1 is the point: the buffer itself holds the grey, not a hole that shows the
    // background.
    expectPixelNear(pixel(stored, 3, 3), {0.3f, 0.3f, 0.3f, 1.0f}, 1.5f / 255);
    expectPixelNear(pixel(stored, 0, 0), {1, 1, 1, 1});
}

TEST_F(MaskCanvasTest, LocksNeverKeepTransparency) {
    // Called through the base type, so the rule has to hold for callers that do not know they have
    // a mask.
    auto& canvas = static_cast<qik::PaintableCanvas&>(mask);
    {
        Counter posts(qik::PaintableCanvas::locksDidChangeNotification, mask.notificationObject());
        canvas.setLocks(EditingLocks::transparencyLocked | EditingLocks::positionLocked);
        EXPECT_EQ(mask.locks(), EditingLocks::positionLocked);
        // A request that includes the transparency lock posts twice. The plain request further
        // down posts once although the locks are already the same, so unlike density this post
        // does not mean that something changed.
        EXPECT_EQ(posts.count, 2);
    }
    Counter posts(qik::PaintableCanvas::locksDidChangeNotification, mask.notificationObject());
    canvas.setLocks(EditingLocks::positionLocked);
    EXPECT_EQ(posts.count, 1);
    // Mirrored from the layer too.
    layer->setLocks(EditingLocks::transparencyLocked | EditingLocks::contentLocked);
    // The layer's locks replace the mask's: the position lock from before is gone, and
    // transparency is dropped on this path as well.
    EXPECT_EQ(mask.locks(), EditingLocks::contentLocked);
}

TEST_F(MaskCanvasTest, ClearingIsOneUndoStepThatRestoresEverything) {
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    paint(ci::Color::white(), {2, 2, 4, 4});
    mask.setDensity(0.5);
    mask.setFeather(4);
    // Puts the preparation into a group of its own and discards it, so that the only step left to
    // undo is the clearing.
    um.runLoopCycle();
    um.removeAllActions();

    mask.clearCanvas();
    um.runLoopCycle();
    // These are the values of a blank mask: no pixels, white, density 1, feather 0.
    EXPECT_FALSE(mask.pixelBuffer());
    EXPECT_EQ(mask.backgroundColor().grayComponent, 1.0f);
    EXPECT_DOUBLE_EQ(mask.density(), 1);
    EXPECT_DOUBLE_EQ(mask.feather(), 0);
    EXPECT_TRUE(mask.isEmpty());

    um.undo();
    // A single undo has used up the history, so pixels, background, density and feather were all
    // recorded in one group.
    EXPECT_FALSE(um.canUndo());
    ASSERT_TRUE(mask.pixelBuffer());
    EXPECT_EQ(mask.contentExtent(), (cg::Rect{2, 2, 4, 4}));
    EXPECT_EQ(mask.backgroundColor().grayComponent, 0.0f);
    EXPECT_DOUBLE_EQ(mask.density(), 0.5);
    EXPECT_DOUBLE_EQ(mask.feather(), 4);
}

TEST_F(MaskCanvasTest, EmptinessCountsOverlayAndBackgroundButNotDensity) {
    EXPECT_TRUE(mask.isEmpty());
    // Density alone leaves a white mask white, so the mask still hides nothing and counts as
    // empty.
    mask.setDensity(0.2);
    EXPECT_TRUE(mask.isEmpty());
    auto overlay = std::make_shared<ToolOverlay>();
    mask.setToolOverlay(overlay);
    // The overlay draws nothing here, yet its presence alone makes the mask count as not empty.
    EXPECT_FALSE(mask.isEmpty());
    mask.setToolOverlay(nullptr);
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_TRUE(mask.isBlack());
}

// Rasterizing bakes the rotation into the pixels and leaves at most a translation. Density and
// feather must stay settings: baked in as well, they would be applied a second time on output.
TEST_F(MaskCanvasTest, RasterizingKeepsBackgroundDensityAndFeather) {
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    paint(ci::Color::white(), {0, 0, 4, 4});
    mask.setDensity(0.6);
    mask.setFeather(2);
    mask.rotate(10, {2, 2});
    mask.rasterizeTransform();
    EXPECT_TRUE(mask.pixelBufferTransform().isTranslationOnly());
    EXPECT_EQ(mask.backgroundColor().grayComponent, 0.0f);
    EXPECT_DOUBLE_EQ(mask.density(), 0.6);
    EXPECT_DOUBLE_EQ(mask.feather(), 2);
}

// Encodes through the base type, as the colour canvas is encoded below, so that both forms can be
// offered to the same decoder.
fnd::plist::Value maskEncoded(const PaintableMaskCanvas& canvas) {
    return fnd::PropertyListEncoder().encodeValue(static_cast<const qik::Canvas&>(canvas));
}

std::shared_ptr<PaintableMaskCanvas> maskDecoded(const fnd::plist::Value& value) {
    return fnd::PropertyListDecoder().decodeValue<std::shared_ptr<PaintableMaskCanvas>>(value);
}

TEST_F(MaskCanvasTest, KeyedFormRoundTripsAndOmitsFullDensity) {
    mask.setBackgroundColor(qic::PixelGray32{0.25f});
    paint(ci::Color::white(), {1, 1, 3, 3});
    // The dictionary is copied out within this statement, because the encoded value it lies in is
    // a temporary that ends with it.
    const auto full = *maskEncoded(mask).getIf<fnd::plist::Dictionary>();
    // Density 1 is left out of the stored form; the reader takes a missing key as 1.
    EXPECT_FALSE(full.contains("Density"));
    EXPECT_TRUE(full.contains("Background Color"));

    mask.setDensity(0.5);
    const auto back = maskDecoded(maskEncoded(mask));
    EXPECT_DOUBLE_EQ(back->density(), 0.5);
    EXPECT_EQ(back->backgroundColor().grayComponent, 0.25f);
    ASSERT_TRUE(back->pixelBuffer());
    EXPECT_TRUE((*back->pixelBuffer())->isMonochrome());
    // The decoded canvas belongs to no page, and without one its extent and output are null. The
    // page has to be set before either is compared.
    back->setPage(page);
    EXPECT_EQ(back->contentExtent(), mask.contentExtent());
    EXPECT_NEAR(pixel(back->outputImage(qic::RenderContext::defaultContext()), 2, 2)[0], 1.0f, 1e-6);
    // Background 0.25 at density 0.5 gives 1 - 0.5 × 0.75 = 0.625, so both values survived and are
    // applied together.
    EXPECT_NEAR(pixel(back->outputImage(qic::RenderContext::defaultContext()), 0.5, 0.5)[0], 0.625f, 1.0f / 255);
}

TEST_F(MaskCanvasTest, KeyedFormReadingRefusesBadDensityAndColourBuffers) {
    auto stored = *maskEncoded(mask).getIf<fnd::plist::Dictionary>();
    stored.erase("Background Color");
    const auto plain = maskDecoded(fnd::plist::Value(stored));
    EXPECT_DOUBLE_EQ(plain->density(), 1);
    EXPECT_EQ(plain->backgroundColor().grayComponent, 1.0f);

    // The setter clamps such values, but the reader refuses them: an out-of-range density in
    // stored data is an error. Each round starts from a fresh copy of the dictionary.
    for (double bad : {1.5, -0.1}) {
        auto withDensity = stored;
        withDensity.set("Density", fnd::plist::Value(bad));
        EXPECT_THROW((void)maskDecoded(fnd::plist::Value(withDensity)), qtk::QuorvinToolKitError) << bad;
    }

    // A colour canvas's stored form read as a mask.
    auto colour = qik::PaintableImageCanvas::make();
    colour->setPage(page);
    colour->setPixels(solid(ci::Color::white(), {0, 0, 2, 2}), {0, 0, 2, 2}, CoordinateSpace::page, 8);
    const auto colourForm = fnd::PropertyListEncoder().encodeValue(static_cast<const qik::Canvas&>(*colour));
    // Written out instead of EXPECT_THROW because the code is checked as well as the type.
    try {
        (void)maskDecoded(colourForm);
        ADD_FAILURE() << "a colour buffer was accepted";
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 259);
    }
}

TEST_F(MaskCanvasTest, ThumbnailIsUprightOverTheBackgroundAndFadedByDensity) {
    // Small enough for the thumbnail to keep the page's size, so its pixels can be compared with
    // page pixels one to one.
    page->setSize({16, 8});
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    // Page row 0 is the top row.
    paint(ci::Color::white(), {0, 0, 16, 1});
    mask.setDensity(0.5);
    const cg::Image thumbnail = mask.makeThumbnail();
    ASSERT_EQ(thumbnail.width(), 16u);
    ASSERT_EQ(thumbnail.height(), 8u);
    // Sums all four bytes of a pixel, which makes the result independent of where the alpha byte
    // lies. Rows are stepped by bytesPerRow, since a row may be longer than its pixels.
    auto brightness = [&](std::size_t x, std::size_t y) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(thumbnail.bytes().data()) + y * thumbnail.bytesPerRow() +
                        x * static_cast<std::size_t>(thumbnail.bitsPerPixel() / 8);
        return p[0] + p[1] + p[2] + p[3];
    };
    // White at the top and grey at the bottom; an upside-down thumbnail would swap the two.
    EXPECT_EQ(brightness(3, 0), 4 * 255);
    // The black background at density 0.5 shows as middle grey.
    EXPECT_NEAR(brightness(3, 7), 3 * 128 + 255, 3 * 8);
}

// A page larger than the thumbnail: the mask is scaled down, upright, over its background.
TEST_F(MaskCanvasTest, ThumbnailOfALargePageIsScaledOverTheBackground) {
    page->setSize({400, 200});
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    // Keeps the bytes in stored order. Opaque black reads {255, 0, 0, 0}, so alpha comes first.
    const auto level = [](const cg::Image& thumbnail, std::size_t x, std::size_t y) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(thumbnail.bytes().data()) + y * thumbnail.bytesPerRow() +
                        x * static_cast<std::size_t>(thumbnail.bitsPerPixel() / 8);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const cg::Image blank = mask.makeThumbnail();
    // 400 × 200 is scaled by 0.48 to 192 × 96, which keeps the proportions.
    ASSERT_EQ(blank.width(), 192u);
    ASSERT_EQ(blank.height(), 96u);
    for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {100, 50}, {191, 95}}) {
        EXPECT_EQ(level(blank, x, y), (std::array<int, 4>{255, 0, 0, 0})) << x << ", " << y;
    }
    // Page rows 0 to 99 are the top half.
    paint(ci::Color::white(), {0, 0, 400, 100});
    const cg::Image half = mask.makeThumbnail();
    ASSERT_EQ(half.width(), 192u);
    ASSERT_EQ(half.height(), 96u);
    // Thumbnail row 10 lies near page row 21 and row 85 near page row 177. Both are well away from
    // the edge at row 48, where scaling may blend the halves.
    EXPECT_EQ(level(half, 100, 10), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(level(half, 100, 85), (std::array<int, 4>{255, 0, 0, 0}));
}

TEST_F(MaskCanvasTest, InvertingABlankMaskFlipsOnlyTheBackgroundInOneStep) {
    // A null selection means the whole mask. With no pixels stored, the background is all there is
    // to flip, and no buffer may be created for it.
    mask.invert(nullptr);
    um.runLoopCycle();
    EXPECT_EQ(mask.backgroundColor().grayComponent, 0.0f);
    EXPECT_FALSE(mask.pixelBuffer());
    EXPECT_EQ(um.undoActionName(), "Invert");
    um.undo();
    EXPECT_EQ(mask.backgroundColor().grayComponent, 1.0f);
    EXPECT_FALSE(um.canUndo());
}

TEST_F(MaskCanvasTest, InvertingWithASelectionChangesOnlySelectedPixels) {
    paint(ci::Color::black(), {0, 0, 8, 8});
    auto selection = page->selectionMask()->canvas();
    // A black background selects nothing, so only the white 4 × 8 block written next is selected.
    selection->setBackgroundColor(qic::PixelGray32{0.0f});
    selection->setPixels(solid(ci::Color::white(), {0, 0, 4, 8}), {0, 0, 4, 8}, CoordinateSpace::page, 8);

    mask.invert(selection.get());
    // The background keeps its value under a selection: it reaches over the whole page and cannot
    // be flipped for a part of it.
    EXPECT_EQ(mask.backgroundColor().grayComponent, 1.0f);
    EXPECT_NEAR(maskGrey(1, 1), 1.0f, 1.0f / 255);
    EXPECT_NEAR(maskGrey(6, 1), 0.0f, 1.0f / 255);
}

TEST_F(MaskCanvasTest, InvertingWithASelectionReachesPixelsAwayFromTheOrigin) {
    // The buffer lies at (8, 8) on the page; its own coordinates start at 0.
    paint({0.25, 0.25, 0.25, 1}, {8, 8, 4, 4});
    // A precondition of the test: if the buffer started at the origin, page and buffer coordinates
    // would agree and a mix-up would not show.
    ASSERT_EQ(mask.contentExtent(), (cg::Rect{8, 8, 4, 4}));
    auto selection = page->selectionMask()->canvas();
    selection->setBackgroundColor(qic::PixelGray32{0.0f});
    selection->setPixels(solid(ci::Color::white(), {0, 0, 16, 16}), {0, 0, 16, 16}, CoordinateSpace::page, 8);
    mask.invert(selection.get());
    EXPECT_EQ(mask.contentExtent(), (cg::Rect{8, 8, 4, 4}));
    // 0.25 is stored as about 64 / 255 and inverts to about 191 / 255 = 0.749. Probes near two
    // opposite corners show that the whole buffer was reached.
    EXPECT_NEAR(maskGrey(9, 9), 0.75f, 2.0f / 255);
    EXPECT_NEAR(maskGrey(11, 11), 0.75f, 2.0f / 255);
}

// A missing page is an error, whereas a canvas on a page without pixels is left as it is and gets
// no buffer.
TEST_F(MaskCanvasTest, InvertingNeedsAPageButNotPixels) {
    auto image = qik::PaintableImageCanvas::make();
    try {
        image->invert(nullptr);
        ADD_FAILURE();
    } catch (const qik::ImageKitError& e) {
        EXPECT_EQ(e.code(), 702);
    }
    image->setPage(page);
    image->invert(nullptr);
    EXPECT_FALSE(image->pixelBuffer());
}

} // namespace
