// Seed fills of a 24-megapixel (6000 × 4000) 8-bit colour image: the scanline fill over raw
// rows (a uniform image, where every pixel joins, and a noisy one, where the fill winds
// through a maze of runs), the platform's exact-colour fill on the same pixels for
// comparison, and the whole mask from an image recipe through the graph. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/FloodFill.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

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

void BM_ScanlineFill(benchmark::State& state) {
    const auto source = pixels(state.range(0) != 0);
    std::vector<std::uint8_t> mask(source.size());
    for (auto _ : state) {
        std::memset(mask.data(), 0, mask.size());
        const auto c = qic::scanlineFill(source.data(), kWidth, mask.data(), kWidth, kWidth, kHeight, 0, 0,
                                         std::optional<qic::PixelARGB8>{}, 0.05f);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(mask.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["selected"] =
        static_cast<double>(std::count(mask.begin(), mask.end(), std::uint8_t(255))) / double(mask.size());
}
BENCHMARK(BM_ScanlineFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlatformFloodFill32(benchmark::State& state) {
    const auto source = pixels(state.range(0) != 0);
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

} // namespace
