#include "ModelTestSupport.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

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

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 400, 200});
};

TEST_F(CanvasThumbnailTest, FirstReadRendersNowAndPostsOnceThenServesTheStoredPicture) {
    Counter posts(qik::thumbnailDidChangeNotification, canvas().notificationObject());
    EXPECT_FALSE(canvas().storedThumbnail());
    const cg::Image first = canvas().thumbnail();
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(first.width(), 192u);
    EXPECT_EQ(first.height(), 96u);
    (void)canvas().thumbnail();
    EXPECT_EQ(posts.count, 1);
    canvas().setStoredThumbnail(std::nullopt);
    EXPECT_EQ(posts.count, 1);
}

TEST_F(CanvasThumbnailTest, ABurstOfChangesGivesOneRefreshAQuarterSecondAfterTheLast) {
    (void)canvas().thumbnail();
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
