// The gradient tool's commit on a 24-megapixel page (6000 × 4000, 8 bits), linear and radial,
// beside ImageMagick's convert making the same size of gradient (a whole process, the output
// file included); and the warp tool on a 3840 × 2160 page with a brush of 200: one drag step
// (the destination moves, the canvas's output is rendered over the two squares it changes, as
// the canvas view redraws them) and the commit at release. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/FillTools.hpp"
#include "QuorvinImageKit/PaintingTools/WarpTool.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// A page of noise in one layer, the host's view showing it at zoom 1.
struct NoisePage {
    NoisePage(std::int64_t width, std::int64_t height) {
        page->setSize({width, height});
        page->outputImageCache()->setEnabled(false);
        page->rootLayer()->addLayer(layer);
        {
            fnd::UndoRegistrationOff off(page->undoManager());
            canvas().setPixels(bench::noiseImage(3, width, height, bench::Alpha::opaque), extent(),
                               qik::CoordinateSpace::page, 8);
        }
        original = canvas().pixelBuffer();
        controller->page = page;
        controller->item = layer;
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->view.shownPage = page;
        controller->view.pageRect = extent();
    }
    [[nodiscard]] cg::Rect extent() const { return page->extent(); }
    [[nodiscard]] qik::PaintableCanvas& canvas() const {
        return static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    }
    [[nodiscard]] qik::ToolEvent at(cg::Point p) const {
        qik::ToolEvent event;
        event.locationInWindow = controller->view.convertPointFromPage(p);
        return event;
    }
    void reset() {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        canvas().setPixelBuffer(original);
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();
    std::optional<qic::AnyPixelBuffer> original;
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
};

constexpr std::int64_t kGradientWidth = 6000, kGradientHeight = 4000;

// Arg 0: linear, 1: radial.
void BM_GradientCommit(benchmark::State& state) {
    NoisePage fixture(kGradientWidth, kGradientHeight);
    auto tool = qik::Tool::make<qik::GradientTool>(fixture.controller);
    tool->setSelectedPage(fixture.page);
    tool->setTargetCanvas(fixture.layer->contentCanvas());
    tool->setGradientType(state.range(0) == 0 ? qic::GradientType::linear : qic::GradientType::radial);
    const cg::Point from = state.range(0) == 0 ? cg::Point{0, 2000} : cg::Point{3000, 2000};
    const cg::Point to{6000, 2000};
    for (auto _ : state) {
        state.PauseTiming();
        tool->mouseDown(fixture.controller->view, fixture.at(from), 1);
        tool->mouseDragged(fixture.controller->view, fixture.at(to), 1);
        state.ResumeTiming();
        tool->mouseUp(fixture.controller->view, fixture.at(to), 1);
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGradientWidth * kGradientHeight);
}
BENCHMARK(BM_GradientCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Arg 0: gradient:, 1: radial-gradient:.
void BM_ConvertGradient(benchmark::State& state) {
    static const bench::VipsPeer peer("painting-tools-bench", "true");
    peer.run(state,
             state.range(0) == 0 ? "convert -size 6000x4000 gradient: out.miff"
                                 : "convert -size 6000x4000 radial-gradient: out.miff",
             kGradientWidth * kGradientHeight, false);
}
BENCHMARK(BM_ConvertGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

constexpr std::int64_t kWarpWidth = 3840, kWarpHeight = 2160;

// One step of a drag: the destination moves by 5 pixels and the two squares are drawn again.
void BM_WarpDragStep(benchmark::State& state) {
    NoisePage fixture(kWarpWidth, kWarpHeight);
    auto tool = qik::Tool::make<qik::WarpTool>(fixture.controller);
    tool->setSelectedPage(fixture.page);
    tool->setTargetCanvas(fixture.layer->contentCanvas());
    tool->setBrushSize(200);
    const double size = tool->brush().size().value;
    const ci::Context context({.cacheIntermediates = false});
    std::vector<std::uint8_t> out(static_cast<std::size_t>(4 * 420 * 420));
    tool->mouseDown(fixture.controller->view, fixture.at({1000, 1000}), 1);
    double x = 1000;
    for (auto _ : state) {
        const cg::Rect before = tool->destinationSquare();
        x += 5;
        tool->mouseDragged(fixture.controller->view, fixture.at({x, 1000}), 1);
        const cg::Rect dirty = before.unionWith(tool->destinationSquare()).integral();
        const ci::Image shown = fixture.canvas().outputImage(qic::RenderContext::defaultContext()).ciImage();
        context.render(shown, dirty,
                       ci::RenderDestination::memory(out.data(), static_cast<std::int64_t>(dirty.width()),
                                                     static_cast<std::int64_t>(dirty.height()),
                                                     static_cast<std::int64_t>(dirty.width()) * 4, ci::Format::RGBA8));
        benchmark::DoNotOptimize(out.data());
    }
    tool->cancelOperation();
    state.counters["brush"] = size;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size * size));
}
BENCHMARK(BM_WarpDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpCommit(benchmark::State& state) {
    NoisePage fixture(kWarpWidth, kWarpHeight);
    auto tool = qik::Tool::make<qik::WarpTool>(fixture.controller);
    tool->setSelectedPage(fixture.page);
    tool->setTargetCanvas(fixture.layer->contentCanvas());
    tool->setBrushSize(200);
    for (auto _ : state) {
        state.PauseTiming();
        tool->mouseDown(fixture.controller->view, fixture.at({1000, 1000}), 1);
        tool->mouseDragged(fixture.controller->view, fixture.at({1080, 1000}), 1);
        state.ResumeTiming();
        tool->mouseUp(fixture.controller->view, fixture.at({1080, 1000}), 1);
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWarpWidth * kWarpHeight);
}
BENCHMARK(BM_WarpCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
