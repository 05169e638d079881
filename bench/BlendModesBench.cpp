// Blend modes: each mode compositing one 24-megapixel float image over another through the
// image graph (all cores), and the kernels' row loops against their per-pixel references
// on one thread. Items are pixels, so the rate reads as pixels per second.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

// Premultiplied float noise with varying alpha.
std::vector<float> noisePixels(std::uint32_t seed, std::int64_t count) {
    std::vector<float> pixels(static_cast<std::size_t>(count * 4));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0, 1);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const float a = level(random);
        for (int c = 0; c < 3; ++c)
            pixels[i + static_cast<std::size_t>(c)] = level(random) * a;
        pixels[i + 3] = a;
    }
    return pixels;
}

ci::Image floatImage(std::uint32_t seed) {
    const std::vector<float> pixels = noisePixels(seed, kWidth * kHeight);
    return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), kWidth * 16, kWidth, kHeight, ci::Format::RGBAf);
}

void BM_BlendMode(benchmark::State& state, qic::BlendMode mode) {
    static const ci::Image top = floatImage(1), below = floatImage(2);
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    const ci::Image blended = qic::blended(top, below, mode, 1);
    for (auto _ : state) {
        context.render(blended, {0, 0, kWidth, kHeight},
                       ci::RenderDestination::memory(out.data(), kWidth, kHeight, kWidth * 16, ci::Format::RGBAf));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <bool reference>
void BM_KernelRow(benchmark::State& state, qic::BlendMode mode) {
    const std::vector<float> fg = noisePixels(3, kWidth), bg = noisePixels(4, kWidth);
    std::vector<float> out(fg.size());
    for (auto _ : state) {
        if constexpr (reference)
            qic::blendRowReference(mode, fg.data(), bg.data(), out.data(), kWidth);
        else
            qic::blendRow(mode, fg.data(), bg.data(), out.data(), kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}

const bool registered = [] {
    for (const qic::BlendMode mode : qic::allBlendModes) {
        if (mode == qic::BlendMode::passThrough || mode == qic::BlendMode::replace)
            continue;
        std::string name(qic::name(mode));
        std::erase(name, ' ');
        benchmark::RegisterBenchmark(("BlendMode24MP/" + name).c_str(), BM_BlendMode, mode)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(4);
        if (qic::hasBlendKernel(mode)) {
            benchmark::RegisterBenchmark(("KernelRow/" + name).c_str(), BM_KernelRow<false>, mode);
            benchmark::RegisterBenchmark(("KernelRowReference/" + name).c_str(), BM_KernelRow<true>, mode);
        }
    }
    return true;
}();

} // namespace
