// Image resize of a layered page: a 6000 × 4000 8-bit page of ten pixel layers of
// 2400 × 1600 noise staggered over it, resampled to half and to double size with its
// undo records. The layers are smaller than the page so that the doubled page fits in
// the memory a shared build machine has.
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kPageWidth = 6000;
constexpr std::int64_t kPageHeight = 4000;
constexpr std::int64_t kLayerWidth = 2400;
constexpr std::int64_t kLayerHeight = 1600;

ci::Image noise(std::uint32_t seed) { return bench::noiseImage(seed, kLayerWidth, kLayerHeight, bench::Alpha::opaque); }

std::shared_ptr<qik::Page> layeredPage() {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({kPageWidth, kPageHeight});
    for (int i = 0; i < 10; ++i) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        const double x = (i % 5) * 900.0;
        const double y = (i / 5) * 2000.0 + (i % 2) * 200.0;
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(noise(static_cast<std::uint32_t>(i + 1)).offset(x, y), {x, y, kLayerWidth, kLayerHeight},
                         qik::CoordinateSpace::page, 8);
    }
    page->undoManager()->enableUndoRegistration();
    return page;
}

void BM_PageResizeImage(benchmark::State& state) {
    const double factor = static_cast<double>(state.range(0)) / 100;
    const qic::IntegralSize target{static_cast<std::int64_t>(kPageWidth * factor),
                                   static_cast<std::int64_t>(kPageHeight * factor)};
    for (auto _ : state) {
        state.PauseTiming();
        auto page = layeredPage();
        state.ResumeTiming();
        qik::resizeImage(*page, target, 72 * factor, qik::PixelBufferTransformAffine::Quality::bilinear);
        benchmark::DoNotOptimize(page->size());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10 * kLayerWidth * kLayerHeight);
}
BENCHMARK(BM_PageResizeImage)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
