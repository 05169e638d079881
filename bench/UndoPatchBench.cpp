// Patch undo on a 2048 x 2048 pixel canvas: cutting a 512 x 512 patch (raster piece and
// TIFF encoding) and applying it (decoding, compositing and the canvas write).
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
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

// Replacing the canvas's buffer with one that differs in a 64 × 64 square in the middle: the
// changed-pixel box is found by comparing the two buffers (most of it row by row, the rows
// through the square pixel by pixel from both ends). The argument is the bit depth.
void BM_ChangedPixelArea(benchmark::State& state) {
    Fixture f;
    const int depth = static_cast<int>(state.range(0));
    const ci::Image base = bench::noiseImage(7, kSide, kSide, bench::Alpha::opaque);
    const ci::Image changed =
        ci::Image::constant({1, 0, 0, 1}).cropped({kSide / 2 - 32, kSide / 2 - 32, 64, 64}).compositedOver(base);
    const cg::Rect all{0, 0, kSide, kSide};
    const qic::AnyPixelBuffer a = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, depth, base, all, "");
    const qic::AnyPixelBuffer b = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, depth, changed, all, "");
    f.canvas->setPixelBuffer(a);
    bool flip = false;
    for (auto _ : state) {
        f.canvas->setPixelBuffer(flip ? a : b);
        flip = !flip;
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4 * depth / 8 * 2);
}
BENCHMARK(BM_ChangedPixelArea)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
