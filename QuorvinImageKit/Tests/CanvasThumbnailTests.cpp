#include "ModelTestSupport.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace qiktest;
using namespace std::chrono_literals;

class CanvasThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({400, 200});
        page->undoManager()->disableUndoRegistration();
    }
    void TearDown() override { page->undoManager()->enableUndoRegistration(); }
    void paint(const cg::Rect& rect) {
        canvas().setPixels(solid({0, 0, 1, 1}, rect), rect, qik::CoordinateSpace::page, 8);
    }
    qik::PaintableCanvas& canvas() { return canvasOf(*layer); }
    // The first read's picture, once the main queue has made it.
    static cg::Image firstThumbnail(qik::PaintableCanvas& canvas) {
        (void)canvas.thumbnail();
        EXPECT_TRUE(dispatch::runMainUntil([&] { return canvas.storedThumbnail().has_value(); }, 3s));
        return canvas.thumbnail();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 400, 200});
};

// A layer at its own scale answers its first read with a blank of the thumbnail's size and
// posts its picture once the main queue has made it; reads before that queue nothing more.
// A placed (rotated) layer renders its first picture at once.
TEST_F(CanvasThumbnailTest, FirstReadGivesABlankOfItsSizeThenPostsThePictureOnce) {
    Counter posts(qik::thumbnailDidChangeNotification, canvas().notificationObject());
    EXPECT_FALSE(canvas().storedThumbnail());
    const cg::Image blank = canvas().thumbnail();
    EXPECT_EQ(blank.width(), 192u);
    EXPECT_EQ(blank.height(), 96u);
    EXPECT_TRUE(std::all_of(blank.bytes().begin(), blank.bytes().end(), [](std::byte b) { return b == std::byte{0}; }));
    (void)canvas().thumbnail();
    EXPECT_EQ(posts.count, 0);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return posts.count > 0; }, 3s));
    dispatch::runMainFor(50ms);
    EXPECT_EQ(posts.count, 1);
    const cg::Image first = canvas().thumbnail();
    EXPECT_EQ(first.width(), 192u);
    EXPECT_EQ(first.height(), 96u);
    // The layer is opaque red: alpha first, then red.
    const auto* p = reinterpret_cast<const std::uint8_t*>(first.bytes().data()) + 48 * first.bytesPerRow() + 96 * 4;
    EXPECT_EQ(p[0], 255);
    EXPECT_GT(p[1], 200);
    EXPECT_EQ(posts.count, 1);
    canvas().setStoredThumbnail(std::nullopt);
    EXPECT_EQ(posts.count, 1);

    canvas().rotate(90, {200, 100});
    const cg::Image rotated = canvas().thumbnail();
    EXPECT_EQ(posts.count, 2);
    EXPECT_EQ(rotated.width(), 64u);
    EXPECT_EQ(rotated.height(), 128u);
}

// The first picture of a layer row waits for its page's: read before the page has rendered,
// it is stored only once the page has published a picture; on a page that has one, and on
// no page, it comes at once from the main queue.
TEST_F(CanvasThumbnailTest, TheFirstPictureComesAfterThePagesFirstPicture) {
    const auto& cache = page->outputImageCache();
    ASSERT_FALSE(cache->publishedPicture().has_value());
    bool pageHadPicture = false;
    Counter posts(qik::thumbnailDidChangeNotification, canvas().notificationObject());
    fnd::NotificationCenter::defaultCenter().addObserver(
        qik::thumbnailDidChangeNotification, canvas().notificationObject(),
        [&](const fnd::Notification&) { pageHadPicture = cache->publishedPicture().has_value(); }, this);
    (void)canvas().thumbnail();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return posts.count > 0; }, 5s));
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(pageHadPicture);

    auto second = pixelLayer(page, {0, 1, 0, 1}, {0, 0, 400, 200});
    Counter secondPosts(qik::thumbnailDidChangeNotification, canvasOf(*second).notificationObject());
    (void)canvasOf(*second).thumbnail();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return secondPosts.count > 0; }, 3s));

    auto alone = qik::PaintableImageCanvas::make();
    alone->setPixels(solid({1, 1, 1, 1}, {0, 0, 8, 8}), {0, 0, 8, 8}, qik::CoordinateSpace::page, 8);
    (void)firstThumbnail(*alone);
    EXPECT_TRUE(alone->storedThumbnail().has_value());
}

TEST_F(CanvasThumbnailTest, ABurstOfChangesGivesOneRefreshAQuarterSecondAfterTheLast) {
    (void)firstThumbnail(canvas());
    Counter posts(qik::thumbnailDidChangeNotification, canvas().notificationObject());
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(10ms);
        // Taken before the change: the quiet period starts inside paint.
        last = std::chrono::steady_clock::now();
        paint({static_cast<double>(i), 0, 1, 1});
    }
    ASSERT_TRUE(dispatch::runMainUntil([&] { return posts.count > 0; }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - last, 250ms);
    dispatch::runMainFor(400ms);
    EXPECT_EQ(posts.count, 1);
}

TEST_F(CanvasThumbnailTest, ACanvasWhoseThumbnailWasNeverReadSchedulesNothing) {
    Counter posts(qik::thumbnailDidChangeNotification, canvas().notificationObject());
    paint({0, 0, 5, 5});
    canvas().move(3, 4);
    dispatch::runMainFor(400ms);
    EXPECT_EQ(posts.count, 0);
    EXPECT_FALSE(canvas().storedThumbnail());
}

TEST_F(CanvasThumbnailTest, PlacementShowsAndAnEmptyCanvasGivesABlankPicture) {
    canvas().rotate(90, {200, 100});
    const cg::Image rotated = canvas().makeThumbnail();
    EXPECT_EQ(rotated.width(), 64u);
    EXPECT_EQ(rotated.height(), 128u);

    auto empty = qik::PaintableImageCanvas::make();
    const cg::Image blank = empty->thumbnail();
    EXPECT_EQ(blank.width(), 192u);
    EXPECT_EQ(blank.height(), 128u);
    for (std::byte b : blank.bytes()) {
        ASSERT_EQ(b, std::byte{0});
    }
}

// The first picture of a layer at its own scale (or moved) is its raster averaged down: with
// every third column white, each thumbnail pixel covers one white column in three and shows
// their mean (a resampled render picks single columns and shows black or bands of grey), at
// the size the scaled render had.
TEST_F(CanvasThumbnailTest, ALayerAtItsOwnScaleShowsTheMeanOfItsPixels) {
    struct Case {
        const char* name;
        int width, height;
        cg::Vector offset;
        std::size_t thumbnailWidth, thumbnailHeight;
    };
    for (const Case& c : {Case{"a third", 576, 384, {0, 0}, 192, 128}, Case{"moved", 576, 384, {3.5, -2}, 192, 128},
                          Case{"a strip", 5760, 10, {0, 0}, 192, 1}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> columns(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4);
        for (std::size_t i = 0; i < columns.size() / 4; ++i) {
            const auto level = static_cast<std::byte>((i % static_cast<std::size_t>(c.width)) % 3 == 0 ? 255 : 0);
            columns[4 * i] = columns[4 * i + 1] = columns[4 * i + 2] = level;
            columns[4 * i + 3] = std::byte{255};
        }
        auto canvas = qik::PaintableImageCanvas::make();
        const cg::Rect rect{0, 0, static_cast<double>(c.width), static_cast<double>(c.height)};
        canvas->setPixels(ci::Image::fromBitmap(columns, static_cast<std::size_t>(c.width) * 4, c.width, c.height,
                                                ci::Format::RGBA8, cg::ColorSpace::sRGB()),
                          rect, qik::CoordinateSpace::page, 8);
        if (c.offset != cg::Vector{0, 0}) {
            auto placement = canvas->pixelBufferTransform();
            placement.setOffset(c.offset);
            canvas->setPixelBufferTransform(placement);
        }
        const cg::Image thumbnail = firstThumbnail(*canvas);
        ASSERT_EQ(thumbnail.width(), c.thumbnailWidth);
        ASSERT_EQ(thumbnail.height(), c.thumbnailHeight);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(thumbnail.bytes().data());
        int lowest = 255, highest = 0;
        for (std::size_t y = 0; y < thumbnail.height(); ++y) {
            for (std::size_t x = 0; x < thumbnail.width(); ++x) {
                // ARGB: alpha first.
                const std::uint8_t* p = bytes + y * thumbnail.bytesPerRow() + x * 4;
                ASSERT_EQ(p[0], 255) << x << ", " << y;
                lowest = std::min<int>(lowest, p[2]);
                highest = std::max<int>(highest, p[2]);
            }
        }
        EXPECT_NEAR(lowest, 85, 3);
        EXPECT_NEAR(highest, 85, 3);
    }
}

TEST_F(CanvasThumbnailTest, ReleasingTheCanvasWhileARefreshIsPendingEndsItSilently) {
    auto detached = qik::PaintableImageCanvas::make();
    detached->setPixels(solid({1, 1, 1, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, qik::CoordinateSpace::page, 8);
    (void)detached->thumbnail();
    const void* object = detached->notificationObject();
    Counter posts(qik::thumbnailDidChangeNotification, object);
    detached->setPixelBuffer(std::nullopt);
    detached.reset();
    dispatch::runMainFor(400ms);
    EXPECT_EQ(posts.count, 0);
}

} // namespace
