/*
 * Exercises pixel buffers that can be drawn into, rendered into and written directly, and that
 * also hand out their content as an image. The image is cached, so the central rule is when a
 * change becomes visible: renders and pixel writes show at once, whereas drawing through the
 * bitmap needs a flush. Other tests cover row padding, extents that are not whole, the flipped row
 * order and the choice of pixel type by bit depth.
 */
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"

#include "Platform/cg/Color.hpp"
#include "QuorvinImageCore/Tests/ImageGraphTestSupport.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qic {
namespace {

// A constant image has no bounds of its own, so cropping is what limits it to the rectangle.
ci::Image memorySolid(ci::Color color, const cg::Rect& rect) { return ci::Image::constant(color).cropped(rect); }

// Five one-byte pixels are padded from 5 to 16 bytes, which makes a row 16 pixels long although
// only 5 are visible. Four pixels of 8 bytes already fill 32 bytes and need no padding. Code that
// walks the buffer must step by pixelsPerRow, not by the width.
TEST(MemoryImageAccumulator, RowLengthIsPaddedToSixteenBytes) {
    struct Case {
        const char* name;
        std::shared_ptr<AnyMemoryImageAccumulator> accumulator;
        std::size_t bytesPerRow;
        std::int64_t pixelsPerRow;
    };
    auto grey8 = MemoryImageAccumulator<PixelGray8>::make({0, 0, 5, 2});
    auto rgba16 = MemoryImageAccumulator<PixelRGBA16>::make({0, 0, 4, 2});
    auto rgba32 = MemoryImageAccumulator<PixelRGBA32>::make({0, 0, 7, 2});
    // Creation can yield null, so the test stops here rather than dereference it.
    ASSERT_TRUE(grey8 && rgba16 && rgba32);
    EXPECT_EQ(grey8->bytesPerRow(), 16u);
    EXPECT_EQ(grey8->pixelsPerRow(), 16);
    EXPECT_EQ(rgba16->bytesPerRow(), 32u);
    EXPECT_EQ(rgba16->pixelsPerRow(), 4);
    EXPECT_EQ(rgba32->bytesPerRow(), 16u * 7);
}

TEST(MemoryImageAccumulator, StartsZeroAndTransparent) {
    auto colour = MemoryImageAccumulator<PixelARGB8>::make({-3, 2, 4, 3});
    auto grey = MemoryImageAccumulator<PixelGray16>::make({-3, 2, 4, 3});
    ASSERT_TRUE(colour && grey);
    colour->withUnsafeBuffer([](const PixelARGB8* p, std::int64_t w, std::int64_t h, std::int64_t perRow) {
        // Counts whole stored rows, so any padding would have to be zero as well.
        for (std::int64_t i = 0; i < h * perRow; ++i) {
            EXPECT_EQ(p[i], PixelARGB8::clearColor());
        }
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 3);
    });
    EXPECT_EQ(test::pixelAt(colour->image(), -1, 3), (std::array<float, 4>{0, 0, 0, 0}));
    // The same zero bytes read differently: grey has no alpha channel and shows as opaque black,
    // while colour shows as transparent.
    EXPECT_EQ(test::pixelAt(grey->image(), -1, 3), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(colour->image().extent(), cg::Rect(-3, 2, 4, 3));
}

TEST(MemoryImageAccumulator, ANonWholeExtentIsMadeIntegralForBufferAndBitmapAlike) {
    // (0.5, 0.5, 2, 2) covers the pixels 0 … 2 in both directions.
    auto accumulator = MemoryImageAccumulator<PixelGray8>::make({0.5, 0.5, 2, 2});
    ASSERT_NE(accumulator, nullptr);
    // The edges 0.5 and 2.5 move outwards to 0 and 3, giving three pixels each way instead of two.
    EXPECT_EQ(accumulator->extent(), cg::Rect(0, 0, 3, 3));
    EXPECT_EQ(accumulator->width(), 3);
    EXPECT_EQ(accumulator->height(), 3);

    // Drawing at image coordinates lands on the same pixels that the subscripts address.
    accumulator->bitmap().setFillColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1));
    // Fills a corner pixel, so a flipped or shifted coordinate system would hit one of the other
    // two pixels checked below.
    accumulator->bitmap().fill({2, 0, 1, 1});
    EXPECT_EQ(accumulator->pixel(2, 0).grayComponent, 255);
    EXPECT_EQ(accumulator->pixel(0, 0).grayComponent, 0);
    EXPECT_EQ(accumulator->pixel(2, 2).grayComponent, 0);

    // Renders reach the last row and column too.
    accumulator->setImage(memorySolid({1, 1, 1, 1}, {0, 0, 3, 3}), {2, 2, 1, 1});
    EXPECT_EQ(accumulator->pixel(2, 2).grayComponent, 255);
}

TEST(MemoryImageAccumulator, DrawingShowsInTheImageAfterFlushing) {
    auto accumulator = MemoryImageAccumulator<PixelARGB8>::make({10, 10, 4, 4});
    ASSERT_NE(accumulator, nullptr);
    // Fetched before drawing, so there is a cached image that the drawing could leave outdated.
    const ci::Image before = accumulator->image();
    accumulator->bitmap().setFillColor(cg::Color::rgb(cg::ColorSpace::deviceRGB(), 0, 0, 1));
    accumulator->bitmap().fill({11, 11, 2, 2});
    EXPECT_EQ(accumulator->pixel(11, 11), PixelARGB8::blueColor()) << "the bytes change at once";
    // Drawing through the bitmap goes unnoticed by the accumulator, so the cached image is still
    // returned and still shows the empty pixel.
    EXPECT_EQ(accumulator->image(), before);
    EXPECT_EQ(test::pixelAt(accumulator->image(), 11, 11), (std::array<float, 4>{0, 0, 0, 0}));
    // Makes the accumulator give up the outdated image; without this call the blue pixels would
    // stay invisible in image().
    accumulator->flushDrawing();
    EXPECT_EQ(test::pixelAt(accumulator->image(), 11, 11), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(test::pixelAt(accumulator->image(), 10, 10), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(MemoryImageAccumulator, RendersAndWritesAreVisibleAtOnce) {
    auto accumulator = MemoryImageAccumulator<PixelRGBA16>::make({0, 0, 4, 3});
    ASSERT_NE(accumulator, nullptr);
    (void)accumulator->image();
    // Only the given rectangle is rendered, so (0, 0) stays clear although the green image covers
    // it. An image was requested just before, so the render also has to replace a cached one.
    accumulator->setImage(memorySolid({0, 1, 0, 1}, {0, 0, 4, 3}), {1, 1, 1, 1});
    EXPECT_EQ(accumulator->pixel(1, 1), PixelRGBA16::greenColor());
    EXPECT_EQ(accumulator->pixel(0, 0), PixelRGBA16::clearColor());
    EXPECT_EQ(test::pixelAt(accumulator->image(), 1, 1), (std::array<float, 4>{0, 1, 0, 1}));

    accumulator->setPixel(3, 2, PixelRGBA16::redColor());
    EXPECT_EQ(test::pixelAt(accumulator->image(), 3, 2), (std::array<float, 4>{1, 0, 0, 1}));
    // The first element is the top left pixel. With a height of 3 that is (0, 2), because rows are
    // stored from the top while y counts upwards.
    accumulator->withUnsafeMutableBuffer([](PixelRGBA16* p, auto, auto, auto) { p[0] = PixelRGBA16::blueColor(); });
    EXPECT_EQ(test::pixelAt(accumulator->image(), 0, 2), (std::array<float, 4>{0, 0, 1, 1}));
}

TEST(MemoryImageAccumulator, AFailedRenderThrowsAndKeepsTheCachedImage) {
    auto accumulator = MemoryImageAccumulator<PixelGray32>::make({0, 0, 2, 2});
    ASSERT_NE(accumulator, nullptr);
    const ci::Image before = accumulator->image();
    EXPECT_THROW(accumulator->setImage(test::failingImage({0, 0, 2, 2}), {0, 0, 2, 2}), std::runtime_error);
    // The failed render must not cost the caller the last good image, so the cached one is still
    // returned.
    EXPECT_EQ(accumulator->image(), before);
    // Called without a rectangle, the failure does not reach the caller; an exception here would
    // fail the test.
    accumulator->setImage(test::failingImage({0, 0, 2, 2})); // discarded
}

TEST(MemoryImageAccumulator, AddressingAndColourOfEveryPixelType) {
    auto tiny = MemoryImageAccumulator<PixelGray8>::make({0, 0, 4, 3});
    ASSERT_NE(tiny, nullptr);
    tiny->setPixel(0, 0, PixelGray8::fromComponent(42));
    tiny->withUnsafeBuffer([](const PixelGray8* p, auto, auto, std::int64_t perRow) {
        // With three rows, y 0 is stored two rows down. Each row is padded to 16 one-byte pixels,
        // so the value sits at index 32.
        EXPECT_EQ(p[2 * perRow].grayComponent, 42) << "y 0 is the last row";
    });
    // The colour is a variant whose type follows the bit depth, and std::get throws if another
    // type is held. Grey is repeated in all three channels and made opaque.
    EXPECT_EQ(std::get<PixelARGB8>(tiny->color(0, 0)), PixelARGB8::fromComponents(42, 42, 42, 255));

    auto grey16 = makeMemoryImageAccumulator(16, {0, 0, 1, 1}, true, std::nullopt);
    ASSERT_NE(grey16, nullptr);
    // Casting to a reference throws if the factory chose another pixel type, so this line also
    // checks the choice for 16-bit grey.
    dynamic_cast<MemoryImageAccumulator<PixelGray16>&>(*grey16).setPixel(0, 0, PixelGray16::fromComponent(1000));
    EXPECT_EQ(std::get<PixelRGBA16>(grey16->color(0, 0)), PixelRGBA16::fromComponents(1000, 1000, 1000, 65535));

    auto grey32 = makeMemoryImageAccumulator(32, {0, 0, 1, 1}, true, std::nullopt);
    dynamic_cast<MemoryImageAccumulator<PixelGray32>&>(*grey32).setPixel(0, 0, PixelGray32::fromComponent(0.25f));
    EXPECT_EQ(std::get<PixelRGBA32>(grey32->color(0, 0)), PixelRGBA32::fromComponents(0.25f, 0.25f, 0.25f, 1));

    // With the grey flag off, a depth of 8 gives ARGB pixels.
    auto colour = makeMemoryImageAccumulator(8, {0, 0, 1, 1}, false, "sampler");
    EXPECT_EQ(colour->title(), "sampler");
    dynamic_cast<MemoryImageAccumulator<PixelARGB8>&>(*colour).setPixel(0, 0, PixelARGB8::redColor());
    EXPECT_EQ(std::get<PixelARGB8>(colour->color(0, 0)), PixelARGB8::redColor());

    // Valid x runs from 0 to 3 and y from 0 to 2, so both calls miss by exactly one.
    EXPECT_DEATH((void)tiny->pixel(4, 0), "Cannot get pixel at x: 4, y: 0");
    EXPECT_DEATH(tiny->setPixel(0, 3, {}), "Cannot set pixel at x: 0, y: 3");
    EXPECT_DEATH((void)makeMemoryImageAccumulator(24, {0, 0, 1, 1}, false, std::nullopt), "Unsupported bit depth\\.");
}

} // namespace
} // namespace qic
