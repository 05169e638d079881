// Core filters over a 24-megapixel float image through the image graph (all cores): the
// Sobel edges, the threshold, the noise dither, the bevel, the edge anti-aliasing of a
// selection mask, and the whole-region processor kernels (area histogram, equalisation,
// error-diffusion dither, average colour). Items are pixels, so the rate reads as pixels per
// second.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/Filters/Histogram.hpp"
#include "QuorvinImageCore/Filters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/Filters/QICBevelFilter.hpp"
#include "QuorvinImageCore/Filters/QICDitherFilter.hpp"
#include "QuorvinImageCore/Filters/QICSobelFilter.hpp"
#include "QuorvinImageCore/Filters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;
constexpr cg::Rect kRect{0, 0, kWidth, kHeight};

// Opaque float noise, smoothed a little so that edges and thresholds vary.
const ci::Image& source() {
    static const ci::Image image = [] {
        std::vector<float> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> level(0, 1);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            for (int c = 0; c < 3; ++c)
                pixels[i + static_cast<std::size_t>(c)] = level(random);
            pixels[i + 3] = 1;
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), kWidth * 16, kWidth, kHeight, ci::Format::RGBAf)
            .insertingIntermediate();
    }();
    return image;
}

void run(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    for (auto _ : state) {
        context.render(image, kRect,
                       ci::RenderDestination::memory(out.data(), kWidth, kHeight, kWidth * 16, ci::Format::RGBAf));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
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

void BM_Equalized(benchmark::State& state) { run(state, qic::equalized(source(), 256)); }

void BM_AreaHistogram(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qic::areaHistogram(source(), kRect));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_AverageColor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qic::averageColor(source(), kRect));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_Sobel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DitherFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bevel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AntiAliasEdges)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ErrorDiffusionDither)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Equalized)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaHistogram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AverageColor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
