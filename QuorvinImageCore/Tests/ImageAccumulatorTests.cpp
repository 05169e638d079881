/*
 * Tests the accumulators that collect rendered images in memory: the surface-backed ones, typed by
 * pixel, and the system one. A caller makes an accumulator for an extent, which grows to whole
 * pixels, hands it images with a dirty rectangle and reads the result back as pixels or as an
 * image. On the surface-backed kind setImage may still be at work when it returns, so reads and
 * error checks come after waitUntilCompleted; the system kind reports a failure from setImage
 * itself. On Linux the page touching done ahead of writes is measured through the kernel's own
 * page counts.
 */
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"

#include "QuorvinImageCore/Tests/ImageGraphTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace qic {
namespace {

ci::Image red(const cg::Rect& rect) { return ci::Image::constant({1, 0, 0, 1}).cropped(rect); }

TEST(SurfaceImageAccumulator, PixelTypeFollowsMaskAndBitDepthAndExtentIsIntegral) {
    struct Case {
        bool isMask;
        int bitDepth;
        std::uint32_t pixelFormat;
        std::size_t bytesPerElement;
    };
    for (const auto& c : {Case{true, 8, ci::kPixelFormatL8, 1}, Case{true, 16, ci::kPixelFormatL16, 2},
                          Case{true, 32, ci::kPixelFormatLf, 4}, Case{false, 8, ci::kPixelFormatARGB8, 4},
                          Case{false, 16, ci::kPixelFormatRGBA16, 8}, Case{false, 32, ci::kPixelFormatRGBAf, 16}}) {
        SCOPED_TRACE(testing::Message() << "mask " << c.isMask << " depth " << c.bitDepth);
        auto accumulator = makeSurfaceImageAccumulator({10.5, 3.2, 20, 10}, c.bitDepth, c.isMask, "t");
        ASSERT_NE(accumulator, nullptr);
        // The rectangle grows outwards to whole pixels: x from 10.5 to 30.5 becomes 10 to 31, 21
        // wide, and y from 3.2 to 13.2 becomes 3 to 14, 11 high.
        EXPECT_EQ(accumulator->extent(), cg::Rect(10, 3, 21, 11));
        EXPECT_EQ(accumulator->bitDepth(), c.bitDepth);
        EXPECT_EQ(accumulator->title(), "t");
        EXPECT_EQ(accumulator->image().extent(), cg::Rect(10, 3, 21, 11));
        // Turns the run-time mask flag and depth into a pixel type P and calls the lambda with it,
        // so the cast can check that the factory chose the matching class. A failed ASSERT in here
        // leaves the lambda only.
        detail::withAccumulatorPixelType(c.isMask, c.bitDepth, [&]<Pixel P>() {
            auto* typed = dynamic_cast<SurfaceImageAccumulator<P>*>(accumulator.get());
            ASSERT_NE(typed, nullptr);
            EXPECT_EQ(typed->ioSurface()->pixelFormat(), c.pixelFormat);
            EXPECT_EQ(typed->ioSurface()->bytesPerElement(), c.bytesPerElement);
            EXPECT_EQ(typed->ioSurface()->width(), 21);
            EXPECT_EQ(typed->ioSurface()->height(), 11);
        });
    }
}

TEST(SurfaceImageAccumulator, RowsAreAlignedAndPixelsPerRowFollows) {
    auto grey = SurfaceImageAccumulator<PixelGray16>::make({0, 0, 3, 2});
    ASSERT_NE(grey, nullptr);
    const std::size_t bytesPerRow = grey->ioSurface()->bytesPerRow();
    EXPECT_GE(bytesPerRow, 6u);
    // The stride counts whole pixels of 2 bytes and includes padding, so stepping down a row must
    // use it and not the width 3.
    EXPECT_EQ(grey->pixelsPerRow(), static_cast<std::int64_t>(bytesPerRow / 2));
    grey->withUnsafeBuffer([&](const PixelGray16*, std::int64_t w, std::int64_t h, std::int64_t perRow) {
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(perRow, grey->pixelsPerRow());
    });
}

TEST(SurfaceImageAccumulator, PixelAddressingCountsRowsFromTheTop) {
    auto accumulator = SurfaceImageAccumulator<PixelGray8>::make({100, 200, 50, 40});
    ASSERT_NE(accumulator, nullptr);
    accumulator->withUnsafeMutableBuffer([](PixelGray8* p, auto, auto, std::int64_t perRow) {
        p[0] = PixelGray8::fromComponent(7);
        // The extent covers x 100 to 149 and y 200 to 239. Index 0 is therefore (100, 239), and
        // row 39, column 49 is the opposite corner (149, 200).
        p[39 * perRow + 49] = PixelGray8::fromComponent(9);
    });
    EXPECT_EQ(accumulator->unsafePixel(100, 239).grayComponent, 7);
    EXPECT_EQ(accumulator->unsafePixel(149, 200).grayComponent, 9);
    accumulator->setUnsafePixel(120, 210, PixelGray8::fromComponent(200));
    accumulator->withUnsafeBuffer([](const PixelGray8* p, auto, auto, std::int64_t perRow) {
        EXPECT_EQ(p[(239 - 210) * perRow + 20].grayComponent, 200);
    });
    // 240 is the extent's upper edge and already outside, as is x = 99 on the left; both end the
    // process with the coordinates in the message.
    EXPECT_DEATH((void)accumulator->unsafePixel(100, 240), "Cannot get pixel at x: 100, y: 240");
    EXPECT_DEATH(accumulator->setUnsafePixel(99, 200, {}), "Cannot set pixel at x: 99, y: 200");
}

TEST(SurfaceImageAccumulator, RendersTheWholePixelsOfTheDirtyRectangleOnly) {
    auto accumulator = SurfaceImageAccumulator<PixelARGB8>::make({0, 0, 4, 4});
    ASSERT_NE(accumulator, nullptr);
    // The dirty rectangle spans 0.5 to 1.5 on both axes and so touches pixels 0 and 1, which are
    // written whole. The red image covers everything, yet the rest must stay clear.
    accumulator->setImage(red({0, 0, 4, 4}), {0.5, 0.5, 1, 1});
    accumulator->waitUntilCompleted();
    for (std::int64_t y = 0; y < 4; ++y) {
        for (std::int64_t x = 0; x < 4; ++x) {
            EXPECT_EQ(accumulator->unsafePixel(x, y),
                      (x < 2 && y < 2 ? PixelARGB8::redColor() : PixelARGB8::clearColor()))
                << x << ", " << y;
        }
    }

    // The image read back shows the same pixels at the accumulator's extent.
    EXPECT_EQ(test::pixelAt(accumulator->image(), 1, 1), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(test::pixelAt(accumulator->image(), 3, 3), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(SurfaceImageAccumulator, ADirtyRectangleMissingTheImageChangesNothing) {
    auto accumulator = SurfaceImageAccumulator<PixelRGBA32>::make({0, 0, 8, 8});
    ASSERT_NE(accumulator, nullptr);
    const ci::Image before = accumulator->image();
    // The surface's seed moves when its contents are changed, so an equal seed afterwards shows
    // that no write took place, not merely that the pixels look the same.
    const std::uint32_t seed = accumulator->ioSurface()->seed();
    EXPECT_NO_THROW(accumulator->setImage(red({0, 0, 2, 2}), {5, 5, 2, 2}));
    EXPECT_NO_THROW(accumulator->waitUntilCompleted());
    EXPECT_EQ(accumulator->image(), before);
    EXPECT_EQ(accumulator->ioSurface()->seed(), seed);
}

TEST(SurfaceImageAccumulator, AFailedRenderIsReportedByTheWait) {
    auto accumulator = SurfaceImageAccumulator<PixelARGB8>::make({0, 0, 8, 8});
    ASSERT_NE(accumulator, nullptr);
    accumulator->setImage(test::failingImage({0, 0, 8, 8}), {0, 0, 8, 8});
    // setImage does not throw here; the failure is kept until the wait, which throws it and clears
    // it.
    EXPECT_THROW(accumulator->waitUntilCompleted(), std::runtime_error);
    EXPECT_NO_THROW(accumulator->waitUntilCompleted()) << "a failure is reported once";
    // Writing the whole image discards the error.
    accumulator->setImage(test::failingImage({0, 0, 8, 8}));
}

TEST(SurfaceImageAccumulator, SidesBeyondTheSurfaceMaximumAreRefused) {
    test::SurfaceMaximumOverride maximum(64);
    EXPECT_NE(SurfaceImageAccumulator<PixelGray8>::make({0, 0, 64, 64}), nullptr);
    EXPECT_EQ(SurfaceImageAccumulator<PixelGray8>::make({0, 0, 65, 1}), nullptr);
    // The limit applies to the extent after it has grown to whole pixels: 64.5 becomes 65 and is
    // refused. Refusal is a null result, not an exception.
    EXPECT_EQ(SurfaceImageAccumulator<PixelGray8>::make({0, 0, 1, 64.5}), nullptr);
}

#if defined(__x86_64__) && defined(__linux__)
// Four rows of fresh memory, two 4 KB pages each (RGBA16), for an extent at (10, 20): image
// row 23 is the first in memory.
struct FreshRows {
    static constexpr std::size_t kPage = 4096, kRows = 4;
    FreshRows() {
        // Anonymous memory has no pages behind it until it is first touched, which is what lets
        // residentPages tell the touched pages from the others.
        void* p = ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        memory = p == MAP_FAILED ? nullptr : static_cast<std::byte*>(p);
    }
    // The object owns the mapping, and a copy would unmap it a second time.
    FreshRows(const FreshRows&) = delete;
    FreshRows& operator=(const FreshRows&) = delete;
    ~FreshRows() {
        if (memory) {
            ::munmap(memory, bytes());
        }
    }
    static std::size_t bytes() { return 2 * kPage * kRows; }
    [[nodiscard]] WritableRows rows() const {
        // A row of two pages is 8192 / 8 = 1024 pixels of 8 bytes, so column 512 of the extent, x
        // = 522, begins the second page.
        return {memory, 2 * kPage, ci::Format::RGBA16, {10, 20, 2 * kPage / 8, kRows}};
    }
    [[nodiscard]] std::set<std::size_t> residentPages() const {
        std::vector<unsigned char> resident(bytes() / kPage);
        std::set<std::size_t> pages;
        if (::mincore(memory, bytes(), resident.data()) == 0) {
            for (std::size_t i = 0; i < resident.size(); ++i) {
                // mincore fills one byte per page, and its lowest bit says whether the page is in
                // memory.
                if (resident[i] & 1) {
                    pages.insert(i);
                }
            }
        }
        return pages;
    }
    std::byte* memory = nullptr;
};

// A read then a store of a byte in each cache line of the page, as a writer makes them; out of
// the address checker's sight, whose shadow of fresh memory would fault on its own.
[[gnu::no_sanitize_address]] void readThenStore(std::byte* page) {
    // Volatile keeps the compiler from dropping or merging the accesses. The read comes first
    // because a read of untouched memory maps a shared zero page, and the store then faults again.
    volatile auto* bytes = reinterpret_cast<volatile unsigned char*>(page);
    for (std::size_t i = 0; i < FreshRows::kPage; i += 64) {
        bytes[i] = static_cast<unsigned char>(bytes[i] + 1);
    }
}

long minorFaultsOfThisThread() {
    // RUSAGE_THREAD counts the calling thread alone, so faults on render threads do not disturb
    // the difference taken below.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST(ImageAccumulatorWrites, TouchingForWritingTakesTheRectanglesPagesOnlyAndLeavesTheirBytes) {
    // The page numbers in the cases hold for 4 KB pages only.
    if (static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) != FreshRows::kPage) {
        GTEST_SKIP() << "pages other than 4 KB";
    }
    struct Case {
        cg::Rect rect;
        std::set<std::size_t> pages; // of memory, two a row from image row 23 down
    };
    const Case cases[] = {
        {{10, 20, 1, 1}, {6}},            // the last row's first pixel
        {{510, 22, 20, 2}, {0, 1, 2, 3}}, // across the pages of two rows
        {{610, 21, 100, 1}, {5}},         // the second page of a row only
        {{10, 20, 1024, 4}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.minX() << "," << c.rect.minY() << " " << c.rect.width() << "x"
                                        << c.rect.height());
        FreshRows fresh;
        ASSERT_NE(fresh.memory, nullptr);
        detail::touchForWriting(fresh.rows(), c.rect);
        EXPECT_EQ(fresh.residentPages(), c.pages);
        // A writer that reads each touched byte, then stores it, faults no more.
        const long before = minorFaultsOfThisThread();
        for (const std::size_t page : c.pages) {
            readThenStore(fresh.memory + page * FreshRows::kPage);
        }
        // No further fault means the pages were made ready for writing; a touch that only read
        // them would leave a fault for the first store.
        EXPECT_EQ(minorFaultsOfThisThread() - before, 0);
        // Touched again over bytes that are not zero, none of them changes.
        for (std::size_t i = 0; i < FreshRows::bytes(); ++i) {
            fresh.memory[i] = static_cast<std::byte>(i * 7 + 3);
        }
        detail::touchForWriting(fresh.rows(), c.rect);
        for (std::size_t i = 0; i < FreshRows::bytes(); ++i) {
            ASSERT_EQ(fresh.memory[i], static_cast<std::byte>(i * 7 + 3)) << "byte " << i;
        }
    }
}
#endif

TEST(ImageAccumulatorFactories, UnsupportedBitDepthIsFatal) {
    EXPECT_DEATH((void)makeSurfaceImageAccumulator({0, 0, 1, 1}, 12, false, std::nullopt), "Unsupported bit depth\\.");
}

TEST(SystemImageAccumulator, RendersSynchronouslyAndPassesErrorsOn) {
    auto accumulator = SystemImageAccumulator::make({0.5, 0, 4, 4}, 16, cg::ColorSpace::deviceGray());
    ASSERT_NE(accumulator, nullptr);
    // x from 0.5 to 4.5 grows to 0 to 5, hence a width of 5.
    EXPECT_EQ(accumulator->extent(), cg::Rect(0, 0, 5, 4));
    EXPECT_EQ(accumulator->bitDepth(), 16);
    accumulator->setImage(red({0, 0, 5, 4}), {0, 0, 1, 1});
    EXPECT_EQ(test::pixelAt(accumulator->image(), 0.5, 0.5), (std::array<float, 4>{1, 0, 0, 1}));
    // The image is red here too, but the pixel is outside the dirty rectangle and stays clear.
    EXPECT_EQ(test::pixelAt(accumulator->image(), 2, 2), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_THROW(accumulator->setImage(test::failingImage({0, 0, 5, 4}), {0, 0, 5, 4}), std::runtime_error);
}

} // namespace
} // namespace qic
