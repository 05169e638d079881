// Blend modes: each mode compositing one 24-megapixel float image over another through the
// image graph (all cores), and the kernels' row loops against their per-pixel references
// on one thread. Items are pixels, so the rate reads as pixels per second.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

// Premultiplied float noise with varying alpha.
ci::Image floatImage(std::uint32_t seed) {
    return bench::floatImage(bench::noisePixels(seed, kWidth * kHeight, bench::Alpha::varying), kWidth, kHeight);
}

void BM_BlendMode(benchmark::State& state, qic::BlendMode mode) {
    static const ci::Image top = floatImage(1), below = floatImage(2);
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    const ci::Image blended = qic::blended(top, below, mode, 1);
    bench::renderLoop(state, context, blended, {0, 0, kWidth, kHeight}, ci::Format::RGBAf, out);
}

template <bool reference>
void BM_KernelRow(benchmark::State& state, qic::BlendMode mode) {
    const std::vector<float> fg = bench::noisePixels(3, kWidth, bench::Alpha::varying),
                             bg = bench::noisePixels(4, kWidth, bench::Alpha::varying);
    std::vector<float> out(fg.size());
    for (auto _ : state) {
        if constexpr (reference) {
            qic::blendRowReference(mode, fg, bg, out);
        } else {
            qic::blendRow(mode, fg, bg, out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}

const bool registered = [] {
    for (const qic::BlendMode mode : qic::allBlendModes) {
        if (mode == qic::BlendMode::passThrough || mode == qic::BlendMode::replace) {
            continue;
        }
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
