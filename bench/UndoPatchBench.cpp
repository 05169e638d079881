// Patch undo on a 2048 x 2048 pixel canvas: cutting a 512 x 512 patch (raster piece and
// TIFF encoding) and applying it (decoding, compositing and the canvas write).
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/UndoPatch.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::int64_t kSide = 2048;

ci::Image noise(std::int64_t side) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side * side * 4));
    std::mt19937 random(7);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t r = random();
        bytes[i] = static_cast<std::uint8_t>(r);
        bytes[i + 1] = static_cast<std::uint8_t>(r >> 8);
        bytes[i + 2] = static_cast<std::uint8_t>(r >> 16);
        bytes[i + 3] = 255;
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(side) * 4, side, side,
                                 ci::Format::RGBA8);
}

struct Fixture {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::PaintableImageCanvas> canvas = qik::PaintableImageCanvas::make();
    Fixture() {
        page->setSize({kSide, kSide});
        canvas->setPage(page);
        const ci::Image image = noise(kSide);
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
