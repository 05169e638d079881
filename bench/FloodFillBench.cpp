// Seed fills of a 24-megapixel (6000 × 4000) 8-bit colour image: the scanline fill over raw
// rows (a uniform image, where every pixel joins, a noisy one, where the fill winds through
// a maze of runs, and bands of two colours 1500 wide, where it fills the first band), walked
// in tiles on the workers as the program has it and on the calling thread alone, beside
// the peer, cv::floodFill of the same pixels from the same seed with the same tolerance
// (the mask alone, and the fill of the image itself), the platform's exact-colour fill on
// the same pixels for comparison, the whole mask from an image recipe through the graph, and a magic wand click
// on a page of that image (mask, combination and write into the selection mask, undo patch
// included; also on a uniform page of 2 megapixels, and on a page of two layers read from its
// picture cache) beside the peers, cv::floodFill of the
// same region above and vips draw_flood of the uniform image from the same seed (a
// whole process: start-up, copy of the input and the output file included). Then the paint
// bucket and the magic eraser clicking a posterised page (bands of two colours, 1500 wide,
// alternating), contiguous and global, each with its write and undo patch (the bucket also
// after a first click on the page), beside vips draw_flood of the same bands from the same
// seed. Last, a contiguous click of each (and of the magic wand) on a small square of that page,
// which should cost about what the square holds, beside cv::floodFill filling the same square.
// Items are pixels.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/FloodFill.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/FillTools.hpp"
#include "QuorvinImageKit/PaintingTools/MagicEraserTool.hpp"
#include "QuorvinImageKit/SelectionTools/MagicWandTool.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

std::vector<qic::PixelARGB8> posterisedPixels();

// Uniform, or about a quarter of the pixels in a second colour.
std::vector<qic::PixelARGB8> pixels(bool noisy) {
    std::vector<qic::PixelARGB8> p(static_cast<std::size_t>(kWidth * kHeight),
                                   qic::PixelARGB8::fromComponents(200, 120, 40, 255));
    if (noisy) {
        std::mt19937 random(5);
        for (auto& px : p) {
            if (random() % 4 == 0) {
                px = qic::PixelARGB8::fromComponents(10, 10, 10, 255);
            }
        }
        // A clear patch around the seed (bottom-left) joins it to the area that spans the image.
        for (std::int64_t row = kHeight - 8; row < kHeight; ++row) {
            for (std::int64_t x = 0; x < 8; ++x) {
                p[static_cast<std::size_t>(row * kWidth + x)] = qic::PixelARGB8::fromComponents(200, 120, 40, 255);
            }
        }
    }
    return p;
}

// Arg 0: uniform, 1: noisy, 2: bands.
std::vector<qic::PixelARGB8> fillPixels(std::int64_t kind) {
    return kind == 2 ? posterisedPixels() : pixels(kind != 0);
}

// The scanline fill's tolerance, 0.05, in levels: round(0.05 × 255).
constexpr int kToleranceLevels = 13;

void BM_ScanlineFill(benchmark::State& state) {
    const auto source = fillPixels(state.range(0));
    const qic::ScanlineTiling tiling = state.range(1) == 0 ? qic::ScanlineTiling{} : qic::ScanlineTiling::serial();
    std::vector<std::uint8_t> mask(source.size());
    for (auto _ : state) {
        std::memset(mask.data(), 0, mask.size());
        const auto c = qic::scanlineFill(source.data(), kWidth, mask.data(), kWidth, kWidth, kHeight, 0, 0,
                                         std::optional<qic::PixelARGB8>{}, 0.05f,
                                         qic::ScanlineBounds{0, 0, kWidth, kHeight}, std::nullopt, nullptr, tiling);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(mask.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["selected"] =
        static_cast<double>(std::count(mask.begin(), mask.end(), std::uint8_t(255))) / double(mask.size());
}
// Arguments: the image as above; the walk in tiles on the workers as the program has it (0),
// or on the calling thread alone (1).
BENCHMARK(BM_ScanlineFill)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same pixels as three 8-bit channels (they are opaque), a 4-connected fill
// from the same seed (the first pixel of the bottom row) within a fixed range of the seed's
// colour. Arguments: the image as above; 0 the mask alone, 1 the image filled.
void BM_OpenCVFloodFill(benchmark::State& state) {
    cv::setNumThreads(bench::allowedCores());
    const auto source = fillPixels(state.range(0));
    const bool maskOnly = state.range(1) == 0;
    cv::Mat bgr(static_cast<int>(kHeight), static_cast<int>(kWidth), CV_8UC3);
    for (std::int64_t i = 0; i < kWidth * kHeight; ++i) {
        const qic::PixelARGB8& p = source[static_cast<std::size_t>(i)];
        auto& q = bgr.at<cv::Vec3b>(static_cast<int>(i / kWidth), static_cast<int>(i % kWidth));
        q = cv::Vec3b(p.blueComponent, p.greenComponent, p.redComponent);
    }
    const cv::Scalar range(kToleranceLevels, kToleranceLevels, kToleranceLevels);
    const int flags = 4 | cv::FLOODFILL_FIXED_RANGE | (maskOnly ? cv::FLOODFILL_MASK_ONLY | (255 << 8) : 0);
    cv::Mat mask(static_cast<int>(kHeight) + 2, static_cast<int>(kWidth) + 2, CV_8UC1);
    cv::Mat work = bgr.clone();
    double filled = 0;
    for (auto _ : state) {
        if (maskOnly) {
            mask.setTo(0);
        } else {
            state.PauseTiming();
            bgr.copyTo(work);
            state.ResumeTiming();
        }
        const int count = maskOnly ? cv::floodFill(work, mask, cv::Point(0, static_cast<int>(kHeight) - 1),
                                                   cv::Scalar(), nullptr, range, range, flags)
                                   : cv::floodFill(work, cv::Point(0, static_cast<int>(kHeight) - 1),
                                                   cv::Scalar(0, 0, 255), nullptr, range, range, flags);
        filled = double(count) / double(kWidth * kHeight);
        benchmark::DoNotOptimize(work.data);
        benchmark::DoNotOptimize(mask.data);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["selected"] = filled;
}
BENCHMARK(BM_OpenCVFloodFill)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_PlatformFloodFill32(benchmark::State& state) {
    const auto source = fillPixels(state.range(0));
    std::vector<qic::PixelARGB8> work(source.size());
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(qic::PixelARGB8));
        const bool ok = ci::floodFill32(work.data(), kWidth, kHeight, kWidth * 4, 0, kHeight - 1, {0, 0, 255, 255});
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlatformFloodFill32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FloodFillMaskRender(benchmark::State& state) {
    const auto source = pixels(state.range(0) != 0);
    const ci::Image image =
        ci::Image::fromBitmap(std::as_bytes(std::span(source)), kWidth * 4, kWidth, kHeight, ci::Format::ARGB8);
    const cg::Rect rect(0, 0, kWidth, kHeight);
    std::vector<std::uint8_t> out(source.size());
    const ci::Context context({.cacheIntermediates = false});
    for (auto _ : state) {
        const ci::Image mask = qic::floodFillMask(image, rect, {0, 0}, 0.05, qic::FloodFillAntiAlias::off);
        context.render(mask, rect, ci::RenderDestination::memory(out.data(), kWidth, kHeight, kWidth, ci::Format::L8));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FloodFillMaskRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: the uniform image, 1: the noisy one, 2: a uniform page of 2 megapixels (1600 × 1250),
// 3: the uniform image under a second layer of its colour over the left half, sampled from the
// page's picture cache as the program samples it (the first picture waited for).
void BM_MagicWandClick(benchmark::State& state) {
    const bool small = state.range(0) == 2, layered = state.range(0) == 3;
    const std::int64_t width = small ? 1600 : kWidth, height = small ? 1250 : kHeight;
    auto source = pixels(state.range(0) == 1);
    source.resize(static_cast<std::size_t>(width * height));
    auto page = qik::Page::make();
    page->setSize({width, height});
    page->outputImageCache()->setEnabled(layered);
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    const cg::Rect rect(0, 0, double(width), double(height));
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        const ci::Image picture =
            ci::Image::fromBitmap(std::as_bytes(std::span(source)), width * 4, width, height, ci::Format::ARGB8);
        static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(picture, rect, qik::CoordinateSpace::page, 8);
        if (layered) {
            auto cover = qik::ContentLayer::make();
            page->rootLayer()->addLayer(cover);
            const cg::Rect left(0, 0, double(width / 2), double(height));
            static_cast<qik::PaintableCanvas&>(*cover->contentCanvas())
                .setPixels(picture.cropped(left), left, qik::CoordinateSpace::page, 8);
        }
    }
    if (layered && !dispatch::runMainUntil([&] { return page->outputImageCache()->currentPicture().has_value(); },
                                           std::chrono::seconds(60))) {
        state.SkipWithError("the page's picture was not published");
        return;
    }
    auto controller = std::make_shared<qiktest::TestController>();
    controller->page = page;
    controller->view.shownPage = page;
    controller->view.pageRect = rect;
    auto tool = qik::Tool::make<qik::MagicWandTool>(controller);
    tool->setTolerance(0.05);
    tool->setAntiAlias(false);
    qik::ToolEvent click;
    click.kind = qik::ToolEvent::Kind::mouseDown;
    // The seed of the fills above: the first pixel of the rows.
    click.locationInWindow = controller->view.convertPointFromPage({0.5, 0.5});
    fnd::UndoManager& undo = *page->selectionMask()->undoManager();
    for (auto _ : state) {
        tool->mouseDown(controller->view, click, 1);
        state.PauseTiming();
        undo.runLoopCycle();
        undo.removeAllActions();
        controller->toolsContext().setSelectionMode(page->identifier(), qik::SelectionMode::newSelection);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_MagicWandClick)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VipsDrawFlood(benchmark::State& state) {
    static const bench::VipsPeer peer("flood-fill-bench",
                                      "vips black b.v 6000 4000 --bands 3 && "
                                      "vips linear b.v in.v \"1 1 1\" \"200 120 40\" --uchar && rm b.v");
    peer.run(state, "cp in.v work.v && vips draw_flood work.v \"0 0 255\" 0 0", kWidth * kHeight);
}
BENCHMARK(BM_VipsDrawFlood)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Bands of 1500 pixels, alternating the two colours of the fills above.
std::vector<qic::PixelARGB8> posterisedPixels() {
    std::vector<qic::PixelARGB8> p(static_cast<std::size_t>(kWidth * kHeight));
    for (std::int64_t row = 0; row < kHeight; ++row) {
        for (std::int64_t x = 0; x < kWidth; ++x) {
            p[static_cast<std::size_t>(row * kWidth + x)] = (x / 1500) % 2 == 0
                                                                ? qic::PixelARGB8::fromComponents(200, 120, 40, 255)
                                                                : qic::PixelARGB8::fromComponents(10, 10, 10, 255);
        }
    }
    return p;
}

// A square of a third colour in the third band, the small region the clicks below fill: a
// click on it should cost about what the region holds, not what the page does. It lies
// across the page's middle row, so that it is the same rows whichever way they are counted.
constexpr std::int64_t kSquareSide = 128, kSquareX = 3500, kSquareY = kHeight / 2 - kSquareSide / 2;
const qic::PixelARGB8 kSquareColor = qic::PixelARGB8::fromComponents(90, 200, 90, 255);

std::vector<qic::PixelARGB8> posterisedPixelsWithSquare() {
    auto p = posterisedPixels();
    for (std::int64_t row = kSquareY; row < kSquareY + kSquareSide; ++row) {
        std::fill_n(p.begin() + row * kWidth + kSquareX, kSquareSide, kSquareColor);
    }
    return p;
}

// A page of the posterised picture in one layer, its tool clicking the first band (or, with
// `square`, the square's middle).
struct PosterisedPage {
    explicit PosterisedPage(bool square = false) {
        const auto source = square ? posterisedPixelsWithSquare() : posterisedPixels();
        page->outputImageCache()->setEnabled(false);
        {
            // Nothing of the set-up may be undone by the first click's undo: the page's size
            // went back to its default with it, and every later click filled that.
            fnd::UndoRegistrationOff off(page->undoManager());
            page->setSize({kWidth, kHeight});
            page->rootLayer()->addLayer(layer);
            canvas().setPixels(
                ci::Image::fromBitmap(std::as_bytes(std::span(source)), kWidth * 4, kWidth, kHeight, ci::Format::ARGB8),
                {0, 0, kWidth, kHeight}, qik::CoordinateSpace::page, 8);
        }
        controller->page = page;
        controller->item = layer;
        controller->view.shownPage = page;
        controller->view.pageRect = {0, 0, kWidth, kHeight};
        click.kind = qik::ToolEvent::Kind::mouseDown;
        click.locationInWindow = controller->view.convertPointFromPage(
            square ? cg::Point{kSquareX + kSquareSide / 2 + 0.5, kSquareY + kSquareSide / 2 + 0.5}
                   : cg::Point{0.5, 0.5});
    }
    qik::PaintableCanvas& canvas() const { return static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()); }
    // Between iterations the click is undone, as a user would, and no undo is kept. No handle
    // on the raster is kept here: the document holds none besides its layer's (the view, the
    // thumbnails and the undo steps hold images and rows), and one more would make every write
    // copy the whole layer first.
    // False when the undo took more than the click back.
    [[nodiscard]] bool reset() {
        page->undoManager()->runLoopCycle();
        page->undoManager()->undo();
        page->undoManager()->removeAllActions();
        return page->size() == qic::IntegralSize{kWidth, kHeight};
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    qik::ToolEvent click;
};

// With `afterAFirstClick`, one click is made and undone before the timed ones: the first click
// on a page pays for work its later clicks find done.
template <typename T>
void clickPosterised(benchmark::State& state, const std::function<void(T&)>& configure, bool afterAFirstClick = false,
                     bool square = false) {
    PosterisedPage fixture(square);
    auto tool = qik::Tool::make<T>(fixture.controller);
    tool->setSelectedPage(fixture.page);
    tool->setTargetCanvas(fixture.layer->contentCanvas());
    configure(*tool);
    if (afterAFirstClick) {
        tool->mouseDown(fixture.controller->view, fixture.click, 1);
        if (!fixture.reset()) {
            state.SkipWithError("the undo took the page's set-up back");
            return;
        }
    }
    // The first timed click alone too (a user's first click on a page), in milliseconds.
    double first = -1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tool->mouseDown(fixture.controller->view, fixture.click, 1);
        if (first < 0) {
            first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        state.PauseTiming();
        if (!fixture.reset()) {
            state.SkipWithError("the undo took the page's set-up back");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["first_ms"] = first;
}

void BM_PaintBucketClick(benchmark::State& state) {
    clickPosterised<qik::FillTool>(
        state,
        [&](qik::FillTool& tool) {
            tool.setContiguous(state.range(0) == 0);
            tool.setTolerance(0.05);
            tool.setSampleAllLayers(false);
            tool.setAntiAlias(state.range(1) != 0);
        },
        state.range(2) != 0);
}
// Arg 0: contiguous, 1: global; then anti-aliasing off (0) or on (1), the tool's default; then
// the first clicks on the page (0) or clicks after a first one (1).
BENCHMARK(BM_PaintBucketClick)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_MagicEraserClick(benchmark::State& state) {
    clickPosterised<qik::MagicEraserTool>(state, [&](qik::MagicEraserTool& tool) {
        tool.setContiguous(state.range(0) == 0);
        tool.setTolerance(0.05);
        tool.setAntiAlias(state.range(1) != 0);
    });
}
// Arg 0: contiguous, 1: global; then anti-aliasing off (0) or on (1), the tool's default.
BENCHMARK(BM_MagicEraserClick)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A contiguous click on the small square (128 × 128 of the 24-megapixel page) after a first
// click on the page, with its write and undo patch. Arg 0: the paint bucket, 1: the magic
// eraser, 2: the magic wand (a new selection, undone between clicks), 3: the magic wand not
// contiguous (its colour is the square's alone, but every pixel of the page is tested); then
// anti-aliasing off (0) or on (1), each tool's default.
void BM_SmallRegionClick(benchmark::State& state) {
    const bool antiAlias = state.range(1) != 0;
    if (state.range(0) == 0) {
        clickPosterised<qik::FillTool>(
            state,
            [&](qik::FillTool& tool) {
                tool.setTolerance(0.05);
                tool.setSampleAllLayers(false);
                tool.setAntiAlias(antiAlias);
            },
            true, true);
    } else if (state.range(0) == 1) {
        clickPosterised<qik::MagicEraserTool>(
            state,
            [&](qik::MagicEraserTool& tool) {
                tool.setTolerance(0.05);
                tool.setAntiAlias(antiAlias);
            },
            true, true);
    } else {
        PosterisedPage fixture(true);
        auto tool = qik::Tool::make<qik::MagicWandTool>(fixture.controller);
        tool->setSelectedPage(fixture.page);
        tool->setTargetCanvas(fixture.layer->contentCanvas());
        tool->setTolerance(0.05);
        tool->setAntiAlias(antiAlias);
        tool->setContiguous(state.range(0) == 2);
        fnd::UndoManager& undo = *fixture.page->selectionMask()->undoManager();
        const auto undoClick = [&] {
            undo.runLoopCycle();
            undo.undo();
            undo.removeAllActions();
            fixture.controller->toolsContext().setSelectionMode(fixture.page->identifier(),
                                                                qik::SelectionMode::newSelection);
        };
        tool->mouseDown(fixture.controller->view, fixture.click, 1);
        undoClick();
        for (auto _ : state) {
            tool->mouseDown(fixture.controller->view, fixture.click, 1);
            state.PauseTiming();
            undoClick();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSquareSide * kSquareSide);
}
BENCHMARK(BM_SmallRegionClick)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The peer of the small-region clicks: cv::floodFill filling the same square of the same page
// from the same seed, in place (no mask to clear).
void BM_OpenCVFloodFillSmallRegion(benchmark::State& state) {
    cv::setNumThreads(bench::allowedCores());
    const auto source = posterisedPixelsWithSquare();
    cv::Mat bgr(static_cast<int>(kHeight), static_cast<int>(kWidth), CV_8UC3);
    for (std::int64_t i = 0; i < kWidth * kHeight; ++i) {
        const qic::PixelARGB8& p = source[static_cast<std::size_t>(i)];
        bgr.at<cv::Vec3b>(static_cast<int>(i / kWidth), static_cast<int>(i % kWidth)) =
            cv::Vec3b(p.blueComponent, p.greenComponent, p.redComponent);
    }
    const cv::Scalar range(kToleranceLevels, kToleranceLevels, kToleranceLevels);
    const cv::Point seed(static_cast<int>(kSquareX + kSquareSide / 2), static_cast<int>(kSquareY + kSquareSide / 2));
    double filled = 0;
    for (auto _ : state) {
        // Filled back with the square's colour: the next fill finds the page as it was.
        filled = cv::floodFill(bgr, seed, cv::Scalar(0, 0, 255), nullptr, range, range, 4 | cv::FLOODFILL_FIXED_RANGE);
        state.PauseTiming();
        (void)cv::floodFill(
            bgr, seed, cv::Scalar(kSquareColor.blueComponent, kSquareColor.greenComponent, kSquareColor.redComponent));
        state.ResumeTiming();
        benchmark::DoNotOptimize(bgr.data);
    }
    state.SetItemsProcessed(state.iterations() * kSquareSide * kSquareSide);
    state.counters["filled"] = filled;
}
BENCHMARK(BM_OpenCVFloodFillSmallRegion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_VipsDrawFloodPosterised(benchmark::State& state) {
    static const bench::VipsPeer peer("flood-fill-bench-bands",
                                      "vips black b.v 1500 4000 --bands 3 && "
                                      "vips linear b.v a.v \"1 1 1\" \"200 120 40\" --uchar && "
                                      "vips linear b.v c.v \"1 1 1\" \"10 10 10\" --uchar && "
                                      "vips arrayjoin \"a.v c.v a.v c.v\" in.v --across 4 && rm b.v a.v c.v");
    peer.run(state, "cp in.v work.v && vips draw_flood work.v \"0 0 255\" 0 0", kWidth * kHeight);
}
BENCHMARK(BM_VipsDrawFloodPosterised)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
