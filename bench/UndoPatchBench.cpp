// Patch undo on a 2048 x 2048 pixel canvas: cutting a 512 x 512 patch (raster piece and
// TIFF encoding) and applying it (decoding, compositing and the canvas write).
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/UndoPatch.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kSide = 2048;

struct Fixture {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::PaintableImageCanvas> canvas = qik::PaintableImageCanvas::make();
    Fixture() {
        page->setSize({kSide, kSide});
        canvas->setPage(page);
        const ci::Image image = bench::noiseImage(7, kSide, kSide, bench::Alpha::opaque);
        canvas->setPixels(image, image.extent(), qik::CoordinateSpace::page, 8);
    }
};

void BM_CutPatch(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        auto patch = f.canvas->makeUndoPatch({512, 512, 512, 512});
        benchmark::DoNotOptimize(patch);
    }
    state.SetBytesProcessed(state.iterations() * 512 * 512 * 4);
}
BENCHMARK(BM_CutPatch)->Unit(benchmark::kMillisecond);

void BM_ApplyPatch(benchmark::State& state) {
    Fixture f;
    const auto patch = f.canvas->makeUndoPatch({512, 512, 512, 512});
    for (auto _ : state) {
        f.canvas->undo(*patch);
    }
}
BENCHMARK(BM_ApplyPatch)->Unit(benchmark::kMillisecond);

} // namespace
