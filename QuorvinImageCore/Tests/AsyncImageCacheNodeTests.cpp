#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode_p.hpp"
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"
#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"
#include "QuorvinImageCore/Tests/ImageGraphTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace qic {
namespace {

using namespace std::chrono_literals;
using Pixel4 = std::array<float, 4>;

ci::Image solid(ci::Color color, const cg::Rect& rect = {0, 0, 100, 100}) {
    return ci::Image::constant(color).cropped(rect);
}

// An input that counts how often its recipe is asked for and notes any request made off
// the main thread (graph objects belong to it).
class CountingProvider : public StaticImageProvider {
public:
    using StaticImageProvider::StaticImageProvider;
    Image outputImage(const RenderContext& context) const override {
        ++requests;
        if (!dispatch::isMainThread()) {
            askedOffMain = true;
        }
        return StaticImageProvider::outputImage(context);
    }
    // Replaces the image without telling anyone, as a model does before it broadcasts.
    void replaceQuietly(Image image) {
        setBroadcastingImageChanges(false);
        setImage(std::move(image));
        setBroadcastingImageChanges(true);
    }
    mutable std::atomic<int> requests{0};
    mutable std::atomic<bool> askedOffMain{false};
};

class BroadcastLog : public ImageConsumer {
public:
    void invalidateInputImage(ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

class CacheNode : public ::testing::Test {
protected:
    // The input is wired a while after the node is made: nothing is rendered until the first
    // invalidation.
    void SetUp() override {
        auto made = AsyncImageCacheNode::make({0, 0, 100, 100}, 8, Image::Intent::image, 60);
        dispatch::runMainFor(50ms);
        wire(std::move(made));
    }
    void TearDown() override {
        EXPECT_FALSE(input->askedOffMain) << "the input was asked for its recipe off the main thread";
    }
    void wire(std::shared_ptr<AsyncImageCacheNode> made) {
        node = std::move(made);
        node->addImageConsumer(log);
        node->setInputImageProvider(input);
    }
    // Pumps the main queue until the node has broadcast `count` rectangles in all.
    bool waitForBroadcasts(std::size_t count) {
        return dispatch::runMainUntil([&] { return log->rects.size() >= count; }, 5s);
    }
    // Renders the whole extent once, so that later renders cover only what is dirtied.
    void renderAll() {
        input->broadcastOutputImageChange({0, 0, 1, 1});
        ASSERT_TRUE(waitForBroadcasts(log->rects.size() + 1));
        ASSERT_EQ(log->rects.back(), node->outputImageExtent());
    }
    Pixel4 shown(double x, double y) const {
        return test::pixelAt(node->outputImage(RenderContext::defaultContext()).ciImage(), x, y);
    }

    std::shared_ptr<CountingProvider> input =
        std::make_shared<CountingProvider>(Image::image(solid({1, 0, 0, 1}, {0, 0, 50, 100})));
    std::shared_ptr<BroadcastLog> log = std::make_shared<BroadcastLog>();
    std::shared_ptr<AsyncImageCacheNode> node;
};

TEST_F(CacheNode, NothingIsRenderedBeforeAnInvalidation) {
    dispatch::runMainFor(60ms);
    EXPECT_TRUE(log->rects.empty());
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()), Image::empty());
    EXPECT_EQ(input->imageConsumers().size(), 1u) << "the first input is wired at once";

    renderAll();
    EXPECT_EQ(shown(10, 10), (Pixel4{1, 0, 0, 1}));
    EXPECT_EQ(shown(60, 10), (Pixel4{0, 0, 0, 0})) << "transparent where the input has no pixels";
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()).extent(), cg::Rect(0, 0, 100, 100));
}

// A recipe offered from the main thread serves the render of what was announced before it:
// the picture is published while the main queue goes unserved (its thread building a window).
TEST_F(CacheNode, AnOfferedRecipeRendersWhileTheMainQueueWaits) {
    renderAll();
    input->replaceQuietly(Image::image(solid({0, 0, 1, 1})));
    input->broadcastOutputImageChange({0, 0, 10, 10});
    node->offerRecipe();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (shown(5, 5) != Pixel4{0, 0, 1, 1} && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(shown(5, 5), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(shown(15, 15), (Pixel4{1, 0, 0, 1}));
    // The answer to the request the render made meanwhile renders nothing more.
    ASSERT_TRUE(waitForBroadcasts(2));
    dispatch::runMainFor(50ms);
    EXPECT_EQ(log->rects.size(), 2u);
}

// A cache turned off while its recipe is asked of the main thread reads nothing when the
// request comes up there (its input may be a copy that another thread is reading), and the
// request is closed: turned on again, the next change renders.
TEST_F(CacheNode, ACacheTurnedOffWhileItsRecipeIsAskedForReadsNothing) {
    input->broadcastOutputImageChange({0, 0, 1, 1});
    // The node's tick asks the main thread, which is not served meanwhile.
    std::this_thread::sleep_for(200ms);
    node->setEnabled(false);
    dispatch::runMainFor(100ms);
    EXPECT_EQ(input->requests, 0);
    EXPECT_TRUE(log->rects.empty());

    node->setEnabled(true);
    input->broadcastOutputImageChange({0, 0, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(1));
    EXPECT_EQ(shown(10, 10), (Pixel4{1, 0, 0, 1}));
}

// An offer with nothing to draw is not kept: kept, its recipe would pin the input's surfaces,
// and every write in place would first keep a copy of the bytes it changes.
TEST_F(CacheNode, AnOfferWithNothingToDrawPinsNoSurface) {
    const auto surface = ci::Surface::make(100, 100, ci::kPixelFormatARGB8);
    ASSERT_TRUE(surface);
    input->replaceQuietly(Image::image(ci::Image::fromSurface(surface)));
    renderAll();
    dispatch::runMainFor(50ms);
    node->offerRecipe();
    dispatch::runMainFor(50ms);
    {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
        surface->preserveForPins(0, 0, 10, 10);
    }
    EXPECT_TRUE(surface->patchesSince(0).empty());
}

TEST_F(CacheNode, RendersOnlyTheIntegralDirtyRectangleWithinTheExtent) {
    renderAll();
    input->replaceQuietly(Image::image(solid({0, 0, 1, 1})));
    input->broadcastOutputImageChange({10.2, 10.7, 5, 5});
    ASSERT_TRUE(waitForBroadcasts(2));
    EXPECT_EQ(log->rects[1], cg::Rect(10, 10, 6, 6));
    EXPECT_EQ(shown(10, 10), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(shown(15, 15), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(shown(16, 10), (Pixel4{1, 0, 0, 1})) << "outside the dirty pixels the old picture stays";

    // A rectangle reaching past the extent is clipped to it.
    input->broadcastOutputImageChange({90, -20, 50, 30});
    ASSERT_TRUE(waitForBroadcasts(3));
    EXPECT_EQ(log->rects[2], cg::Rect(90, 0, 10, 10));
}

TEST_F(CacheNode, InvalidationsOfOneIntervalGiveOneRender) {
    renderAll();
    const int requestsBefore = input->requests;
    input->broadcastOutputImageChange({1, 1, 2, 2});
    input->broadcastOutputImageChange({20, 30, 5, 5});
    input->broadcastOutputImageChange({4.5, 60, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(2));
    dispatch::runMainFor(80ms);
    ASSERT_EQ(log->rects.size(), 2u);
    EXPECT_EQ(log->rects[1], cg::Rect(1, 1, 24, 60));
    EXPECT_EQ(input->requests - requestsBefore, 1) << "one recipe for the tick";
}

TEST_F(CacheNode, RectanglesOutsideTheExtentAreIgnored) {
    renderAll();
    input->broadcastOutputImageChange({100, 0, 10, 10});
    input->broadcastOutputImageChange({-5, -5, 5, 200});
    dispatch::runMainFor(60ms);
    EXPECT_EQ(log->rects.size(), 1u);
}

TEST_F(CacheNode, APublishedPictureIsNotChangedByLaterRenders) {
    renderAll();
    const Image first = node->outputImage(RenderContext::defaultContext());
    input->replaceQuietly(Image::image(solid({0, 1, 0, 1})));
    input->broadcastOutputImageChange({0, 0, 20, 20});
    ASSERT_TRUE(waitForBroadcasts(2));
    EXPECT_EQ(shown(5, 5), (Pixel4{0, 1, 0, 1}));
    EXPECT_EQ(test::pixelAt(first.ciImage(), 5, 5), (Pixel4{1, 0, 0, 1}));

    // The raster written next is first brought up to date: the second change shows beside
    // the first one.
    input->replaceQuietly(Image::image(solid({0, 0, 1, 1})));
    input->broadcastOutputImageChange({50, 50, 10, 10});
    ASSERT_TRUE(waitForBroadcasts(3));
    EXPECT_EQ(shown(5, 5), (Pixel4{0, 1, 0, 1}));
    EXPECT_EQ(shown(55, 55), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(shown(30, 30), (Pixel4{1, 0, 0, 1}));
}

// Without a hold the node writes its two rasters in turn, so the picture before last is
// written again; a held picture leaves the rotation and keeps every pixel while later renders
// go to a new raster brought up to date first. A raster only averaged down holds nothing.
TEST_F(CacheNode, AHeldPictureKeepsItsPixelsThroughLaterRenders) {
    renderAll();
    const auto rasterOf = [&] { return node->publishedPicture().value().raster.get(); };
    const ImageAccumulator* first = rasterOf();
    const std::array<Pixel4, 3> colors{Pixel4{0, 1, 0, 1}, Pixel4{0, 0, 1, 1}, Pixel4{1, 1, 0, 1}};
    const auto paint = [&](const Pixel4& color, const cg::Rect& rect) {
        const std::size_t before = log->rects.size();
        input->replaceQuietly(Image::image(solid({color[0], color[1], color[2], color[3]})));
        input->broadcastOutputImageChange(rect);
        return waitForBroadcasts(before + 1);
    };
    ASSERT_TRUE(paint(colors[0], {0, 0, 20, 20}));
    ASSERT_TRUE(paint(colors[1], {40, 40, 20, 20}));
    EXPECT_EQ(rasterOf(), first) << "two rasters in turn while nobody holds one";

    auto held = node->holdCurrentPicture();
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->hold);
    EXPECT_EQ(held->raster.get(), first);
    const auto unheld = node->publishedPicture();
    ASSERT_TRUE(unheld);
    EXPECT_FALSE(unheld->hold);
    for (const Pixel4& color : colors) {
        ASSERT_TRUE(paint(color, {0, 0, 100, 100}));
        EXPECT_NE(rasterOf(), first);
        EXPECT_EQ(shown(70, 70), color);
    }
    for (const auto& [x, y, expected] :
         {std::tuple{5.0, 5.0, Pixel4{0, 1, 0, 1}}, std::tuple{45.0, 45.0, Pixel4{0, 0, 1, 1}},
          std::tuple{30.0, 30.0, Pixel4{1, 0, 0, 1}}, std::tuple{70.0, 70.0, Pixel4{0, 0, 0, 0}}}) {
        EXPECT_EQ(test::pixelAt(held->picture.ciImage(), x, y), expected) << x << ", " << y;
    }

    // Let go: the node settles into two rasters again, and a small change still lands beside
    // the whole-picture one in the raster brought up to date.
    held.reset();
    ASSERT_TRUE(paint(colors[0], {10, 10, 5, 5}));
    const ImageAccumulator* settled = rasterOf();
    ASSERT_TRUE(paint(colors[1], {80, 80, 5, 5}));
    ASSERT_TRUE(paint(colors[0], {90, 90, 5, 5}));
    EXPECT_EQ(rasterOf(), settled);
    EXPECT_EQ(shown(12, 12), (Pixel4{0, 1, 0, 1}));
    EXPECT_EQ(shown(82, 82), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(shown(50, 50), (Pixel4{1, 1, 0, 1}));
}

// A raster whose holder has let go serves a later hold in place of a new one and shows every
// change rendered while it was away; one still held is never written, so that hold gets a new
// raster, and each holder keeps the pixels it held.
TEST_F(CacheNode, ARasterLetGoOfServesALaterHoldAndAHeldOneIsNeverWritten) {
    const Pixel4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1};
    const auto paint = [&](const Pixel4& color, const cg::Rect& rect) {
        const std::size_t before = log->rects.size();
        input->replaceQuietly(Image::image(solid({color[0], color[1], color[2], color[3]})));
        input->broadcastOutputImageChange(rect);
        return waitForBroadcasts(before + 1);
    };
    const auto rasterOf = [&] { return node->publishedPicture().value().raster; };
    for (const bool firstLetGo : {true, false}) {
        SCOPED_TRACE(firstLetGo ? "the first holder lets go before the second hold"
                                : "the first holder still holds at the second hold");
        wire(AsyncImageCacheNode::make({0, 0, 100, 100}, 8, Image::Intent::image, 60));
        input->replaceQuietly(Image::image(solid({red[0], red[1], red[2], red[3]})));
        renderAll();
        ASSERT_TRUE(paint(green, {0, 0, 100, 100}));
        auto first = node->holdCurrentPicture();
        ASSERT_TRUE(first);
        const std::weak_ptr<const ImageAccumulator> lent = first->raster;
        // The second render after the hold would write the held raster: it goes to another.
        ASSERT_TRUE(paint(blue, {0, 0, 20, 20}));
        ASSERT_TRUE(paint(yellow, {40, 40, 20, 20}));
        ASSERT_TRUE(paint(blue, {70, 70, 10, 10}));
        if (firstLetGo) {
            first.reset();
        }
        auto second = node->holdCurrentPicture();
        ASSERT_TRUE(second);
        ASSERT_TRUE(paint(green, {0, 90, 10, 10}));
        ASSERT_TRUE(paint(yellow, {90, 0, 10, 10}));
        const auto now = rasterOf();
        if (firstLetGo) {
            EXPECT_EQ(now, lent.lock()) << "the raster let go of came back";
        } else {
            EXPECT_NE(now.get(), first->raster.get()) << "a held raster was written";
        }
        EXPECT_NE(now.get(), second->raster.get());
        for (const auto& [x, y, expected] :
             {std::tuple{5.0, 5.0, blue}, std::tuple{45.0, 45.0, yellow}, std::tuple{75.0, 75.0, blue},
              std::tuple{5.0, 95.0, green}, std::tuple{95.0, 5.0, yellow}, std::tuple{30.0, 30.0, green}}) {
            EXPECT_EQ(shown(x, y), expected) << x << ", " << y;
        }
        for (const auto& [x, y, expected] : {std::tuple{5.0, 5.0, blue}, std::tuple{75.0, 75.0, blue},
                                             std::tuple{95.0, 5.0, green}, std::tuple{30.0, 30.0, green}}) {
            EXPECT_EQ(test::pixelAt(second->picture.ciImage(), x, y), expected) << "second hold, " << x << ", " << y;
        }
        if (first) {
            for (const auto& [x, y] : {std::pair{5.0, 5.0}, std::pair{75.0, 75.0}, std::pair{95.0, 5.0}}) {
                EXPECT_EQ(test::pixelAt(first->picture.ciImage(), x, y), green) << "first hold, " << x << ", " << y;
            }
        }
    }
}

TEST_F(CacheNode, AFailedRenderKeepsThePictureAndItsDirtyRectangles) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinImageCore:ImageGraph");
    renderAll();
    const Image before = node->outputImage(RenderContext::defaultContext());
    std::atomic<int> attempts{0};
    auto kernel = std::make_shared<ci::ProcessorKernel>();
    kernel->name = "refusing";
    kernel->process = [&](auto, const auto&, const auto&) {
        ++attempts;
        throw std::runtime_error("render refused");
    };
    input->replaceQuietly(Image::image(ci::ProcessorKernel::apply(kernel, {0, 0, 100, 100}, {}, {})));

    captured.clear();
    input->broadcastOutputImageChange({0, 0, 10, 10});
    ASSERT_TRUE(dispatch::runMainUntil([&] { return attempts > 0; }, 5s));
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()), before);

    // The next render still covers the rectangle that failed.
    input->replaceQuietly(Image::image(solid({0, 0, 1, 1})));
    input->broadcastOutputImageChange({50, 50, 5, 5});
    ASSERT_TRUE(waitForBroadcasts(2));
    const std::string printed = captured.text();
    EXPECT_EQ(printed, "AsyncImageCacheNode failed to render.\nrender refused\n");
    EXPECT_EQ(log->rects[1], cg::Rect(0, 0, 55, 55));
    EXPECT_EQ(shown(5, 5), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(test::pixelAt(before.ciImage(), 5, 5), (Pixel4{1, 0, 0, 1}));
}

// The picture counts as current only once every announced change is rendered and published:
// none before the first render, none from an invalidation until its render is out, none after
// a failed render; an unchanged property settles at once; disabled or tinting, never.
TEST_F(CacheNode, TheCurrentPictureShowsEveryAnnouncedChange) {
    EXPECT_FALSE(node->currentPicture()) << "nothing rendered yet";
    renderAll();
    const auto first = node->currentPicture();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, node->outputImage(RenderContext::defaultContext()));

    input->replaceQuietly(Image::image(solid({0, 0, 1, 1})));
    input->broadcastOutputImageChange({10, 10, 5, 5});
    EXPECT_FALSE(node->currentPicture()) << "announced, not yet rendered";
    ASSERT_TRUE(waitForBroadcasts(2));
    const auto second = node->currentPicture();
    ASSERT_TRUE(second);
    EXPECT_EQ(test::pixelAt(second->ciImage(), 12, 12), (Pixel4{0, 0, 1, 1}));

    node->setBitDepth(16);
    dispatch::runMainFor(50ms);
    EXPECT_FALSE(node->currentPicture()) << "a new depth waits for the render after the next invalidation";
    const std::size_t announced = log->rects.size();
    input->broadcastOutputImageChange({0, 0, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(announced + 1));
    ASSERT_TRUE(node->currentPicture());
    node->setBitDepth(16);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return node->currentPicture().has_value(); }, 5s))
        << "an unchanged depth dirties nothing and settles at once";

    node->setVisualizingLastRenderRect(true);
    EXPECT_FALSE(node->currentPicture());
    node->setVisualizingLastRenderRect(false);
    node->setEnabled(false);
    EXPECT_FALSE(node->currentPicture());
    node->setEnabled(true);
    EXPECT_TRUE(node->currentPicture());

    auto kernel = std::make_shared<ci::ProcessorKernel>();
    kernel->name = "refusing";
    std::atomic<int> attempts{0};
    kernel->process = [&](auto, const auto&, const auto&) {
        ++attempts;
        throw std::runtime_error("render refused");
    };
    fnd::LogCapture captured("com.quorvin-it.QuorvinImageCore:ImageGraph");
    input->replaceQuietly(Image::image(ci::ProcessorKernel::apply(kernel, {0, 0, 100, 100}, {}, {})));
    input->broadcastOutputImageChange({0, 0, 10, 10});
    ASSERT_TRUE(dispatch::runMainUntil([&] { return attempts > 0; }, 5s));
    dispatch::runMainFor(30ms);
    EXPECT_FALSE(node->currentPicture()) << "a failed render leaves the change pending";
    // A good recipe again, so that no render calls the kernel once this scope has gone.
    const std::size_t failed = log->rects.size();
    input->replaceQuietly(Image::image(solid({0, 1, 0, 1})));
    input->broadcastOutputImageChange({0, 0, 10, 10});
    ASSERT_TRUE(waitForBroadcasts(failed + 1));
    EXPECT_TRUE(node->currentPicture());
}

TEST_F(CacheNode, DisabledOrUncachedRequestsShowTheInputLive) {
    renderAll();
    EXPECT_EQ(node->outputImage(RenderContext::defaultNoCaching()), input->image());
    EXPECT_NE(node->outputImage(RenderContext::defaultContext()), input->image());

    node->setEnabled(false);
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()), input->image());
    input->broadcastOutputImageChange({3.5, 4, 5, 6});
    ASSERT_EQ(log->rects.size(), 2u) << "passed on at once";
    EXPECT_EQ(log->rects[1], cg::Rect(3.5, 4, 5, 6));
    dispatch::runMainFor(50ms);
    EXPECT_EQ(log->rects.size(), 2u) << "and not rendered";
}

// The content version moves on wherever the pixels shown may have changed. While a content
// watch lives, a publication of the same pixels (in one pass or rectangle by rectangle) leaves
// it and one that changes a pixel moves it; without a watch every publication moves it, and so
// do turning the node off, each change passed on while it is off, and turning it on.
TEST_F(CacheNode, TheContentVersionMovesOnOnlyWhereAWatchedPublicationChangedPixels) {
    renderAll();
    EXPECT_GT(node->contentVersion(), 0U) << "the first picture";
    struct Step {
        const char* name;
        bool watched;
        bool singlePass;
        std::optional<cg::Rect> greenOver; // the input's change, else none
        cg::Rect told;
        bool moves;
    };
    const Step steps[] = {
        {"unwatched, nothing changed", false, true, std::nullopt, {0, 0, 20, 20}, true},
        {"watched, nothing changed", true, true, std::nullopt, {0, 0, 20, 20}, false},
        {"watched, nothing changed over the whole picture", true, true, std::nullopt, {0, 0, 100, 100}, false},
        {"watched, nothing changed in two rectangles", true, false, std::nullopt, {60, 60, 10, 10}, false},
        {"watched, one pixel changed", true, true, cg::Rect{10, 10, 1, 1}, {0, 0, 20, 20}, true},
        {"watched, one pixel changed in two rectangles", true, false, cg::Rect{10, 11, 1, 1}, {0, 0, 20, 20}, true},
        {"watched, a change told where it is not", true, true, cg::Rect{30, 30, 1, 1}, {0, 0, 20, 20}, false},
        {"watched again, the change told where it is", true, true, std::nullopt, {25, 25, 10, 10}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto watch = step.watched ? node->watchContent() : nullptr;
        node->setSinglePassRendering(step.singlePass);
        Image image = input->image();
        if (step.greenOver) {
            image = Image::image(solid({0, 1, 0, 1}, *step.greenOver).compositedOver(input->image().ciImage()));
            input->replaceQuietly(image);
        }
        const std::uint64_t before = node->contentVersion();
        const std::size_t told = log->rects.size();
        input->broadcastOutputImageChange(step.told);
        if (!step.singlePass) {
            input->broadcastOutputImageChange({80, 80, 5, 5});
        }
        ASSERT_TRUE(waitForBroadcasts(told + 1));
        EXPECT_EQ(node->contentVersion() != before, step.moves);
    }

    const auto watch = node->watchContent();
    for (const bool enabled : {false, true}) {
        std::uint64_t before = node->contentVersion();
        node->setEnabled(enabled);
        EXPECT_GT(node->contentVersion(), before) << "turned " << (enabled ? "on" : "off");
        if (!enabled) {
            before = node->contentVersion();
            input->broadcastOutputImageChange({0, 0, 1, 1});
            EXPECT_GT(node->contentVersion(), before) << "passed on while off";
        }
    }
}

TEST(AsyncImageCacheNode, ADisabledNodeWithoutInputShowsTheEmptyPictureOfItsIntent) {
    for (const auto intent : {Image::Intent::image, Image::Intent::mask, Image::Intent::data}) {
        auto node = AsyncImageCacheNode::make({0, 0, 10, 10}, 16, intent, 60);
        const Image expected = intent == Image::Intent::mask ? Image::emptyMask() : Image::empty();
        EXPECT_EQ(node->outputImage(RenderContext::defaultContext()), expected) << "initial picture";
        node->setEnabled(false);
        EXPECT_EQ(node->outputImage(RenderContext::defaultContext()), expected);
    }
}

TEST_F(CacheNode, UnchangedPropertiesAnnounceNothing) {
    node->setExtent({0, 0, 100, 100});
    node->setBitDepth(8);
    node->setIntent(Image::Intent::image);
    dispatch::runMainFor(50ms);
    EXPECT_TRUE(log->rects.empty());
}

TEST_F(CacheNode, ANewExtentIsAnnouncedAndRenderedWholeAfterTheNextInvalidation) {
    renderAll();
    node->setExtent({0, 0, 200, 50});
    ASSERT_TRUE(waitForBroadcasts(2));
    EXPECT_EQ(log->rects[1], cg::Rect(0, 0, 200, 100));
    dispatch::runMainFor(50ms);
    EXPECT_EQ(log->rects.size(), 2u) << "no tick without an invalidation";
    EXPECT_EQ(node->outputImageExtent(), cg::Rect(0, 0, 200, 50));

    input->broadcastOutputImageChange({0, 0, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(3));
    EXPECT_EQ(log->rects[2], cg::Rect(0, 0, 200, 50));
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()).extent(), cg::Rect(0, 0, 200, 50));
    EXPECT_EQ(shown(150, 10), (Pixel4{0, 0, 0, 0}));
    EXPECT_EQ(shown(10, 10), (Pixel4{1, 0, 0, 1}));
}

TEST_F(CacheNode, ABatchHoldsTheWorkBackAndSendsItInCallOrderWhenItEnds) {
    renderAll();
    // Read where the node's queue answers: extent() is not for the main thread.
    const auto extentSeenByTheQueue = [&] {
        return std::async(std::launch::async, [&] { return node->extent(); }).get();
    };
    std::optional<AsyncImageCacheNode::SubmissionBatch> batch(std::in_place, node);
    node->setExtent({0, 0, 40, 30});
    node->setExtent({0, 0, 20, 20});
    input->replaceQuietly(Image::image(solid({0, 1, 0, 1})));
    input->broadcastOutputImageChange({0, 0, 5, 5});
    dispatch::runMainFor(60ms);
    EXPECT_EQ(extentSeenByTheQueue(), cg::Rect(0, 0, 100, 100)) << "held while the batch lives";
    EXPECT_EQ(log->rects.size(), 1u);
    EXPECT_FALSE(node->currentPicture()) << "the held changes are announced, not yet shown";

    batch.reset();
    EXPECT_EQ(extentSeenByTheQueue(), cg::Rect(0, 0, 20, 20)) << "the later extent wins";
    ASSERT_TRUE(waitForBroadcasts(4));
    EXPECT_EQ(log->rects[1], cg::Rect(0, 0, 100, 100));
    EXPECT_EQ(log->rects[2], cg::Rect(0, 0, 40, 30));
    EXPECT_EQ(log->rects[3], cg::Rect(0, 0, 20, 20)) << "the new extent rendered whole";
    EXPECT_EQ(shown(15, 15), (Pixel4{0, 1, 0, 1}));
    EXPECT_TRUE(dispatch::runMainUntil([&] { return node->currentPicture().has_value(); }, 5s));
}

TEST(AsyncImageCacheNode, ContinuousInvalidationsRenderOncePerTick) {
    // A tenth of a second a tick: 300 ms of invalidations every few milliseconds.
    auto node = AsyncImageCacheNode::make({0, 0, 10, 10}, 8, Image::Intent::image, 10);
    auto input = std::make_shared<StaticImageProvider>(Image::image(solid({1, 0, 0, 1})));
    auto log = std::make_shared<BroadcastLog>();
    node->addImageConsumer(log);
    node->setInputImageProvider(input);
    const auto start = std::chrono::steady_clock::now();
    int invalidations = 0;
    while (std::chrono::steady_clock::now() - start < 300ms) {
        input->broadcastOutputImageChange({0, 0, 1, 1});
        ++invalidations;
        dispatch::runMainFor(3ms);
    }
    ASSERT_TRUE(dispatch::runMainUntil([&] { return node->currentPicture().has_value(); }, 5s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto ticks = elapsed / 100ms + 1;
    EXPECT_GE(log->rects.size(), 2u);
    EXPECT_LE(static_cast<long>(log->rects.size()), static_cast<long>(ticks) + 1) << invalidations << " invalidations";
}

TEST_F(CacheNode, ANewBitDepthRendersTheWholeExtentAgain) {
    renderAll();
    node->setBitDepth(16);
    ASSERT_TRUE(waitForBroadcasts(2));
    EXPECT_EQ(log->rects[1], cg::Rect(0, 0, 100, 100));
    input->replaceQuietly(Image::image(solid({0.5, 0.25, 0.125, 1})));
    input->broadcastOutputImageChange({0, 0, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(3));
    EXPECT_EQ(log->rects[2], cg::Rect(0, 0, 100, 100));
    // 16 bits keep 0.125 closer than 8 bits could (1/255 steps).
    EXPECT_NEAR(shown(70, 70)[2], 0.125f, 1e-4f);
}

TEST_F(CacheNode, ANewIntentShowsAtTheNextRender) {
    renderAll();
    node->setIntent(Image::Intent::mask);
    ASSERT_TRUE(waitForBroadcasts(2));
    EXPECT_EQ(log->rects[1], cg::Rect(0, 0, 100, 100));
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()).intent(), Image::Intent::image);
    input->broadcastOutputImageChange({0, 0, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(3));
    EXPECT_EQ(log->rects[2], cg::Rect(0, 0, 1, 1)) << "nothing else was marked dirty";
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()).intent(), Image::Intent::mask);
}

TEST_F(CacheNode, SwitchingTheInputRewiresOnTheMainQueue) {
    renderAll();
    auto next = std::make_shared<CountingProvider>(Image::image(solid({0, 1, 0, 1})));
    node->setInputImageProvider(next);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return next->imageConsumers().size() == 1; }, 5s));
    EXPECT_TRUE(input->imageConsumers().empty());
    dispatch::runMainFor(40ms);
    EXPECT_EQ(log->rects.size(), 1u) << "switching neither broadcasts nor wakes the timer";

    next->broadcastOutputImageChange({0, 0, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(2));
    EXPECT_EQ(log->rects[1], cg::Rect(0, 0, 100, 100)) << "the whole extent was marked dirty";
    EXPECT_EQ(shown(60, 60), (Pixel4{0, 1, 0, 1}));
    EXPECT_FALSE(next->askedOffMain);
}

TEST_F(CacheNode, VisualisingTintsOnlyThePublishedPicture) {
    renderAll();
    node->setVisualizingLastRenderRect(true);
    input->broadcastOutputImageChange({20, 20, 10, 10});
    ASSERT_TRUE(waitForBroadcasts(2));
    const Pixel4 tinted = shown(25, 25);
    // Yellow at 0.33 over opaque red: red stays 1, green 0.33.
    EXPECT_NEAR(tinted[0], 1, 1e-5);
    EXPECT_NEAR(tinted[1], 0.33f, 1e-5);
    EXPECT_EQ(shown(35, 35), (Pixel4{1, 0, 0, 1}));

    // The next render shows its own rectangle only: the tint was never in the raster.
    input->broadcastOutputImageChange({60, 60, 5, 5});
    ASSERT_TRUE(waitForBroadcasts(3));
    EXPECT_EQ(shown(25, 25), (Pixel4{1, 0, 0, 1}));
    EXPECT_NEAR(shown(61, 61)[1], 0.33f, 1e-5);
}

TEST_F(CacheNode, PerRectangleRenderingWritesEachDirtyRectangle) {
    renderAll();
    node->setSinglePassRendering(false);
    node->setVisualizingLastRenderRect(true);
    input->replaceQuietly(Image::image(solid({0, 0, 1, 1})));
    input->broadcastOutputImageChange({0, 0, 5, 5});
    input->broadcastOutputImageChange({40, 40, 5, 5});
    ASSERT_TRUE(waitForBroadcasts(2));
    EXPECT_EQ(log->rects[1], cg::Rect(0, 0, 45, 45));
    EXPECT_GT(shown(2, 2)[3], 0.99f);
    EXPECT_NE(shown(2, 2), (Pixel4{0, 0, 1, 1})) << "tinted";
    EXPECT_EQ(shown(20, 20), (Pixel4{1, 0, 0, 1})) << "between the rectangles nothing was rendered";
    node->setVisualizingLastRenderRect(false);
    input->broadcastOutputImageChange({90, 90, 1, 1});
    ASSERT_TRUE(waitForBroadcasts(3));
    EXPECT_EQ(shown(2, 2), (Pixel4{0, 0, 1, 1}));
}

// The raster written next lags the published one by the last render's rectangle; a render
// that writes part of that rectangle again first brings up to date only the rest: in one
// pass (the enclosing rectangle), then rectangle by rectangle (the pixels between them are
// copied). The input is red on the left half, clear on the right.
TEST_F(CacheNode, ARenderOverThePreviousOneCopiesOnlyWhatItDoesNotWrite) {
    const Pixel4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1}, clear{0, 0, 0, 0};
    renderAll();
    const auto paint = [&](const Pixel4& color, const std::vector<cg::Rect>& rects) {
        const std::size_t before = log->rects.size();
        input->replaceQuietly(Image::image(solid({color[0], color[1], color[2], color[3]})));
        for (const cg::Rect& r : rects) {
            input->broadcastOutputImageChange(r);
        }
        return waitForBroadcasts(before + 1);
    };
    const auto expect = [&](std::initializer_list<std::tuple<double, double, Pixel4>> expected) {
        for (const auto& [x, y, color] : expected) {
            EXPECT_EQ(shown(x, y), color) << x << ", " << y;
        }
    };
    ASSERT_TRUE(paint(green, {{0, 0, 50, 50}}));
    ASSERT_TRUE(paint(blue, {{25.5, 25.5, 50, 50}}));
    expect({{10, 10, green},
            {40, 10, green},
            {10, 40, green},
            {30, 30, blue},
            {75, 75, blue},
            {80, 10, clear},
            {10, 80, red}});

    node->setSinglePassRendering(false);
    ASSERT_TRUE(paint(yellow, {{20, 0, 10, 100}, {60, 0, 10, 100}}));
    expect({{45, 45, blue},
            {72, 72, blue},
            {25, 50, yellow},
            {65, 10, yellow},
            {40, 10, green},
            {10, 10, green},
            {10, 80, red},
            {80, 10, clear},
            {45, 80, red}});
}

// The 8-bit levels of the image over the rectangle, rows from the top.
std::vector<std::uint8_t> levelsOf(const ci::Image& image, const cg::Rect& rect) {
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w * h * 4));
    ci::Context().render(
        image, rect,
        ci::RenderDestination::memory(levels.data(), w, h, static_cast<std::size_t>(w) * 4, ci::Format::RGBA8));
    return levels;
}

// What rendering the input's whole picture into a fresh raster gives: the bits of a render of
// the whole dirty box, wherever the input told of all it changed.
std::vector<std::uint8_t> wholeRender(const ImageProvider& input, const cg::Rect& extent) {
    auto raster = makeImageAccumulator(extent, 8, false);
    raster->setImage(input.outputImage(RenderContext::defaultContext()).ciImage().compositedOver(ci::Image::clear()),
                     extent);
    raster->waitUntilCompleted();
    return levelsOf(raster->image(), extent);
}

// A render in one pass writes only the dirty rectangles' pixels where they cover little of their
// box; the picture must still be the one a render of the whole box gives.
TEST(AsyncImageCacheNode, OnePassOverFewDirtyPixelsGivesTheBitsOfTheWholeBox) {
    const cg::Rect extent{0, 0, 300, 200};
    const auto diagonal = [](double size) {
        std::vector<cg::Rect> dabs;
        for (int i = 0; i < 60; ++i) {
            dabs.push_back({i * 5.0 - 1.3, i * 3.2 + 0.4, size, size});
        }
        return dabs;
    };
    struct Case {
        const char* name;
        std::vector<cg::Rect> rects;
    };
    const std::vector<Case> cases = {
        {"a thin diagonal stroke", diagonal(4.5)},
        {"a wider diagonal stroke", diagonal(11)},
        {"scattered rectangles", {{3, 4, 5, 5}, {150.5, 90.2, 7, 3}, {280, 10, 4, 9}, {20, 180, 9, 9}}},
        {"overlapping rectangles", {{60, 60, 30, 10}, {70, 55, 8, 40}, {65.5, 62.5, 30, 4}, {128, 60, 10, 10}}},
        {"rectangles past the extent's edges", {{-5, -5, 12, 12}, {295.5, 190, 20, 20}, {-10, 100, 15, 3}}},
        {"one rectangle", {{100, 100, 1, 1}}},
        // Three quarters of their box, in cells across whole rows: rendered as pieces all the same.
        {"two broad bands", {{0, 0, 300, 60}, {0, 100.5, 300, 59.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = std::make_shared<StaticImageProvider>(Image::image(solid({0.2, 0.4, 0.6, 1}, {0, 0, 150, 200})));
        auto log = std::make_shared<BroadcastLog>();
        auto node = AsyncImageCacheNode::make(extent, 8, Image::Intent::image, 60);
        node->addImageConsumer(log);
        node->setInputImageProvider(input);
        // The first render, of the whole extent.
        input->broadcastOutputImageChange({0, 0, 1, 1});
        ASSERT_TRUE(dispatch::runMainUntil([&] { return log->rects.size() >= 1; }, 5s));
        const auto published = [&] {
            return levelsOf(node->outputImage(RenderContext::defaultContext()).ciImage(), extent);
        };
        EXPECT_EQ(published(), wholeRender(*input, extent)) << "the first render";
        // Two strokes over it, the second over the first: the back raster lags by the first.
        for (int stroke = 0; stroke < 2; ++stroke) {
            ci::Image picture = input->outputImage(RenderContext::defaultContext()).ciImage();
            int n = 0;
            for (const cg::Rect& rect : c.rects) {
                const double shade = 0.1 + 0.8 * ((n++ * 7) % 11) / 10.0;
                picture = solid({shade, 1 - shade, 0.5 * stroke, 0.6}, rect).compositedOver(picture);
            }
            input->setBroadcastingImageChanges(false);
            input->setImage(Image::image(picture));
            input->setBroadcastingImageChanges(true);
            const std::size_t before = log->rects.size();
            for (const cg::Rect& rect : c.rects) {
                input->broadcastOutputImageChange(rect);
            }
            ASSERT_TRUE(dispatch::runMainUntil([&] { return log->rects.size() > before; }, 5s));
            EXPECT_EQ(published(), wholeRender(*input, extent)) << "stroke " << stroke;
        }
    }
}

// A one-pass render writes, of its box, each 64-px cell's box of what is dirty (cells from the
// box's corner, a row's touching boxes over the same rows joined), and the whole box where that
// would save little or take too many cells.
TEST(AsyncImageCacheNode, OnePassPiecesAreEachCellsDirtyBox) {
    std::vector<cg::Rect> thinLines;
    for (int i = 0; i < 1100; ++i) {
        thinLines.push_back({i * 3.0, 0, 1, 4096});
    }
    struct Case {
        const char* name;
        cg::Rect extent, r;
        std::vector<cg::Rect> dirty;
        cg::Rect stale;
        std::vector<cg::Rect> pieces;
    };
    const cg::Rect none = cg::Rect::null();
    const std::vector<Case> cases = {
        {"two far apart, the second across a row of cells",
         {0, 0, 1000, 1000},
         {10, 10, 300, 200},
         {{10, 10, 5, 5}, {300, 200, 10, 10}},
         none,
         {{10, 10, 5, 5}, {300, 200, 10, 2}, {300, 202, 10, 8}}},
        {"a band across four cells, joined",
         {0, 0, 1000, 1000},
         {0, 0, 200, 101},
         {{0, 0, 200, 10}, {0, 100, 1, 1}},
         none,
         {{0, 0, 200, 10}, {0, 100, 1, 1}}},
        {"one row of cells, boxes apart over the same rows",
         {0, 0, 1000, 1000},
         {10, 10, 195, 5},
         {{10, 10, 5, 5}, {200, 10, 5, 5}},
         none,
         {{10, 10, 5, 5}, {200, 10, 5, 5}}},
        {"neighbouring cells over other rows",
         {0, 0, 1000, 1000},
         {0, 0, 75, 45},
         {{0, 0, 5, 5}, {70, 40, 5, 5}},
         none,
         {{0, 0, 5, 5}, {70, 40, 5, 5}}},
        {"fractional and past the extent",
         {0, 0, 100, 100},
         {0, 0, 100, 100},
         {{0.5, 0.25, 1.5, 1.5}, {90, 90, 20, 20}},
         none,
         {{0, 0, 2, 2}, {90, 90, 10, 10}}},
        {"what the accumulators may not show yet",
         {0, 0, 1000, 1000},
         {0, 0, 200, 200},
         {{0, 0, 2, 2}},
         {150, 150, 4, 4},
         {{0, 0, 2, 2}, {150, 150, 4, 4}}},
        {"nearly all of the box", {0, 0, 1000, 1000}, {0, 0, 100, 100}, {{0, 0, 100, 90}}, none, {{0, 0, 100, 100}}},
        {"pieces that cover most of the box",
         {0, 0, 1000, 1000},
         {0, 0, 64, 64},
         {{0, 0, 1, 1}, {63, 63, 1, 1}},
         none,
         {{0, 0, 64, 64}}},
        {"too many cells", {0, 0, 4096, 4096}, {0, 0, 3298, 4096}, thinLines, none, {{0, 0, 3298, 4096}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtk::RectSet dirty;
        for (const cg::Rect& d : c.dirty) {
            dirty.add(d);
        }
        EXPECT_EQ(detail::piecesToRender(dirty, c.extent, c.r, c.stale), c.pieces);
    }
}

// The pieces of scattered dirty rectangles, against each cell's box worked out pixel by pixel:
// many marks in a small box (a stroke's dabs) and a few in a large one, where the cells are
// gathered differently.
TEST(AsyncImageCacheNode, OnePassPiecesOfScatteredRectanglesMatchTheirMarkedPixels) {
    struct Case {
        const char* name;
        cg::Rect extent, r;
        int count;
        double largest; // side of a dirty rectangle
        bool band;      // along r's diagonal, as a stroke's dabs lie; else anywhere in r
        cg::Rect stale;
    };
    const cg::Rect none = cg::Rect::null();
    const std::vector<Case> cases = {
        {"a stroke's dabs", {0, 0, 6000, 4000}, {100, 200, 1400, 600}, 3000, 9, true, none},
        {"dabs past the extent's corner", {0, 0, 500, 400}, {300, 250, 200, 150}, 60, 12, false, none},
        {"with a stale rectangle", {0, 0, 1000, 1000}, {0, 0, 640, 384}, 400, 7, true, {40, 300, 50, 20}},
        {"a few in a large box", {0, 0, 4096, 4096}, {0, 0, 4096, 4096}, 6, 40, false, none},
        {"a few in a wide box off the origin", {0, 0, 9000, 600}, {37, 5, 8900, 590}, 12, 30, false, none},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<double> at(0, 1), side(0.5, c.largest);
        qtk::RectSet dirty;
        for (int i = 0; i < c.count; ++i) {
            // Whole and half pixels, some reaching past r.
            const double u = at(random), v = c.band ? u + (at(random) - 0.5) * 0.04 : at(random);
            const double x = std::round(2 * (c.r.minX() - 5 + u * (c.r.width() + 10))) / 2;
            const double y = std::round(2 * (c.r.minY() - 5 + v * (c.r.height() + 10))) / 2;
            dirty.add({x, y, std::round(2 * side(random)) / 2, std::round(2 * side(random)) / 2});
        }
        // Each pixel of r that a dirty rectangle, or the stale one, touches inside the extent.
        const auto w = static_cast<std::int64_t>(c.r.width()), h = static_cast<std::int64_t>(c.r.height());
        std::vector<char> markedPixels(static_cast<std::size_t>(w * h), 0);
        double cover = 0, staleCover = 0;
        const auto markPixels = [&](const cg::Rect& rect, double& area) {
            const cg::Rect inExtent = rect.intersection(c.extent);
            if (const cg::Rect inside = inExtent.intersection(c.r); !inside.isNull()) {
                area += inside.width() * inside.height();
            }
            const cg::Rect pixels = inExtent.integral().intersection(c.r);
            if (pixels.isNull() || pixels.isEmpty()) {
                return;
            }
            for (auto y = static_cast<std::int64_t>(pixels.minY()); y < static_cast<std::int64_t>(pixels.maxY()); ++y) {
                for (auto x = static_cast<std::int64_t>(pixels.minX()); x < static_cast<std::int64_t>(pixels.maxX());
                     ++x) {
                    markedPixels[static_cast<std::size_t>((y - static_cast<std::int64_t>(c.r.minY())) * w + x -
                                                          static_cast<std::int64_t>(c.r.minX()))] = 1;
                }
            }
        };
        for (const cg::Rect& d : dirty) {
            markPixels(d, cover);
        }
        if (!c.stale.isNull()) {
            markPixels(c.stale, staleCover);
        }
        cover = std::max(cover, staleCover);
        const double whole = c.r.width() * c.r.height();
        std::vector<cg::Rect> expected;
        double piecesArea = 0;
        for (std::int64_t cy = 0; cy * 64 < h; ++cy) {
            for (std::int64_t cx = 0; cx * 64 < w; ++cx) {
                std::int64_t x0 = w, y0 = h, x1 = 0, y1 = 0;
                for (std::int64_t y = cy * 64; y < std::min(h, cy * 64 + 64); ++y) {
                    for (std::int64_t x = cx * 64; x < std::min(w, cx * 64 + 64); ++x) {
                        if (markedPixels[static_cast<std::size_t>(y * w + x)]) {
                            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1),
                            y1 = std::max(y1, y + 1);
                        }
                    }
                }
                if (x1 == 0) {
                    continue;
                }
                piecesArea += static_cast<double>((x1 - x0) * (y1 - y0));
                const cg::Rect box{c.r.minX() + static_cast<double>(x0), c.r.minY() + static_cast<double>(y0),
                                   static_cast<double>(x1 - x0), static_cast<double>(y1 - y0)};
                if (!expected.empty() && expected.back().maxX() == box.minX() && expected.back().minY() == box.minY() &&
                    expected.back().maxY() == box.maxY()) {
                    expected.back().size.width += box.width();
                } else {
                    expected.push_back(box);
                }
            }
        }
        if (cover >= 0.85 * whole || piecesArea >= 0.85 * whole) {
            expected = {c.r};
        }
        ASSERT_GT(expected.size(), 1U) << "a case that renders pieces";
        EXPECT_EQ(detail::piecesToRender(dirty, c.extent, c.r, c.stale), expected);
    }
}

// Changes passed on while the node was off were never rendered: a later render in one pass
// shows them wherever its box reaches, as a render of the whole box does, though no dirty
// rectangle covers them.
TEST_F(CacheNode, OnePassRendersWhatChangedWhileOffWithinItsBox) {
    renderAll();
    node->setEnabled(false);
    input->setImage(
        Image::image(solid({0, 1, 0, 1}, {40, 40, 20, 20}).compositedOver(solid({1, 0, 0, 1}, {0, 0, 50, 100}))));
    node->setEnabled(true);
    input->replaceQuietly(
        Image::image(solid({0, 0, 1, 1}, {0, 0, 4, 4})
                         .compositedOver(solid({0, 0, 1, 1}, {96, 96, 4, 4}))
                         .compositedOver(input->outputImage(RenderContext::defaultContext()).ciImage())));
    const std::size_t before = log->rects.size();
    input->broadcastOutputImageChange({0, 0, 4, 4});
    input->broadcastOutputImageChange({96, 96, 4, 4});
    ASSERT_TRUE(waitForBroadcasts(before + 1));
    EXPECT_EQ(shown(1, 1), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(shown(97, 97), (Pixel4{0, 0, 1, 1}));
    EXPECT_EQ(shown(45, 45), (Pixel4{0, 1, 0, 1})) << "the change made while off, inside the box";
    EXPECT_EQ(shown(55, 55), (Pixel4{0, 1, 0, 1}));
    EXPECT_EQ(shown(20, 20), (Pixel4{1, 0, 0, 1}));
}

// While the main thread is busy (a big file opening: a node per page), the node's queue goes
// on: an invalidation, a rewiring and a tick's request for the recipe never wait for the main
// thread on a pool worker (one blocked worker per page ran the process out of threads).
TEST_F(CacheNode, ItsQueueNeverWaitsForTheMainThread) {
    renderAll();
    const std::size_t before = log->rects.size();
    // Not served from here until the reads below are answered.
    auto next = std::make_shared<CountingProvider>(Image::image(solid({0, 1, 0, 1})));
    node->setInputImageProvider(next);
    next->broadcastOutputImageChange({0, 0, 10, 10});
    std::this_thread::sleep_for(60ms); // a few ticks: the render asks for its recipe
    next->broadcastOutputImageChange({20, 20, 10, 10});
    std::atomic<bool> answered{false};
    std::thread reader([&] {
        (void)node->extent();
        answered = true;
    });
    for (int i = 0; i < 300 && !answered; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(answered.load()) << "the node's queue waited for the main thread";
    // Served now: the render the recipe was asked for goes on and shows both changes.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return answered.load() && log->rects.size() > before; }, 10s));
    reader.join();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return shown(25, 25) == (Pixel4{0, 1, 0, 1}); }, 10s));
    EXPECT_EQ(shown(5, 5), (Pixel4{0, 1, 0, 1}));
    EXPECT_FALSE(next->askedOffMain);
}

TEST_F(CacheNode, SynchronousReadsHopOntoTheNodeQueue) {
    node->setExtent({5, 5, 10, 10});
    node->setIntent(Image::Intent::data);
    cg::Rect extent;
    Image::Intent intent = Image::Intent::image;
    std::shared_ptr<ImageProvider> provider;
    std::atomic<bool> done{false};
    dispatch::globalQueue()->async([&] {
        extent = node->extent();
        intent = node->intent();
        provider = node->inputImageProvider();
        done = true;
    });
    ASSERT_TRUE(dispatch::runMainUntil([&] { return done.load(); }, 5s));
    EXPECT_EQ(extent, cg::Rect(5, 5, 10, 10));
    EXPECT_EQ(intent, Image::Intent::data);
    EXPECT_EQ(provider, input);
}

TEST_F(CacheNode, HoldsNothingAliveAndPendingWorkOutlivesItQuietly) {
    renderAll();
    std::weak_ptr<AsyncImageCacheNode> watched = node;
    // Work queued for the node (an invalidation, a property change) finds it gone.
    input->broadcastOutputImageChange({0, 0, 10, 10});
    node->setExtent({0, 0, 50, 50});
    node.reset();
    dispatch::runMainFor(60ms);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(log->rects.size(), 1u);

    // Neither the input nor a consumer is kept alive by a node.
    auto other = AsyncImageCacheNode::make({0, 0, 10, 10}, 8, Image::Intent::image, 60);
    auto shortLived = std::make_shared<CountingProvider>(Image::empty());
    auto consumer = std::make_shared<BroadcastLog>();
    other->setInputImageProvider(shortLived);
    other->addImageConsumer(consumer);
    std::weak_ptr<CountingProvider> inputWatch = shortLived;
    std::weak_ptr<BroadcastLog> consumerWatch = consumer;
    shortLived.reset();
    consumer.reset();
    dispatch::runMainFor(30ms);
    EXPECT_TRUE(inputWatch.expired());
    EXPECT_TRUE(consumerWatch.expired());
    EXPECT_EQ(other->outputImage(RenderContext::defaultNoCaching()), Image::empty());
}

TEST(AsyncImageCacheNode, TheTickIsAThousandthOfASecondDividedByTheFrameRate) {
    struct Case {
        int framerate;
        std::chrono::milliseconds interval;
    };
    for (const auto& c : {Case{60, 16ms}, Case{30, 33ms}, Case{1000, 1ms}, Case{1, 1000ms}}) {
        auto node = AsyncImageCacheNode::make({0, 0, 1, 1}, 8, Image::Intent::image, c.framerate);
        EXPECT_EQ(node->tickInterval(), c.interval) << c.framerate;
    }
}

TEST(AsyncImageCacheNodeDeathTest, WiringAndUsageErrorsAreFatal) {
    auto node = AsyncImageCacheNode::make({0, 0, 10, 10}, 8, Image::Intent::image, 60);
    StaticImageProvider stranger(Image::empty());
    EXPECT_DEATH(node->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "AsyncImageCacheNode is not listening to sender StaticImageProvider\\.");
    auto input = std::make_shared<StaticImageProvider>(Image::empty());
    node->setInputImageProvider(input);
    EXPECT_DEATH(node->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "AsyncImageCacheNode is not listening to sender StaticImageProvider\\.");
    EXPECT_DEATH((void)AsyncImageCacheNode::make({0, 0, 10, 10}, 8, Image::Intent::image, 0), "frame rate");
    EXPECT_DEATH((void)node->extent(), "");
}

} // namespace
} // namespace qic
