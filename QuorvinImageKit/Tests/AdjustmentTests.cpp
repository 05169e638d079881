/*
 * Runs the one-shot adjustments of a paintable canvas, such as solarize, fragment, equalize and
 * invert, and compares the result with worked values. A typical case fills the canvas without an
 * undo step, calls the adjustment with a selection mask or null, and reads pixels back in page
 * coordinates. Refusals are checked by the code of the error they throw, and the undo manager
 * shows whether a step was registered and under which name. A run-loop cycle closes the open step
 * before an undo.
 */
#include "AdjustmentTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <vector>

namespace {

using namespace qiktest;
using qik::CoordinateSpace;
using qik::ImageKitError;
using qik::PaintableImageCanvas;
using qik::PaintableMaskCanvas;

class AdjustmentTest : public ImageCanvasFixture {
protected:
    // Reads the stored pixels at a point on the page. The canvas must have pixels, as the optional
    // image is dereferenced unchecked.
    Px at(double x, double y) const { return pixel(*canvas.pixelBufferImage(CoordinateSpace::page), x, y); }
    std::shared_ptr<PaintableMaskCanvas> maskCanvas() {
        auto mask = PaintableMaskCanvas::make();
        // The page comes first, because halfMask writes its pixels in page coordinates.
        mask->setPage(page);
        return mask;
    }
    // A mask that is white left of x = split and black to its right, over 0 … 20.
    std::shared_ptr<PaintableMaskCanvas> halfMask(double split) {
        // Only the white part is written as pixels; the black to its right comes from the
        // background. Moving the mask therefore moves the edge and leaves no gap.
        auto mask = maskCanvas();
        mask->setBackgroundColor(qic::PixelGray32{0.0f});
        mask->setPixels(solid({1, 1, 1, 1}, {0, 0, split, 20}), {0, 0, split, 20}, CoordinateSpace::page, 8);
        return mask;
    }
};

// Returns the code of the ImageKitError that the call throws, or 0 when it returns normally. An
// exception of another type passes through and fails the test.
int codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ImageKitError& e) {
        return e.code();
    }
    return 0;
}

// Two opaque-ready halves, each 10 wide and 20 high, meeting at x = 10; tests sample them at x = 5
// and x = 15.
ci::Image twoTone(ci::Color left, ci::Color right) {
    return solid(left, {0, 0, 10, 20}).compositedOver(solid(right, {10, 0, 10, 20}));
}

TEST_F(AdjustmentTest, SolarizeFoldsBrightTonesDownAndNamesTheStep) {
    fill(solid({1, 1, 1, 1}, {0, 0, 5, 5})
             .compositedOver(solid({0, 0, 0, 1}, {5, 0, 5, 5}))
             .compositedOver(solid({0.8f, 0.3f, 0.5f, 1}, {10, 0, 5, 5})));
    canvas.solarize(nullptr);
    expectPixelNear(at(1, 1), {0, 0, 0, 1});
    expectPixelNear(at(6, 1), {0, 0, 0, 1});
    // Channels above one half are folded, the others stay: 0.8 becomes 1 − 0.8 = 0.2, while 0.3
    // and 0.5 are kept. In the same way white turns black and black remains.
    expectPixelNear(at(11, 1), {0.2f, 0.3f, 0.5f, 1}, 2.0f / 255);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Solarize");
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    expectPixelNear(at(1, 1), {1, 1, 1, 1});
    expectPixelNear(at(11, 1), {0.8f, 0.3f, 0.5f, 1}, 2.0f / 255);
}

TEST_F(AdjustmentTest, ErrorsWithoutPixelsOrPage) {
    // Without pixels each adjustment fails with its own code, or not at all.
    EXPECT_EQ(codeOf([&] { canvas.solarize(nullptr); }), 702);
    EXPECT_EQ(codeOf([&] { canvas.desaturate(nullptr); }), 701);
    EXPECT_EQ(codeOf([&] { canvas.autoEnhance(nullptr); }), 701);
    EXPECT_EQ(codeOf([&] { canvas.reduceRedEye(nullptr); }), 701);
    EXPECT_EQ(codeOf([&] { canvas.fragment(nullptr); }), 702);
    EXPECT_EQ(codeOf([&] { canvas.equalize(qic::BlendMode::normal, nullptr); }), 702);
    // Invert is the one that accepts an empty canvas: it throws nothing and, as the next lines
    // show, creates neither pixels nor an undo step.
    EXPECT_EQ(codeOf([&] { canvas.invert(nullptr); }), 0);
    EXPECT_FALSE(canvas.pixelBuffer());
    EXPECT_FALSE(page->undoManager()->canUndo());

    // Without a page everything is an internal inconsistency, except a refused mode.
    auto loose = PaintableImageCanvas::make();
    // Given pixels so that the errors below come from the absent page and not from an empty
    // canvas; desaturate shows the difference, with 702 here against 701 above.
    loose->setPixels(solid({1, 0, 0, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, CoordinateSpace::pixelBuffer, 8);
    for (const auto& run : std::vector<std::function<void()>>{
             [&] { loose->solarize(nullptr); }, [&] { loose->desaturate(nullptr); },
             [&] { loose->autoEnhance(nullptr); }, [&] { loose->invert(nullptr); }, [&] { loose->fragment(nullptr); },
             [&] { loose->equalize(qic::BlendMode::luminosity, nullptr); }}) {
        EXPECT_EQ(codeOf(run), 702);
    }
    // The blend mode is checked before the page, so an unsupported one gives its own code even on
    // a canvas without a page.
    EXPECT_EQ(codeOf([&] { loose->equalize(qic::BlendMode::multiply, nullptr); }), 701);
}

TEST_F(AdjustmentTest, FailedWriteNamesNoStep) {
    fill(solid({1, 0, 0, 1}, {0, 0, 8, 8}));
    layer->setLocks(qik::EditingLocks::contentLocked);
    // Clears the step that setting the lock registered, so that a step found later could only come
    // from the failed adjustments.
    settle();
    EXPECT_EQ(codeOf([&] { canvas.desaturate(nullptr); }), 210);
    EXPECT_EQ(codeOf([&] { canvas.fragment(nullptr); }), 210);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
    // The name has to be set only after the write has succeeded; set earlier, it would stay behind
    // here with no step to belong to.
    EXPECT_EQ(page->undoManager()->undoActionName(), "");
}

TEST_F(AdjustmentTest, SelectionLimitsTheChangeWhereTheMaskLiesOnThePage) {
    fill(solid({1, 0, 0, 1}, {0, 0, 20, 20}));
    auto mask = halfMask(10);
    canvas.desaturate(mask.get());
    // Pure red turns into its luminance, 0.3 · 1, in each channel.
    expectPixelNear(at(2, 5), {0.3f, 0.3f, 0.3f, 1});
    expectPixelNear(at(15, 5), {1, 0, 0, 1}, 0); // unselected pixels stay exactly

    // Moved by 5 on the page, the mask's white now ends at x = 15.
    fill(solid({1, 0, 0, 1}, {0, 0, 20, 20}));
    mask->move(5, 0);
    canvas.solarize(mask.get());
    // This point lay outside the white before the move, so it changes only if the mask's position
    // on the page is honoured. Red's full channel folds from 1 to 0, leaving black.
    expectPixelNear(at(12, 5), {0, 0, 0, 1});
    expectPixelNear(at(17, 5), {1, 0, 0, 1}, 0);
}

TEST_F(AdjustmentTest, BlankMaskCountsAsNoneButNearlyWhiteBackgroundDoesNot) {
    const ci::Image source = twoTone({1, 1, 1, 1}, {0.9f, 0.2f, 0.1f, 1});
    fill(source);
    canvas.solarize(nullptr);
    // The reference result without a mask; the blank mask below must reproduce it exactly, hence
    // the tolerance of 0.
    const Px plain = at(15, 5);
    fill(source);
    auto blank = maskCanvas();
    ASSERT_TRUE(blank->isEmpty());
    canvas.solarize(blank.get());
    expectPixelNear(at(15, 5), plain, 0);
    expectPixelNear(at(5, 5), {0, 0, 0, 1});

    fill(source);
    auto almost = maskCanvas();
    // The mask still has no pixels, but a background other than the blank one makes it a real
    // selection, here of half strength everywhere.
    almost->setBackgroundColor(qic::PixelGray32{0.5f});
    ASSERT_FALSE(almost->isEmpty());
    canvas.desaturate(almost.get());
    // Halfway between red-orange and its grey.
    const float grey = 0.3f * 0.9f + 0.59f * 0.2f + 0.11f * 0.1f;
    expectPixelNear(at(15, 5), {(0.9f + grey) / 2, (0.2f + grey) / 2, (0.1f + grey) / 2, 1}, 2.0f / 255);
}

TEST_F(AdjustmentTest, FragmentWeighsTheFourCopiesByHalvingOpacities) {
    // A white pixel at p + (4, 4) reaches p through copy A (moved by −4, −4), and so on.
    const struct {
        double dx, dy;
        float weight;
    } cases[] = {{4, 4, 0.328125f}, {4, -4, 0.328125f}, {-4, 4, 0.21875f}, {-4, -4, 0.125f}};
    // The copies are laid over one another at opacities 1, 1/2, 1/4 and 1/8. After three the
    // shares are 0.375, 0.375 and 0.25; the fourth scales them by 7/8 to 0.328125, 0.328125 and
    // 0.21875 and takes 0.125 itself. They add up to 1. Each case places the white pixel where
    // just one copy brings it to (10, 10), and the other copies bring black.
    for (const auto& c : cases) {
        fill(solid({0, 0, 0, 1}, {0, 0, 20, 20}).compositedOver(ci::Image::empty()));
        fill(solid({1, 1, 1, 1}, {10 + c.dx, 10 + c.dy, 1, 1}).compositedOver(solid({0, 0, 0, 1}, {0, 0, 20, 20})));
        canvas.fragment(nullptr);
        expectPixelNear(at(10, 10), {c.weight, c.weight, c.weight, 1}, 1.0f / 255);
    }
    EXPECT_EQ(page->undoManager()->undoActionName(), "Fragment");

    // A lone opaque pixel on transparency: every copy lands where nothing is.
    fill(solid({0.2f, 0.6f, 0.4f, 1}, {10, 10, 1, 1}));
    canvas.fragment(nullptr);
    expectPixelNear(at(10, 10), {0.2f, 0.6f, 0.4f, 1}, 1.0f / 255);
    // The copies fall 4 pixels off on each axis, on transparent ground, and must not widen the
    // content beyond the original pixel.
    EXPECT_EQ(canvas.contentExtent(), (cg::Rect{10, 10, 1, 1}));
}

TEST_F(AdjustmentTest, EqualizeUsesTheBucketsOfThePageDepth) {
    // Two levels that share an 8-bit bucket but not a 16-bit one.
    page->setBitDepth(16);
    settle();
    // At 8 bits 0.2 and 0.2012 scale to 51.0 and 51.3, the same level; at 16 bits they become
    // 13107 and about 13186. Only with the finer buckets can equalizing pull them apart.
    fill(twoTone({0.2f, 0.2f, 0.2f, 1}, {0.2012f, 0.2012f, 0.2012f, 1}));
    canvas.equalize(qic::BlendMode::normal, nullptr);
    EXPECT_GT(std::abs(at(15, 5)[0] - at(5, 5)[0]), 0.2f) << "65536 buckets tell the two apart";
    EXPECT_EQ(page->undoManager()->undoActionName(), "Equalize Channels") << "named as its menu item";

    EXPECT_EQ(codeOf([&] { canvas.equalize(qic::BlendMode::multiply, nullptr); }), 701);
}

TEST_F(AdjustmentTest, EqualizeLuminosityKeepsHue) {
    fill(twoTone({0.4f, 0.2f, 0.2f, 1}, {0.2f, 0.4f, 0.2f, 1}));
    canvas.equalize(qic::BlendMode::luminosity, nullptr);
    const Px left = at(5, 5), right = at(15, 5);
    // Luminosity mode takes only the brightness from the equalized picture, so the order of the
    // channels within a pixel must survive.
    EXPECT_GT(left[0], left[1]) << "red stays red";
    EXPECT_GT(right[1], right[0]) << "green stays green";
    EXPECT_EQ(page->undoManager()->undoActionName(), "Equalize");
}

// Equalize by luminosity without a selection writes, in one step, the bytes the steps it stands
// for write: the equalisation of the unpremultiplied pixels, premultiplied, blended by luminosity
// over the pixels and put atop them. A noisy page of every alpha, at 8 and 16 bits.
TEST_F(AdjustmentTest, EqualizeLuminosityWritesWhatItsStepsWrite) {
    constexpr std::int64_t w = 300, h = 210;
    // A fixed seed gives the same noise on each run, so a mismatch can be reproduced.
    std::mt19937 random(3);
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < levels.size(); i += 4) {
        // About a third of the pixels get a random alpha, from 0 to 255, and the rest are opaque.
        const unsigned a = random() % 3 == 0 ? random() % 256 : 255;
        for (std::size_t c = 0; c < 3; ++c) {
            // The modulus keeps a colour byte at or below its alpha, as premultiplied pixels
            // require; with alpha 0 it gives 0.
            levels[i + c] = static_cast<std::uint8_t>(random() % (a + 1));
        }
        levels[i + 3] = static_cast<std::uint8_t>(a);
    }
    const ci::Image picture = ci::Image::fromBitmap(std::as_bytes(std::span(levels)), w * 4, w, h, ci::Format::RGBA8);
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        // The depth has to be set before the fill, which writes at the page's current depth.
        page->setBitDepth(depth);
        settle();
        fill(picture);
        // Read back from the canvas instead of using the source picture, so that both routes start
        // from the values actually stored.
        const ci::Image before = *canvas.pixelBufferImage(CoordinateSpace::pixelBuffer);
        const ci::Image steps = qic::compositedAtop(
            qic::blended(qic::equalized(before.unpremultiplied(), depth == 8 ? 256 : 65536).premultiplied(), before,
                         qic::BlendMode::luminosity, 1),
            before);
        const cg::Rect extent = before.extent();
        // In the page's own levels, as the write stores them.
        const auto rendered = [&](const ci::Image& image) {
            const auto rw = static_cast<std::int64_t>(extent.width()), rh = static_cast<std::int64_t>(extent.height());
            const ci::Format format = depth == 8 ? ci::Format::RGBA8 : ci::Format::RGBA16;
            // The row size follows the depth: a row 300 pixels wide takes 1200 bytes at 8 bits per
            // channel and 2400 at 16.
            const std::size_t rowBytes = static_cast<std::size_t>(rw) * ci::bytesPerPixel(format);
            std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(rh));
            ci::Context().render(image, extent, ci::RenderDestination::memory(out.data(), rw, rh, rowBytes, format));
            return out;
        };
        // Rendered before the canvas is equalized, so that the expected bytes come from the old
        // pixels.
        const std::vector<std::uint8_t> expected = rendered(steps);
        canvas.equalize(qic::BlendMode::luminosity, nullptr);
        EXPECT_EQ(canvas.pixelBufferImage(CoordinateSpace::pixelBuffer)->extent(), extent);
        // Both sides go through the same renderer and format, so the comparison is byte for byte,
        // without a tolerance.
        EXPECT_EQ(rendered(*canvas.pixelBufferImage(CoordinateSpace::pixelBuffer)), expected);
    }
}

TEST_F(AdjustmentTest, InvertImageAndMaskCanvases) {
    fill(solid({1, 0.25f, 0, 1}, {0, 0, 20, 20}));
    auto mask = halfMask(10);
    canvas.invert(mask.get());
    // Inside the selection the channels become 1 − 1 = 0, 1 − 0.25 = 0.75 and 1 − 0 = 1, with
    // alpha unchanged.
    expectPixelNear(at(5, 5), {0, 0.75f, 1, 1});
    expectPixelNear(at(15, 5), {1, 0.25f, 0, 1});
    EXPECT_EQ(page->undoManager()->undoActionName(), "Invert");

    // A mask without pixels and without a selection: only the background flips.
    auto channel = qik::AlphaChannel::make();
    channel->setPage(page);
    // From here on this name hides the fixture's method; halfMask, called further down, still
    // reaches the method from its own scope.
    auto& maskCanvas = *channel->canvas();
    maskCanvas.invert(nullptr);
    EXPECT_EQ(maskCanvas.backgroundColor().grayComponent, 0.0f);
    // Flipping the background from 1 to 0 is enough, so no pixel buffer may be created for it.
    EXPECT_FALSE(maskCanvas.pixelBuffer());
    // The step is looked up and undone through the channel's own undo manager accessor.
    auto* um = channel->undoManager();
    ASSERT_NE(um, nullptr);
    EXPECT_EQ(um->undoActionName(), "Invert");
    um->runLoopCycle();
    um->undo();
    EXPECT_EQ(maskCanvas.backgroundColor().grayComponent, 1.0f);

    // A selection whose background is not 1 keeps the canvas's background.
    maskCanvas.setPixels(solid({0.8f, 0.8f, 0.8f, 1}, {0, 0, 20, 20}), {0, 0, 20, 20}, CoordinateSpace::page, 8);
    auto selection = halfMask(10);
    maskCanvas.invert(selection.get());
    // The half mask does not select the area outside its white part, so the background there must
    // stay 1.
    EXPECT_EQ(maskCanvas.backgroundColor().grayComponent, 1.0f);
    const ci::Image out = maskCanvas.outputImage(qic::RenderContext::defaultContext()).ciImage();
    // Selected grey becomes 1 − 0.8 = 0.2, and the unselected half keeps 0.8.
    expectPixelNear(pixel(out, 5, 5), {0.2f, 0.2f, 0.2f, 1}, 2.0f / 255);
    expectPixelNear(pixel(out, 15, 5), {0.8f, 0.8f, 0.8f, 1}, 2.0f / 255);
}

TEST_F(AdjustmentTest, AutoEnhanceStretchesDullImagesAndLeavesGoodOnesAlone) {
    // Full range and grey: nothing to propose, nothing registered.
    fill(twoTone({0, 0, 0, 1}, {1, 1, 1, 1}).compositedOver(solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 20, 40})));
    canvas.autoEnhance(nullptr);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());

    // A narrow range of 0.35 to 0.65 gives the enhancer something to stretch: the dark half must
    // fall below 0.1 and the light half rise above 0.9.
    fill(twoTone({0.35f, 0.35f, 0.35f, 1}, {0.65f, 0.65f, 0.65f, 1}));
    canvas.autoEnhance(nullptr);
    EXPECT_LT(at(5, 5)[0], 0.1f);
    EXPECT_GT(at(15, 5)[0], 0.9f);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Auto Enhance");
}

TEST_F(AdjustmentTest, RedEyeWithoutFacesChangesNothing) {
    // The colour is a strong red, but there is no face around it; colour alone must not count as a
    // red eye.
    fill(solid({0.9f, 0.1f, 0.1f, 1}, {0, 0, 40, 40}));
    EXPECT_FALSE(canvas.reduceRedEye(nullptr)) << "no red eye found";
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
    expectPixelNear(at(5, 5), {0.9f, 0.1f, 0.1f, 1});
}

} // namespace
