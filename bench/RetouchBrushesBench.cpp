// The sampling, toning and retouch brushes on a 6000 × 4000 (24 MP) opaque RGBA8 layer with a
// 150-pixel brush: per dab, one drag step of one dab spacing with the tool's own overlay and
// the render of the stroke's effect over that dab's square (what the canvas redraws), which
// must follow the dab, not the page (items are dabs); the background eraser's sample buffer
// per mouse down (items are pixels). And the whole-page filters of three tools beside
// libvips in the same run, at the same concurrency: the dodge curve (midtones) beside vips
// maplut with the same 256-entry table, the sharpen tool's unsharp mask beside vips sharpen,
// the blur tool's disc blur beside vips conv with a disc matrix of the same radius; each vips
// figure one command line on a .v file (its process start and output write included).
#include "Platform/ci/Context.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchTools.hpp"
#include "QuorvinImageKit/PaintingTools/SamplingBrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/ToningTools.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kRetouchWidth = 6000;
constexpr std::int64_t kRetouchHeight = 4000;
constexpr double kRetouchBrushSize = 150;

const ci::Image& retouchInput() {
    static const ci::Image image = bench::noiseImage(21, kRetouchWidth, kRetouchHeight, bench::Alpha::opaque);
    return image;
}

// A page with one noise layer, shown unzoomed; the tool's target.
struct RetouchScene {
    RetouchScene() {
        page = qik::Page::make();
        page->setSize({kRetouchWidth, kRetouchHeight});
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
        const cg::Rect whole{0, 0, kRetouchWidth, kRetouchHeight};
        page->undoManager()->disableUndoRegistration();
        canvas->setPixels(retouchInput(), whole, qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->enableUndoRegistration();
        controller = std::make_shared<qiktest::TestController>();
        controller->page = page;
        controller->item = layer;
        controller->canvases[layer.get()] = canvas;
        controller->view.shownPage = page;
        controller->view.pageRect = {{0, 0}, {kRetouchWidth, kRetouchHeight}};
    }
    qik::ToolEvent at(cg::Point p) const {
        qik::ToolEvent event;
        event.locationInWindow = controller->view.convertPointFromPage(p);
        event.locationInView = event.locationInWindow;
        return event;
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qik::PaintableCanvas> canvas;
    std::shared_ptr<qiktest::TestController> controller;
};

// Each iteration: one drag step of one dab spacing, then the stroke's effect rendered over
// the new dab's square. Strokes restart (untimed) before they leave the page.
template <typename T>
void retouchDabs(benchmark::State& state) {
    RetouchScene scene;
    auto tool = qik::Tool::make<T>(scene.controller);
    tool->setTargetCanvas(scene.canvas);
    tool->modifyBrush([](qik::Brush& b) { b.setSizeValue(kRetouchBrushSize); });
    qiktest::drainMainQueue();
    const double step = std::max(1.0, tool->brush().tappingDistance().value * kRetouchBrushSize);
    const ci::Image canvasImage = scene.canvas->pixelBufferImage(qik::CoordinateSpace::page).value();
    const ci::Context context;
    constexpr std::int64_t side = 160;
    std::vector<std::byte> out(static_cast<std::size_t>(side * side * 4));
    cg::Point p{200, 2000};
    const auto begin = [&] {
        p = {200, 2000};
        tool->mouseDown(scene.controller->view, scene.at(p), 1);
    };
    const auto end = [&] {
        tool->mouseUp(scene.controller->view, scene.at(p), 1);
        tool->finishPendingCommit();
        qiktest::drainMainQueue();
        scene.page->undoManager()->runLoopCycle();
        scene.page->undoManager()->removeAllActions();
    };
    begin();
    for (auto _ : state) {
        p.x += step;
        if (p.x > kRetouchWidth - 200) {
            state.PauseTiming();
            end();
            begin();
            p.x += step;
            state.ResumeTiming();
        }
        tool->mouseDragged(scene.controller->view, scene.at(p), 1);
        const auto overlay = tool->brushStrokeOverlay();
        if (!overlay) {
            state.SkipWithError("no stroke overlay");
            break;
        }
        const cg::Rect square{std::floor(p.x) - side / 2.0, std::floor(p.y) - side / 2.0, side, side};
        context.render(overlay->overlayImage(canvasImage), square,
                       ci::RenderDestination::memory(out.data(), side, side, side * 4, ci::Format::RGBA8));
        benchmark::DoNotOptimize(out.data());
    }
    end();
    state.SetItemsProcessed(state.iterations());
}

void BM_DodgeDab(benchmark::State& state) { retouchDabs<qik::DodgeTool>(state); }
void BM_BurnDab(benchmark::State& state) { retouchDabs<qik::BurnTool>(state); }
void BM_SpongeDab(benchmark::State& state) { retouchDabs<qik::SpongeTool>(state); }
void BM_BlurDab(benchmark::State& state) { retouchDabs<qik::BlurTool>(state); }
void BM_SharpenDab(benchmark::State& state) { retouchDabs<qik::SharpenTool>(state); }
void BM_SmudgeDab(benchmark::State& state) { retouchDabs<qik::SmudgeTool>(state); }
void BM_BackgroundEraserDab(benchmark::State& state) { retouchDabs<qik::BackgroundEraserTool>(state); }
void BM_ColorReplacementDab(benchmark::State& state) { retouchDabs<qik::ColorReplacementBrushTool>(state); }

// Mouse down to mouse up of a click: the sample buffer is rendered once.
void BM_BackgroundEraserSampleBuffer(benchmark::State& state) {
    RetouchScene scene;
    auto tool = qik::Tool::make<qik::BackgroundEraserTool>(scene.controller);
    tool->setTargetCanvas(scene.canvas);
    qiktest::drainMainQueue();
    for (auto _ : state) {
        tool->mouseDown(scene.controller->view, scene.at({3000, 2000}), 1);
        benchmark::DoNotOptimize(tool->sampleBuffer());
        state.PauseTiming();
        tool->mouseUp(scene.controller->view, scene.at({3000, 2000}), 1);
        tool->finishPendingCommit();
        qiktest::drainMainQueue();
        scene.page->undoManager()->runLoopCycle();
        scene.page->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRetouchWidth * kRetouchHeight);
}

// ---- whole-page filters and the peer

std::vector<double> dodgeMidtonesMap() {
    qik::CurvesData curves;
    curves.setPoints(qik::CurvesData::Curve::gray, {{0, 0}, {0.5, 0.66}, {1, 1}});
    return {curves.grayMap().begin(), curves.grayMap().end()};
}

void BM_DodgeCurve(benchmark::State& state) {
    const auto map = dodgeMidtonesMap();
    const auto image = qic::mapped(retouchInput(), map, map, map);
    bench::renderWithThreads(state, *image, {0, 0, kRetouchWidth, kRetouchHeight}, ci::Format::RGBA8);
}

void BM_SharpenToolFilter(benchmark::State& state) {
    RetouchScene scene;
    auto tool = qik::Tool::make<qik::SharpenTool>(scene.controller);
    auto filter = tool->makeFilter();
    filter->setValue(ci::kInputImageKey, retouchInput());
    bench::renderWithThreads(state, filter->outputImage().value(), {0, 0, kRetouchWidth, kRetouchHeight},
                             ci::Format::RGBA8);
}

void BM_BlurToolDiscBlur(benchmark::State& state) {
    RetouchScene scene;
    auto tool = qik::Tool::make<qik::BlurTool>(scene.controller);
    auto filter = tool->makeFilter();
    filter->setValue(ci::kInputImageKey, retouchInput());
    bench::renderWithThreads(state, filter->outputImage().value(), {0, 0, kRetouchWidth, kRetouchHeight},
                             ci::Format::RGBA8);
}

// The same table as a one-row 256-entry vips image, and a disc of radius 7.5 (the blur
// tool's radius for a 150-pixel brush) as a 15 × 15 matrix.
std::string retouchVipsSetup() {
    std::ostringstream lut;
    lut << "printf '256 1\\n";
    for (const double v : dodgeMidtonesMap()) {
        lut << std::lround(v * 255) << ' ';
    }
    lut << "\\n' > lut.mat && vips matrixload lut.mat lut1.v && vips cast lut1.v lut.v uchar && ";
    std::ostringstream disc;
    int count = 0;
    std::ostringstream rows;
    for (int y = -7; y <= 7; ++y) {
        for (int x = -7; x <= 7; ++x) {
            const bool inside = x * x + y * y <= 7.5 * 7.5;
            count += inside ? 1 : 0;
            rows << (inside ? 1 : 0) << ' ';
        }
        rows << "\\n";
    }
    disc << "printf '15 15 " << count << " 0\\n" << rows.str() << "' > disc.mat && ";
    return lut.str() + disc.str() +
           "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
           "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v c.v uchar && "
           "vips copy c.v in.v --interpretation srgb && rm n.v n4.v c.v lut1.v";
}

void retouchVips(benchmark::State& state, const std::string& command) {
    static const bench::VipsPeer peer("retouch-bench", retouchVipsSetup());
    peer.run(state, command, kRetouchWidth * kRetouchHeight);
}

void BM_VipsMaplut(benchmark::State& state) { retouchVips(state, "vips maplut in.v out.v lut.v"); }
void BM_VipsSharpen(benchmark::State& state) { retouchVips(state, "vips sharpen in.v out.v --sigma 3.75"); }
void BM_VipsConvDisc(benchmark::State& state) { retouchVips(state, "vips conv in.v out.v disc.mat"); }

} // namespace

BENCHMARK(BM_DodgeDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_BurnDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_SpongeDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_BlurDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_SharpenDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_SmudgeDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_BackgroundEraserDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_ColorReplacementDab)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_BackgroundEraserSampleBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

#define RETOUCH_PAGE_ARGS ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)
BENCHMARK(BM_DodgeCurve) RETOUCH_PAGE_ARGS->UseRealTime();
BENCHMARK(BM_VipsMaplut) RETOUCH_PAGE_ARGS->UseManualTime();
BENCHMARK(BM_SharpenToolFilter) RETOUCH_PAGE_ARGS->UseRealTime();
BENCHMARK(BM_VipsSharpen) RETOUCH_PAGE_ARGS->UseManualTime();
BENCHMARK(BM_BlurToolDiscBlur) RETOUCH_PAGE_ARGS->UseRealTime();
BENCHMARK(BM_VipsConvDisc) RETOUCH_PAGE_ARGS->UseManualTime();
