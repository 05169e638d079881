// The live preview of the filter tool: from a change of a setting of a filter previewed on a
// 4096 × 4096 pixel layer (Levels, the black input point alternating between two values) to
// the page's published picture, that is the cache node's render of the whole layer through
// the filter after the canvas announced its output. No peer previews a filter on a layer, so
// the figure stands alone. Items are the layer's pixels.
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSide = 4096;

std::vector<std::uint8_t> published(const qik::Page& page, const std::vector<cg::Point>& points) {
    static ci::Context renderer;
    const ci::Image picture = page.outputImage(qic::RenderContext::defaultContext()).ciImage();
    std::vector<std::uint8_t> out(points.size() * 4);
    for (std::size_t i = 0; i < points.size(); ++i) {
        renderer.render(picture, {points[i].x, points[i].y, 1, 1},
                        ci::RenderDestination::memory(out.data() + 4 * i, 1, 1, 4, ci::Format::RGBA8));
    }
    return out;
}

void BM_FilterSettingToPublishedPicture(benchmark::State& state) {
    auto page = qik::Page::make();
    page->setSize({kSide, kSide});
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    page->undoManager()->disableUndoRegistration();
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    canvas.setPixels(bench::noiseImage(3, kSide, kSide, bench::Alpha::opaque), {0, 0, kSide, kSide},
                     qik::CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();

    auto controller = std::make_shared<qiktest::TestController>();
    controller->page = page;
    controller->item = layer;
    controller->canvases[layer.get()] = layer->contentCanvas();
    qik::FilterToolGroup group(controller);
    auto filter = qik::LevelsFilter::make();
    group.beginPreview(filter);
    if (!group.filterTool().isPreviewingOnCanvas()) {
        state.SkipWithError("the filter is not previewed");
        return;
    }
    // The page's picture is kept by its cache node: one change first, then quiet, so that no
    // render of the page's making is still on its way.
    const std::vector<cg::Point> points{{10, 10}, {2048, 2048}, {4000, 4000}};
    const auto initial = published(*page, points);
    qik::LevelsFilter::ChannelLevels warm;
    warm.inputLow = 0.3;
    filter->setLevels(qik::LevelsChannel::rgb, warm);
    dispatch::runMainUntil([&] { return published(*page, points) != initial; }, 300s);
    dispatch::runMainFor(2s);
    int i = 0;
    for (auto _ : state) {
        const auto shown = published(*page, points);
        qik::LevelsFilter::ChannelLevels levels;
        levels.inputLow = (i++ % 2 == 0) ? 0.2 : 0.1;
        filter->setLevels(qik::LevelsChannel::rgb, levels);
        if (!dispatch::runMainUntil([&] { return published(*page, points) != shown; }, 60s)) {
            state.SkipWithError("the picture did not change");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    group.filterTool().endPreview();
}
BENCHMARK(BM_FilterSettingToPublishedPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
