// Core filters over a 24-megapixel float image through the image graph (all cores): the
// Sobel edges, the threshold, the noise dither, the bevel, the edge anti-aliasing of a
// selection mask, and the whole-region processor kernels (area histogram, equalisation,
// error-diffusion dither, average colour). Equalisation runs on one thread and on four, so
// its scaling shows. Items are pixels, so the rate reads as pixels per second.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Histogram.hpp"
#include "QuorvinImageCore/CoreFilters/Histogram.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/QICBevelFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICDitherFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;
constexpr cg::Rect kRect{0, 0, kWidth, kHeight};

// Opaque float noise, smoothed a little so that edges and thresholds vary.
const ci::Image& source() {
    static const ci::Image image =
        bench::floatImage(bench::noisePixels(7, kWidth * kHeight, bench::Alpha::opaque), kWidth, kHeight)
            .insertingIntermediate();
    return image;
}

void run(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    bench::renderLoop(state, context, image, kRect, ci::Format::RGBAf, out);
}

void BM_Sobel(benchmark::State& state) {
    qic::QICSobelFilter f;
    f.setInputImage(source());
    run(state, *f.outputImage());
}

void BM_Threshold(benchmark::State& state) { run(state, qic::threshold(source(), 0.5)); }

void BM_DitherFilter(benchmark::State& state) {
    qic::QICDitherFilter f;
    f.setInputImage(source());
    f.setInputLevels(4);
    run(state, *f.outputImage());
}

void BM_Bevel(benchmark::State& state) {
    qic::QICBevelFilter f;
    f.setInputImage(source());
    f.setInputLightAngle(ci::Vector{1, 1, 1});
    run(state, *f.outputImage());
}

void BM_AntiAliasEdges(benchmark::State& state) {
    const ci::Image mask = qic::threshold(source(), 0.5);
    run(state, qic::antiAliasEdges(mask, source(), 0.3));
}

void BM_ErrorDiffusionDither(benchmark::State& state) {
    run(state, qic::dithered(source(), static_cast<qic::DitheringMethod>(state.range(0))));
}

// One thread or four (the first argument), with the bucket count of 8-bit or of 16-bit pages
// (the second). Every iteration equalises afresh: a new image, so the
// kernel's result cached under the last one is not what is measured. The source's tiles and
// the destination are warm before the first iteration, as they are when an adjustment is
// applied to a page that is on screen.
void BM_Equalized(benchmark::State& state) {
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    const ci::Context context(options);
    const auto destination = ci::RenderDestination::memory(out.data(), kWidth, kHeight, kWidth * 16, ci::Format::RGBAf);
    context.render(source(), kRect, destination);
    for (auto _ : state) {
        context.render(qic::equalized(source(), state.range(1)), kRect, destination);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The equalisation's own counting and mapping over pixels in the core's cache (128 × 128),
// apart from memory: the plain loop (argument 0) and eight lanes (2), over the benchmark's
// noise or a smooth ramp (second argument 1), whose runs of one bucket increment one count
// after another, as photographs do.
std::vector<float> equalizationPixels(bool smooth) {
    constexpr std::int64_t kPixels = 128 * 128;
    if (!smooth) {
        return bench::noisePixels(7, kPixels, bench::Alpha::opaque);
    }
    std::vector<float> pixels;
    for (std::int64_t i = 0; i < kPixels; ++i) {
        const float v = static_cast<float>(i) / kPixels;
        pixels.insert(pixels.end(), {v, v, v, 1});
    }
    return pixels;
}

void BM_EqualizationCounts(benchmark::State& state) {
    const std::vector<float> pixels = equalizationPixels(state.range(1) != 0);
    const auto width = static_cast<ci::lanes::Width>(state.range(0));
    for (auto _ : state) {
        ci::EqualizationCounts counts(256);
        counts.add(pixels, width);
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size() / 4));
}

void BM_EqualizationMap(benchmark::State& state) {
    std::vector<float> pixels = equalizationPixels(false);
    ci::EqualizationCounts counts(256);
    counts.add(pixels);
    const ci::EqualizationMaps maps(std::span(&counts, 1));
    const auto width = static_cast<ci::lanes::Width>(state.range(0));
    std::vector<float> out(pixels.size());
    for (auto _ : state) {
        maps.map(pixels, out, width);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size() / 4));
}

void BM_AreaHistogram(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qic::areaHistogram(source(), kRect));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_AverageColor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qic::averageColor(source(), kRect));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_Sobel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DitherFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bevel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AntiAliasEdges)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ErrorDiffusionDither)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Equalized)->ArgsProduct({{1, 4}, {256, 65536}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EqualizationCounts)->ArgsProduct({{0, 2}, {0, 1}});
BENCHMARK(BM_EqualizationMap)->Arg(0)->Arg(2);
BENCHMARK(BM_AreaHistogram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AverageColor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
