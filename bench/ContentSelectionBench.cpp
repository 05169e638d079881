// The tools that select by content on photo-sized pages. Quick selection: one dab on a
// 24-megapixel (6000 × 4000) page, the first of a stroke (on a page not sampled before, and on
// one a stroke before has sampled) and a further one, growing over the whole page or over a
// small disc, beside vips draw_flood of the same image from a seed (a whole process). Subject
// selection of a rectangle of a 12-megapixel (4000 × 3000) picture of a disc on a noise
// texture: end to end (segmentation, main subject, mask rendered at full size) and by stage,
// beside cv::grabCut of the same pixels and rectangle at full size, one iteration.
#include "Platform/ci/Context.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kDabWidth = 6000, kDabHeight = 4000;
constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;
// The drawn rectangle around the disc, in pixels from the top-left corner.
const cv::Rect kPhotoRect(1000, 600, 2000, 1800);

// A uniform colour with darker noise: the dab's region is the whole image. With `disc`, only
// a disc of radius 400 around the dab has that colour and the rest is blue: the region is
// that disc, about 2 % of the page.
std::vector<qic::PixelARGB8> dabPixels(bool disc) {
    std::vector<qic::PixelARGB8> p(static_cast<std::size_t>(kDabWidth * kDabHeight),
                                   qic::PixelARGB8::fromComponents(200, 120, 40, 255));
    std::mt19937 random(5);
    for (std::int64_t i = 0; i < kDabWidth * kDabHeight; ++i) {
        const auto d = static_cast<std::uint8_t>(random() % 6);
        const double x = double(i % kDabWidth) - 3000, y = double(i / kDabWidth) - 2000;
        p[static_cast<std::size_t>(i)] = disc && std::hypot(x, y) > 400
                                             ? qic::PixelARGB8::fromComponents(40, 80, 200 - d, 255)
                                             : qic::PixelARGB8::fromComponents(200 - d, 120 - d, 40, 255);
    }
    return p;
}

// RGBA rows from the top: a warm disc on a grey-green noise texture.
const std::vector<std::uint8_t>& photoPixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 4);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> noise(-30, 30);
        for (int y = 0; y < kPhotoHeight; ++y) {
            for (int x = 0; x < kPhotoWidth; ++x) {
                std::uint8_t* q = &p[(static_cast<std::size_t>(y) * kPhotoWidth + x) * 4];
                const int n = noise(random);
                const bool disc = std::hypot(x - 2000.0, y - 1500.0) < 700;
                q[0] = static_cast<std::uint8_t>(disc ? 220 : 110 + n);
                q[1] = static_cast<std::uint8_t>(disc ? 90 : 130 + n);
                q[2] = static_cast<std::uint8_t>(disc ? 40 : 100 + n / 2);
                q[3] = 255;
            }
        }
        return p;
    }();
    return pixels;
}

ci::Image photoImage() {
    const auto& p = photoPixels();
    return ci::Image::fromBitmap(std::as_bytes(std::span(p)), kPhotoWidth * 4, kPhotoWidth, kPhotoHeight,
                                 ci::Format::RGBA8);
}

// Kinds of dab: the first of a stroke on a page the tool has not sampled yet (its rasters
// rendered and made), a further one, and the first of a later stroke on the unchanged page
// (the rasters kept from the stroke before).
enum DabKind : std::int64_t { firstOnANewPage, further, firstOfALaterStroke };

void BM_QuickSelectionDab(benchmark::State& state) {
    const auto kind = static_cast<DabKind>(state.range(0));
    const auto source = dabPixels(state.range(1) != 0);
    auto page = qik::Page::make();
    page->setSize({kDabWidth, kDabHeight});
    page->outputImageCache()->setEnabled(false);
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    const cg::Rect rect(0, 0, kDabWidth, kDabHeight);
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(ci::Image::fromBitmap(std::as_bytes(std::span(source)), kDabWidth * 4, kDabWidth, kDabHeight,
                                             ci::Format::ARGB8),
                       rect, qik::CoordinateSpace::page, 8);
    }
    auto controller = std::make_shared<qiktest::TestController>();
    controller->page = page;
    controller->view.shownPage = page;
    controller->view.pageRect = rect;
    auto tool = qik::Tool::make<qik::QuickSelectionTool>(controller);
    qik::ToolEvent down;
    down.kind = qik::ToolEvent::Kind::mouseDown;
    down.locationInWindow = controller->view.convertPointFromPage({3000.5, 2000.5});
    // The page draws its thumbnail on a background queue a little after the layer is set (a
    // whole-page render, about half a second on one core): it is let finish here, or on one
    // core it runs inside the timed dabs.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    qiktest::drainMainQueue();
    if (kind == firstOfALaterStroke) {
        tool->mouseDown(controller->view, down, 1);
        page->selectionMask()->canvas()->setToolOverlay(nullptr);
    }
    for (auto _ : state) {
        if (kind == firstOnANewPage) {
            state.PauseTiming();
            tool = qik::Tool::make<qik::QuickSelectionTool>(controller);
            state.ResumeTiming();
        }
        if (kind == further) {
            state.PauseTiming();
            tool->mouseDown(controller->view, down, 1);
            state.ResumeTiming();
            tool->tap({3100.5, 2000.5});
            state.PauseTiming();
        } else {
            tool->mouseDown(controller->view, down, 1);
            state.PauseTiming();
        }
        page->selectionMask()->canvas()->setToolOverlay(nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDabWidth * kDabHeight);
}
// Arguments: the kind of dab; the region the whole page (0) or a disc (1).
BENCHMARK(BM_QuickSelectionDab)
    ->ArgsProduct({{firstOnANewPage, further, firstOfALaterStroke}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_VipsDrawFloodOfTheDabImage(benchmark::State& state) {
    static const bench::VipsPeer peer("content-selection-bench",
                                      "vips black b.v 6000 4000 --bands 3 && "
                                      "vips linear b.v in.v \"1 1 1\" \"200 120 40\" --uchar && rm b.v");
    peer.run(state, "cp in.v work.v && vips draw_flood work.v \"0 0 255\" 3000 2000", kDabWidth * kDabHeight);
}
BENCHMARK(BM_VipsDrawFloodOfTheDabImage)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Stage 0: end to end; 1: the analysis alone; 2: the main subject's mask rendered at full size.
void BM_SubjectOfARectangle(benchmark::State& state) {
    const auto services = qik::makeClassicalSegmentationServices();
    // The rectangle in image coordinates (y up from the bottom).
    const cg::Rect area(kPhotoRect.x, kPhotoHeight - kPhotoRect.y - kPhotoRect.height, kPhotoRect.width,
                        kPhotoRect.height);
    const ci::Image image = photoImage().cropped(area);
    const ci::Context context({.cacheIntermediates = false});
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kPhotoRect.width) * kPhotoRect.height);
    const auto render = [&](const ci::Image& mask) {
        context.render(mask, area,
                       ci::RenderDestination::memory(out.data(), kPhotoRect.width, kPhotoRect.height,
                                                     static_cast<std::size_t>(kPhotoRect.width), ci::Format::L8));
    };
    const auto stage = state.range(0);
    for (auto _ : state) {
        if (stage == 2) {
            state.PauseTiming();
        }
        auto segmentation = services->makeSegmentation(image);
        segmentation->performSegmentation();
        if (stage == 1) {
            continue;
        }
        if (stage == 2) {
            state.ResumeTiming();
        }
        render(segmentation->mainSubjectMask().value());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_SubjectOfARectangle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GrabCutOfTheRectangleAtFullSize(benchmark::State& state) {
    const auto& p = photoPixels();
    const cv::Mat rgba(kPhotoHeight, kPhotoWidth, CV_8UC4, const_cast<std::uint8_t*>(p.data()));
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    for (auto _ : state) {
        cv::Mat mask, background, foreground;
        cv::grabCut(bgr, mask, kPhotoRect, background, foreground, 1, cv::GC_INIT_WITH_RECT);
        benchmark::DoNotOptimize(mask.data);
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_GrabCutOfTheRectangleAtFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
